/*
 * Draws one grid place and switches its pieces on and off from a few facts: whether it has a
 * channel, whether it has a player, what the watch says, and whether it is selected or big. The
 * setters, adopt and release change those facts and end in refresh, which sets visibility, copies
 * the name to the overlay and calls _place for the geometry. The picture lies under the overlay,
 * and both sit inside the frame that the cell paints itself. Pointer input leaves as signals; the
 * cell does not act on it.
 */
#include "pages/multi/multi_cell.h"

#include "core/live_watch.h"
#include "core/motor.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "ui/video_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace multi_screen {

namespace {

constexpr int cornerMargin = 10, pillHeight = 30, pillPadding = 12, speakerPx = 18, actionPx = 34;
constexpr int namePx = Brand::TextPx::small;

const QFont& nameFont()
{
    // Made on first use and then shared, so painting does not build a font each time and none
    // exists before the application does.
    static const QFont font = brandFont(namePx, QFont::DemiBold);
    return font;
}

} // namespace

// Everything drawn over the picture. Clicks that miss its buttons fall
// through to the cell (a widget that does not take a press hands it to its
// parent).
class CellOverlay final : public QWidget {
public:
    explicit CellOverlay(QWidget* cell) : QWidget(cell) {}

    QString name;
    bool speaker = false;
    // Where the round buttons sit: a dark disc under each keeps them readable on any picture.
    QList<QRect> discs;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(Brand::black, 0.55));
        // Discs come before the name test, so they are drawn even when there is no name to show.
        for (const QRect& disc : discs)
            p.drawEllipse(QRectF(disc));
        if (name.isEmpty())
            return;
        const QFontMetricsF metrics(nameFont());
        const qreal lead = speaker ? speakerPx + 6 : 0;
        // Space left for the text. With the round buttons showing, 3 * 40 is kept free: three
        // buttons of 34 and 6 of spacing apiece. A selected cell whose overlay is 400 wide leaves
        // 400 - 20 - 24 - 24 - 120 = 212. The floor of 24 below keeps the width given to the
        // elision positive in a tiny cell.
        const qreal room = width() - 2 * cornerMargin - 2 * pillPadding - lead - (discs.isEmpty() ? 0 : 3 * 40);
        const QString text = metrics.elidedText(name, Qt::ElideRight, qMax<qreal>(24, room));
        // The pill is as wide as the elided text, not as the room, so a short name gets a short
        // pill.
        const QRectF pill(cornerMargin, cornerMargin, lead + metrics.horizontalAdvance(text) + 2 * pillPadding,
                          pillHeight);
        p.drawRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
        qreal x = pill.left() + pillPadding;
        if (speaker) {
            Icon::paint(p, QRectF(x, pill.center().y() - speakerPx / 2.0, speakerPx, speakerPx), Icon::volumeUp,
                        Brand::color(Brand::accentHover), speakerPx);
            x += lead;
        }
        p.setFont(nameFont());
        p.setPen(Brand::color(Brand::text));
        p.drawText(QRectF(x, pill.top(), pill.right() - x, pill.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

namespace {

IconButton* roundButton(char16_t glyph, const QString& tip)
{
    auto* button = new IconButton(glyph, actionPx);
    button->setToolTip(tip);
    // The page's keys stand for these; the keyboard stays on the grid.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

Cell::Cell(int index, QWidget* parent)
    : QWidget(parent), _index(index), _overlay(new CellOverlay(this)),
      _choose(new OutlinedButton(QStringLiteral("Elegir canal"))), _downView(new QWidget),
      _spinner(new CircularSpinner(40, 3)), _actions(new QWidget),
      _changeButton(roundButton(Icon::swapHoriz, QStringLiteral("Cambiar canal (Enter)"))),
      _bigButton(roundButton(Icon::fullscreen, QStringLiteral("En grande (doble clic)"))),
      _removeButton(roundButton(Icon::close, QStringLiteral("Quitar canal")))
{
    setObjectName(QStringLiteral("multiCell%1").arg(index));
    setFocusPolicy(Qt::NoFocus);
    // The page sets the geometry by hand, so the contents' size hints must not push back.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Qt will not clear the background before painting, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* middle = new QVBoxLayout(_overlay);
    middle->setContentsMargins(12, 12, 12, 12);
    middle->addStretch(1);
    _choose->setGlyph(Icon::add);
    _choose->setFocusPolicy(Qt::NoFocus);
    middle->addWidget(_choose, 0, Qt::AlignCenter);
    middle->addWidget(_spinner, 0, Qt::AlignCenter);
    auto* down = new QVBoxLayout(_downView);
    down->setContentsMargins(0, 0, 0, 0);
    down->setSpacing(10);
    down->addWidget(new IconLabel(Icon::tvOff, Brand::color(Brand::muted), 40), 0, Qt::AlignHCenter);
    QLabel* downText = centredLabel(QStringLiteral("Canal caído · reconectando…"), Brand::TextPx::body,
                                    QFont::DemiBold, Brand::text);
    downText->setWordWrap(false); // one line: the smallest cell still holds it
    down->addWidget(downText);
    middle->addWidget(_downView, 0, Qt::AlignCenter);
    middle->addStretch(1);

    // Child of the overlay but in none of its layouts: _place puts it in the top right corner.
    _actions->setParent(_overlay);
    auto* row = new QHBoxLayout(_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(_changeButton);
    row->addWidget(_bigButton);
    row->addWidget(_removeButton);

    connect(_choose, &QAbstractButton::clicked, this, &Cell::chooseRequested);
    connect(_changeButton, &QAbstractButton::clicked, this, &Cell::chooseRequested);
    connect(_bigButton, &QAbstractButton::clicked, this, &Cell::bigRequested);
    connect(_removeButton, &QAbstractButton::clicked, this, &Cell::removeRequested);
    // Last, because it touches the pieces built above; it sets the look of an empty cell.
    refresh();
}

Cell::~Cell()
{
    // Done here, while the child widgets still exist: release ends in refresh, which uses them.
    release();
}

void Cell::setChannel(std::optional<LiveChannel> channel)
{
    // Only the channel changes. A player already here goes on with what it had until the page
    // opens the new stream or calls release.
    _channel = std::move(channel);
    refresh();
}

void Cell::adopt(Player* player, LiveWatch* watch, QWidget* video)
{
    // Expects a cell without a player: the pointers are overwritten, and an earlier player would
    // not be retired.
    _player = player;
    _watch = watch;
    _video = video;
    player->setParent(this);
    video->setParent(this);
    // The cell takes the pointer: a click selects, a double click enlarges.
    video->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A newly parented child goes on top of its siblings, so the overlay has to be raised again or
    // the picture would cover the name and buttons.
    _overlay->raise();
    _place();
    // setParent hides a widget, hence the explicit show, after _place has given it its size.
    video->show();
    refresh();
}

void Cell::release()
{
    // Order matters: the watch stops first, so that it does not try to reopen a stream whose
    // player is going, and _watch is cleared before refresh, which asks it for its state.
    if (_watch)
        _watch->stop();
    if (_video && window() != this)
        // Out of the cell, which may go first, but in the same window: a
        // picture moved to another window would have to start over.
        _video->setParent(window());
    retirePlayer(std::exchange(_player, nullptr), std::exchange(_video, nullptr)); // the watch goes with the player
    _watch = nullptr;
    refresh();
}

bool Cell::started() const
{
    return _watch && _watch->started();
}

bool Cell::down() const
{
    return _watch && _watch->down();
}

void Cell::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    refresh();
}

void Cell::setBig(bool big)
{
    if (big == _big)
        return;
    _big = big;
    refresh();
}

QString Cell::nameShown() const
{
    return _overlay->name;
}

bool Cell::speakerShown() const
{
    // The overlay's flag just mirrors the selection; without a name no pill is drawn, so no
    // speaker either.
    return !_overlay->name.isEmpty() && _overlay->speaker;
}

void Cell::refresh()
{
    // What shows in the middle: no channel, the choose button; a channel without a player,
    // nothing; a player that is down, the notice; one neither started nor down, the spinner; one
    // started and not down, just the picture.
    const bool has = _channel.has_value();
    const bool playing = has && _player;
    _choose->setVisible(!has);
    _downView->setVisible(playing && down());
    _spinner->setVisible(playing && !started() && !down());
    _actions->setVisible(has && _selected);
    _bigButton->setGlyph(_big ? Icon::fullscreenExit : Icon::fullscreen);
    _bigButton->setToolTip(_big ? QStringLiteral("Volver a los cuadros (Esc)")
                                : QStringLiteral("En grande (doble clic)"));
    _overlay->name = has ? _channel->name().toString() : QString();
    _overlay->speaker = _selected;
    // After the visibility changes above, since the discs depend on whether the buttons are
    // showing.
    _place();
    update();
    _overlay->update();
}

void Cell::_place()
{
    // The frame's room is taken off on each side: a cell of 400 by 225 leaves 394 by 219 for
    // picture and overlay.
    const QRect inside = rect().adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth);
    _overlay->setGeometry(inside);
    if (_video)
        _video->setGeometry(inside);
    const QSize actions = _actions->sizeHint();
    _actions->setGeometry(inside.width() - cornerMargin - actions.width(), cornerMargin, actions.width(),
                          actions.height());
    _overlay->discs.clear();
    // isVisibleTo asks about the buttons relative to the overlay, so the answer holds even while
    // the cell itself is hidden. Button positions are relative to _actions, and adding its
    // position gives the overlay's coordinates.
    if (_actions->isVisibleTo(_overlay))
        for (QWidget* button : {static_cast<QWidget*>(_changeButton), static_cast<QWidget*>(_bigButton),
                                static_cast<QWidget*>(_removeButton)})
            _overlay->discs << QRect(_actions->pos() + button->pos(), button->size());
}

void Cell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::black));
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = _selected ? frameWidth : 1;
    p.setPen(QPen(_selected ? Brand::color(Brand::accent) : Brand::color(Brand::line, 0.8), pen));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its line, so the rectangle moves in by half the width: at 3 it moves in
    // 1.5 and the stroke covers just the 3 pixels that _place leaves free.
    p.drawRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
}

void Cell::resizeEvent(QResizeEvent*)
{
    _place();
}

void Cell::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit tapped();
}

void Cell::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt delivers a normal press before the double click, so tapped has already been emitted for
    // this cell.
    if (e->button() == Qt::LeftButton)
        emit doubleTapped();
}

} // namespace multi_screen
