/*
 * Runs the multi-screen page on a few shared fields: the mode, the selected cell, the enlarged
 * cell and each cell's channel. Clicks, keys, the chips and the chooser change those fields, then
 * _rebuild passes them to the cells and _applyVolume moves the sound. Players come and go
 * separately: _play makes one when a cell first needs it, and releasing a cell drops it while the
 * channel stays, so a page shown again can start over from its channels. The _released flag holds
 * playback back while the page is hidden. Both notices share one label and one timer.
 */
#include "pages/multi/multi_screen.h"

#include "core/catalog.h"
#include "core/clock.h"
#include "core/fallas.h"
#include "core/live_watch.h"
#include "core/platform/prefs.h"
#include "core/profiles.h"
#include "frame/seen_content.h"
#include "core/session.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "frame/shell_actions.h"
#include "pages/multi/channel_picker.h"
#include "pages/multi/multi_cell.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/filter_chip.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/video_surface.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using multi_screen::Cell;
using multi_screen::ChannelPicker;

namespace {

constexpr int noticeBottom = 28, noticeSide = 24, cellGap = 8;

QString helpLine()
{
    return QStringLiteral("Clic: elegir cuadro (el sonido lo sigue) · doble clic: en grande · Enter: cambiar canal "
                          "· Esc: volver");
}

QString connectionWarning(int n)
{
    return QStringLiteral("Tu línea permite %1 %2 a la vez: los demás cuadros no van a cargar.")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("pantalla") : QStringLiteral("pantallas"));
}

// Zero also stands for "not known", when the session has no account info; callers warn or show the
// count only above zero.
int maxConnections(const Session& session)
{
    return session.userInfo() ? session.userInfo()->maxConnections : 0;
}

} // namespace

QString MultiScreen::channelKey(int cell)
{
    return QStringLiteral("multi_ch_%1").arg(cell);
}

MultiScreen* MultiScreen::open(QWidget* context, Services& services, ShellActions* shell, const PlayerConfig& config)
{
    // Checked before anything else, so the shell is not moved to Home for a page that has nowhere
    // to open.
    Navigator* pages = Navigator::of(context);
    if (!pages)
        return nullptr;
    if (shell)
        shell->go(SectionId::Home);
    auto* page = new MultiScreen(services, config);
    pages->push(page);
    return page;
}

MultiScreen::MultiScreen(Services& services, const PlayerConfig& config, QWidget* parent)
    : QWidget(parent), _services(services), _config(config), _back(new IconButton(Icon::arrowBack, 40)),
      _connections(brandLabel(QString(), brandFont(Brand::TextPx::small, QFont::Medium), Brand::muted)),
      _two(new FilterChip(QStringLiteral("2 pantallas"))), _four(new FilterChip(QStringLiteral("4 pantallas"))),
      _grid(new QWidget), _noticeLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("multiScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Brand::color(Brand::black));
    setPalette(black);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(10);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    _back->setToolTip(QStringLiteral("Volver (Esc)"));
    bar->addWidget(_back);
    bar->addSpacing(4);
    bar->addWidget(new IconLabel(Icon::gridView, Brand::color(Brand::accentHover), 24));
    bar->addWidget(brandLabel(QStringLiteral("Multipantalla"), brandFont(Brand::TextPx::sectionTitle, QFont::Bold),
                              Brand::text));
    bar->addSpacing(10);
    _connections->setObjectName(QStringLiteral("multiConnections"));
    bar->addWidget(_connections);
    bar->addStretch(1);
    bar->addWidget(_two);
    bar->addWidget(_four);
    column->addLayout(bar);

    // Cells are placed by hand (_layoutGrid): the grid keeps the pictures'
    // shape in any window.
    _grid->installEventFilter(this);
    for (int i = 0; i < cellCount; ++i) {
        auto* cell = new Cell(i, _grid);
        _cells[size_t(i)] = cell;
        // The page itself handles the grid's keys, so a click on a cell also takes the focus back
        // from the top bar.
        connect(cell, &Cell::tapped, this, [this, i] {
            setFocus(Qt::MouseFocusReason);
            _select(i);
        });
        connect(cell, &Cell::doubleTapped, this, [this, i] { _toggleBig(i); });
        connect(cell, &Cell::chooseRequested, this, [this, i] { _pickChannel(i); });
        connect(cell, &Cell::bigRequested, this, [this, i] { _toggleBig(i); });
        connect(cell, &Cell::removeRequested, this, [this, i] { _remove(i); });
    }
    column->addWidget(_grid, 1);

    _noticeLabel->setObjectName(QStringLiteral("multiNotice"));
    // The notice lies over the cells; clicks on it go through to the cell beneath.
    _noticeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _noticeLabel->setWordWrap(true);
    _noticeLabel->setAlignment(Qt::AlignCenter);
    _noticeLabel->setFont(brandFont(Brand::TextPx::body, QFont::Medium));
    _noticeLabel->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; "
                                               "border-radius: 12px; padding: 10px 18px; }")
                                    .arg(cssColor(Brand::withAlpha(Brand::panel, 235).rgba()), cssColor(Brand::text),
                                         cssColor(Brand::line)));
    _noticeLabel->hide();

    connect(_back, &QAbstractButton::clicked, this, [this] { _leave(); });
    connect(_two, &FilterChip::tapped, this, [this] { _setMode(2); });
    connect(_four, &FilterChip::tapped, this, [this] { _setMode(4); });
    // The page sees these controls' keys first, which lets eventFilter walk the bar with the
    // arrows.
    for (QWidget* w : {static_cast<QWidget*>(_back), static_cast<QWidget*>(_two), static_cast<QWidget*>(_four)})
        w->installEventFilter(this);
    connect(&_services.session, &Session::changed, this, [this] { _updateConnections(); });
    whenSeenContentChanges(_services, this, [this] { _dropUnseen(); });

    _updateConnections();
    // Kept last: restoring fills the cells, marks the chips, places the notice and starts the
    // first player, so all of them must exist by now.
    _restore();
}

MultiScreen::~MultiScreen()
{
    // Before the cells go: nothing they say may reach a page half gone.
    _releaseAll();
}

ChannelPicker* MultiScreen::picker() const
{
    // One on its way out (fading, deleted after) no longer counts.
    for (ChannelPicker* picker : window()->findChildren<ChannelPicker*>())
        if (!picker->testAttribute(Qt::WA_TransparentForMouseEvents))
            return picker;
    // _pickChannel takes null as leave to open a chooser, so one still fading does not hold up the
    // next.
    return nullptr;
}

// ---- start

void MultiScreen::_restore()
{
    // Until this is set _save returns at once, so the default mode and empty cells cannot
    // overwrite what is stored.
    _prefsOpen = true;
    _mode = _services.prefs.getInt(QString::fromLatin1(modeKey)) == 4 ? 4 : 2;
    _fillFromPrefs();
    _rebuild();
    _playFrom(0);
    // The connection warning matters more; the help line follows it.
    _helpDue = true;
    // Without a warning _notice stays empty and _hideNotice is called for its second half, which
    // shows the help line that is due. With one, the warning's timer gets there after 9 seconds.
    _checkConnections();
    if (_notice.isEmpty())
        _hideNotice();
}

// Empty cells take their stored channel, when the catalogue (still) holds it.
void MultiScreen::_fillFromPrefs()
{
    // Goes through all four cells whatever the mode, so cells 2 and 3 already hold their channels
    // when the page goes from two to four.
    for (int i = 0; i < cellCount; ++i) {
        Cell* c = cell(i);
        const QString key = channelKey(i);
        if (c->channel() || !_services.prefs.contains(key))
            continue;
        std::optional<LiveChannel> channel = _services.catalog.liveById(int(_services.prefs.getInt(key)));
        if (!channel)
            continue;
        c->setChannel(std::move(channel));
        // While the page is being built it is not visible, so _restore starts the players
        // afterwards; a released page leaves that to showEvent.
        if (isVisible() && !_released && i < _mode)
            _play(i);
    }
}

// A cell whose channel the rules in force (or a refresh) no longer show lets
// it go. What is stored stays: the profile that chose it finds it again.
void MultiScreen::_dropUnseen()
{
    bool dropped = false;
    for (int i = 0; i < cellCount; ++i) {
        Cell* c = cell(i);
        if (!c->channel() || _services.catalog.liveById(c->channel()->streamId()))
            continue;
        c->release();
        c->setChannel(std::nullopt);
        // Otherwise the whole grid would stay given to a cell that is now empty.
        if (_big == i)
            _big.reset();
        dropped = true;
    }
    // Runs even when nothing was dropped: the change may have brought back a stored channel that
    // an empty cell was missing.
    _fillFromPrefs();
    if (dropped)
        _rebuild();
}

// ---- cells

void MultiScreen::_play(int i)
{
    // Starts cell i afresh, for a newly picked channel as for a page shown again. A player already
    // there is reused with the new address; an empty cell only has its player stopped.
    Cell* c = cell(i);
    if (c->watch())
        c->watch()->stop();
    if (!c->channel()) {
        if (c->player())
            c->player()->stop();
        c->refresh();
        return;
    }
    _ensurePlayer(i);
    c->watch()->open(_services.session.liveUrl(c->channel()->streamId()));
    c->refresh();
    // Comes after _ensurePlayer because a player just made has not been given its volume yet;
    // unless its cell is selected it must be muted.
    _applyVolume();
}

// Cell `from` now, the next shown ones a turn each: making a player takes a
// few milliseconds, and four in one turn would hold the window up.
void MultiScreen::_playFrom(int from)
{
    // Tested again on each turn, since the page may be hidden or the mode lowered between two of
    // them. In mode 4 a start at 0 plays cells 0, 1, 2 and 3, and the call with 4 ends the chain.
    if (_released || from >= _mode)
        return;
    _play(from);
    QMetaObject::invokeMethod(this, [this, from] { _playFrom(from + 1); }, Qt::QueuedConnection);
}

void MultiScreen::_ensurePlayer(int i)
{
    // Makes the player, watch and picture once per adoption; later calls find the player and
    // return. After a release the next _play comes through here and builds a new set.
    Cell* c = cell(i);
    if (c->player())
        return;
    auto* player = new Player(_config);
    auto* watch = new LiveWatch(*player, _services.clock, player);
    QWidget* video = VideoSurface::create(player);
    // Said before the watch forgets that the stream had started.
    connect(watch, &LiveWatch::failed, this, [this, i, watch] { _report(i, watch->started()); });
    connect(watch, &LiveWatch::startedChanged, c, &Cell::refresh);
    connect(watch, &LiveWatch::downChanged, c, &Cell::refresh);
    c->adopt(player, watch, video);
}

void MultiScreen::_report(int i, bool wasStarted)
{
    // The code sent tells a stream that had been running (CANAL_CAIDO) from one that never got
    // going (NO_ARRANCA). A cell emptied meanwhile has no channel to name, so nothing is sent.
    const Cell* c = cell(i);
    if (!c->channel())
        return;
    _services.fallas.falla(c->channel()->name().toString(), QStringLiteral("vivo"), QStringLiteral("multipantalla"),
                           wasStarted ? QStringLiteral("CANAL_CAIDO") : QStringLiteral("NO_ARRANCA"),
                           _services.profiles.currentName(), _services.session.user());
}

void MultiScreen::_applyVolume()
{
    // Must follow every change of _selected and every new player; cells without a player are
    // passed over.
    for (int i = 0; i < cellCount; ++i)
        if (Player* player = cell(i)->player())
            player->setVolume(i == _selected ? 100 : 0);
}

void MultiScreen::_select(int i)
{
    // Moving the selection changes only the frame and the sound: no player is restarted.
    if (i == _selected)
        return;
    _selected = i;
    _rebuild();
    _applyVolume();
}

void MultiScreen::_toggleBig(int i)
{
    // An empty cell cannot be enlarged; to keep that true, _remove and _dropUnseen clear _big when
    // they empty the enlarged cell.
    if (!cell(i)->channel())
        return;
    // The same cell again brings the grid back. The other cells are only hidden, not released, so
    // they go on playing muted or not as before.
    _big = _big == i ? std::nullopt : std::optional<int>(i);
    _rebuild();
}

void MultiScreen::_remove(int i)
{
    // Unlike a change of mode, this drops the channel as well as the player, and _save then
    // forgets its stored id. The selection does not move.
    Cell* c = cell(i);
    c->release();
    c->setChannel(std::nullopt);
    if (_big == i)
        _big.reset();
    _rebuild();
    _save();
}

void MultiScreen::_pickChannel(int i)
{
    if (picker())
        return;
    auto* dialog = new ChannelPicker(this, _services.catalog, _services.images, _services.nowNext);
    connect(dialog, &ChannelPicker::picked, this, [this, i](const LiveChannel& channel) {
        cell(i)->setChannel(channel);
        // Set before _play, whose _applyVolume then gives the sound to this cell and mutes the one
        // that had it.
        _selected = i;
        _rebuild();
        _save();
        _play(i);
    });
    dialog->open();
    dialog->searchField()->setFocus(Qt::OtherFocusReason);
}

void MultiScreen::_setMode(int mode)
{
    if (mode == _mode)
        return;
    // Going back to two frees the players of cells 2 and 3 only; cells 0 and 1 play on untouched.
    // The return to four starts at cell 2 for the same reason.
    if (mode == 2)
        for (int i = 2; i < cellCount; ++i)
            cell(i)->release(); // their channels stay
    _mode = mode;
    _big.reset();
    // The selection must be a cell the mode shows: with cell 3 selected, going to two moves it to
    // cell 0.
    if (_selected >= mode)
        _selected = 0;
    _rebuild();
    _save();
    if (mode == 4)
        _playFrom(2);
    // Cleared first, so that a warning shown for the new mode is not followed by the help line.
    _helpDue = false;
    _checkConnections();
    // Going to two starts no player, so nothing else would give the sound to cell 0 when the
    // selection has just moved there.
    _applyVolume();
}

void MultiScreen::_save()
{
    if (!_prefsOpen)
        return;
    Prefs& prefs = _services.prefs;
    // Lives to the end of the method, so it spans the mode and all four channel keys.
    const Prefs::Batch together(prefs);
    prefs.setInt(QString::fromLatin1(modeKey), _mode);
    // Cells beyond the mode are written too, which is how two screens still remember the channels
    // of the other two. An empty cell's key is removed, or _fillFromPrefs would bring a removed
    // channel back.
    for (int i = 0; i < cellCount; ++i) {
        const std::optional<LiveChannel>& channel = cell(i)->channel();
        if (channel)
            prefs.setInt(channelKey(i), channel->streamId());
        else
            prefs.remove(channelKey(i));
    }
}

// ---- notices

void MultiScreen::_checkConnections()
{
    // A limit of 3 warns with four cells but not with two; an unknown limit (0) never warns.
    const int n = maxConnections(_services.session);
    if (n > 0 && n < _mode)
        _showNotice(connectionWarning(n), warningSeconds);
}

void MultiScreen::_showNotice(const QString& text, int seconds)
{
    // The earlier notice's timer goes first, or its end would hide the new text too soon.
    _noticeTimer.reset();
    _notice = text;
    _noticeLabel->setText(text);
    _placeNotice();
    _noticeLabel->show();
    // The label became the page's child before the grid did, so without this the cells would cover
    // it.
    _noticeLabel->raise();
    _noticeTimer = _services.clock.start(seconds * 1000, false, [this] { _hideNotice(); });
}

void MultiScreen::_hideNotice()
{
    _noticeTimer.reset();
    _notice.clear();
    _noticeLabel->hide();
    if (_helpDue) {
        // Cleared before showing, so the help line comes up once: when its own time ends, this
        // method finds nothing due and leaves the label hidden.
        _helpDue = false;
        _showNotice(helpLine(), helpSeconds);
    }
}

void MultiScreen::_placeNotice()
{
    // On a page 1000 wide the room is 952; a text 600 wide then starts at x = 200. The floor of
    // 120 keeps a usable width on a very narrow page.
    const int room = qMax(120, width() - 2 * noticeSide);
    _noticeLabel->setMaximumWidth(room);
    const QSize size = _noticeLabel->sizeHint().boundedTo(QSize(room, height()));
    // The text wraps, so its height depends on the width just chosen; the size hint's height
    // serves when the label gives none for that width.
    const int h = _noticeLabel->heightForWidth(size.width()) > 0 ? _noticeLabel->heightForWidth(size.width())
                                                                  : size.height();
    _noticeLabel->setGeometry((width() - size.width()) / 2, height() - noticeBottom - h, size.width(), h);
}

void MultiScreen::_updateConnections()
{
    const int n = maxConnections(_services.session);
    _connections->setVisible(n > 0);
    _connections->setText(QStringLiteral("Tu línea: %1 %2")
                              .arg(n)
                              .arg(n == 1 ? QStringLiteral("conexión") : QStringLiteral("conexiones")));
}

// ---- looks

void MultiScreen::_rebuild()
{
    // Brings every cell and both chips in line with the fields. It touches looks only: callers
    // start, stop or mute players themselves. An enlarged cell hides the rest; otherwise the first
    // _mode cells show.
    for (int i = 0; i < cellCount; ++i) {
        Cell* c = cell(i);
        c->setSelected(i == _selected);
        c->setBig(_big == i);
        c->setVisible(_big ? *_big == i : i < _mode);
    }
    _layoutGrid();
    _two->setSelected(_mode == 2);
    _four->setSelected(_mode == 4);
}

// Equal cells, as large as the area allows at the pictures' 16:9, centred.
void MultiScreen::_layoutGrid()
{
    const int columns = _big ? 1 : 2;
    const int rows = _big || _mode == 2 ? 1 : 2;
    const QSize area = _grid->size();
    // For a 1208 x 600 area in mode 2, widest is (1208 - 8) / 2 = 600 and tallest is 600. Width is
    // the tighter limit, so w = 600 and h = 337.5, with left 0 and top 131.25.
    const qreal widest = qreal(area.width() - (columns - 1) * cellGap) / columns;
    const qreal tallest = qreal(area.height() - (rows - 1) * cellGap) / rows;
    // The floor of 1 keeps the sizes positive before the grid has been given any room.
    const qreal w = qMax<qreal>(1, qMin(widest, tallest * 16 / 9));
    const qreal h = qMax<qreal>(1, qMin(tallest, w * 9 / 16));
    const qreal left = (area.width() - (columns * w + (columns - 1) * cellGap)) / 2;
    const qreal top = (area.height() - (rows * h + (rows - 1) * cellGap)) / 2;
    for (int i = 0; i < cellCount; ++i) {
        // Places run 0 1 over 2 3, so cell 3 is row 1, column 1. With one enlarged every cell gets
        // place 0, but only that one is visible.
        const int place = _big ? 0 : i;
        const int row = place / 2, column = place % 2;
        cell(i)->setGeometry(QRectF(left + column * (w + cellGap), top + row * (h + cellGap), w, h).toRect());
    }
}

// ---- leaving

void MultiScreen::_leave()
{
    // A page the navigator does not hold is just hidden, and hideEvent then releases its players.
    if (Navigator* pages = Navigator::of(this); pages && pages->contains(this))
        pages->pop(this);
    else
        hide();
}

void MultiScreen::_releaseAll()
{
    _noticeTimer.reset();
    _helpDue = false;
    _notice.clear();
    _noticeLabel->hide();
    // The array starts out with null pointers, hence the test.
    for (Cell* c : _cells)
        if (c)
            c->release();
    // Stops a _playFrom chain still queued and keeps _fillFromPrefs from starting players; only
    // showEvent clears it.
    _released = true;
}

void MultiScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window still has the page; anything else that hides it
    // (leaving, a page over it) lets every player go.
    if (event->spontaneous())
        return;
    _releaseAll();
    if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
        clearFocus();
}

void MultiScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first showing needs nothing here, as _restore has already started playback; nor does a
    // window coming back from minimised.
    if (event->spontaneous() || !_released)
        return;
    // Must come before _playFrom, which returns at once while the flag is set.
    _released = false;
    _playFrom(0);
}

void MultiScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cells need nothing here: the grid's own resize reaches eventFilter, which lays them out.
    if (!_notice.isEmpty())
        _placeNotice();
}

// ---- keys

void MultiScreen::keyPressEvent(QKeyEvent* e)
{
    // Cells stand as 0 1 over 2 3: odd numbers are the right column, those below 2 the top row.
    // Arrows move only in the grid, and one that leads nowhere goes on to QWidget.
    const bool grid = !_big.has_value();
    const bool top = _selected < 2;
    switch (e->key()) {
    case Qt::Key_Escape:
        // A held Escape acts once: it leaves the enlarged cell without going on to leave the page.
        // Repeats are still consumed.
        if (!e->isAutoRepeat()) {
            if (_big) {
                _big.reset();
                _rebuild();
            } else {
                _leave();
            }
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!e->isAutoRepeat())
            _pickChannel(_selected);
        return;
    case Qt::Key_F:
        if (!e->isAutoRepeat())
            _toggleBig(_selected);
        return;
    case Qt::Key_Delete:
        if (!e->isAutoRepeat() && cell(_selected)->channel())
            _remove(_selected);
        return;
    case Qt::Key_Left:
        if (grid && _selected % 2 == 1) {
            if (!e->isAutoRepeat())
                _select(_selected - 1);
            return;
        }
        break;
    case Qt::Key_Right:
        if (grid && _selected % 2 == 0) {
            if (!e->isAutoRepeat())
                _select(_selected + 1);
            return;
        }
        break;
    case Qt::Key_Up:
        if (grid && !top) {
            if (!e->isAutoRepeat())
                _select(_selected - 2);
            return;
        }
        // Above the top row: the mode choice.
        if (grid && !e->isAutoRepeat()) {
            // Focus goes to the chip of the mode in force; Down there returns to the grid through
            // eventFilter.
            modeChip(_mode)->setFocus(Qt::TabFocusReason);
            return;
        }
        break;
    case Qt::Key_Down:
        if (grid && _mode == 4 && top) {
            if (!e->isAutoRepeat())
                _select(_selected + 2);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

// The top bar: Left and Right walk its controls, Down goes back to the grid.
bool MultiScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed, and still goes on to the base class below.
    if (watched == _grid && event->type() == QEvent::Resize)
        _layoutGrid();
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Kept in the bar's left-to-right order, since the arrows step through it by index.
    const QList<QWidget*> bar = {_back, _two, _four};
    const int at = int(bar.indexOf(qobject_cast<QWidget*>(watched)));
    if (at < 0)
        return QWidget::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int next = at + (key->key() == Qt::Key_Left ? -1 : 1);
        if (next >= 0 && next < bar.size())
            bar[next]->setFocus(Qt::TabFocusReason);
        // Consumed at the ends too: Left on the back button stays put.
        return true;
    }
    case Qt::Key_Down:
        setFocus(Qt::TabFocusReason);
        return true;
    // Nothing lies above the bar, so the key stops here and the focus stays.
    case Qt::Key_Up:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
