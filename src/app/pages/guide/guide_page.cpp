/*
 * Builds the guide page around a grid that pulls its data: the grid asks a callback for a row's
 * programmes, and the answer comes from the whole guide when it knows the channel, otherwise from
 * listings fetched channel by channel. News from the store enters through _guideChanged, which
 * swaps the guide, resets the span and status and asks for the rows in view. Signals from the grid
 * update the band, request listings and start playback. A row number is also the index into
 * _channels, _keys and _keyed, so their order and length must stay matched.
 */
#include "pages/guide/guide_page.h"

#include "core/clock.h"
#include "core/display_text.h"
#include "core/guide.h"
#include "core/guide_listings.h"
#include "core/guide_store.h"
#include "core/session.h"
#include "core/xtream.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "pages/guide/guide_grid.h"
#include "pages/player/playback.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/clamped_text.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

// The ll suffix keeps products in 64 bits: 30 days are 2,592,000,000 ms, already past a 32-bit
// int.
constexpr qint64 dayMs = 24ll * 3600 * 1000;
constexpr qint64 hourMs = 3600ll * 1000;
// _keyOf returns a reference, so its "no key" answer needs an object that outlives the call.
const QString kEmpty;

// The leading :: below is needed: this overload hides the global one of the same name.
QString clockText(qint64 ms)
{
    return ::clockText(QDateTime::fromMSecsSinceEpoch(ms));
}

} // namespace

// Gives null, with nothing built, when there is no navigator around the context or no channel to
// show.
GuidePage* GuidePage::open(QWidget* context, Services& services, QList<LiveChannel> channels, QString listName,
                           int focusIndex)
{
    Navigator* pages = Navigator::of(context);
    if (!pages || channels.isEmpty())
        return nullptr;
    auto* page = new GuidePage(services, std::move(channels), std::move(listName), focusIndex);
    pages->push(page);
    return page;
}

// Members are initialised in the order the header declares them, so _channels is already filled
// when _keys and _keyed take their size from it; the parameter has been moved from by then. A
// focusIndex of -1 becomes row 0.
GuidePage::GuidePage(Services& services, QList<LiveChannel> channels, QString listName, int focusIndex,
                     QWidget* parent)
    : QWidget(parent), _services(services), _channels(std::move(channels)), _keys(size_t(_channels.size())),
      _keyed(size_t(_channels.size()), false), _firstFocus(std::max(0, focusIndex)),
      _back(new IconButton(Icon::arrowBack, 40)),
      _status(brandLabel(QString(), brandFont(Brand::TextPx::small), Brand::muted)),
      _spinner(new CircularSpinner(18, 2.5)), _now(new TextButton(QStringLiteral("Ahora"))),
      _title(brandLabel(QString(), brandFont(Brand::TextPx::heading, QFont::Bold), Brand::text)),
      _state(brandLabel(QString(), brandFont(Brand::TextPx::small, QFont::Medium), Brand::muted)),
      _description(new ClampedText(brandFont(Brand::TextPx::body), Brand::color(Brand::cardTitle), 2)),
      _grid(new GuideGrid(services.clock))
{
    setObjectName(QStringLiteral("guidePage"));
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Brand::color(Brand::background));
    setPalette(dark);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 0);
    column->setSpacing(10);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    _back->setToolTip(QStringLiteral("Volver (Esc)"));
    // Without a focus policy a click on the button leaves the keyboard with the grid.
    _back->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(_back);
    bar->addSpacing(4);
    bar->addWidget(new IconLabel(Icon::dateRange, Brand::color(Brand::accentHover), 24));
    bar->addWidget(brandLabel(QStringLiteral("Guía de programación"),
                              brandFont(Brand::TextPx::sectionTitle, QFont::Bold), Brand::text));
    QLabel* list = brandLabel(listName, brandFont(Brand::TextPx::small, QFont::Medium), Brand::muted);
    list->setObjectName(QStringLiteral("guideListName"));
    bar->addSpacing(6);
    bar->addWidget(list);
    bar->addStretch(1);
    _spinner->hide();
    bar->addWidget(_spinner);
    _status->setObjectName(QStringLiteral("guideStatus"));
    bar->addWidget(_status);
    bar->addSpacing(8);
    _now->setObjectName(QStringLiteral("guideNowButton"));
    _now->setToolTip(QStringLiteral("Volver a la hora actual (Inicio)"));
    _now->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(_now);
    column->addLayout(bar);

    // The band: what the focus is on.
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("guideBand"));
    // A fixed height keeps the grid from shifting as the focus passes between long and short
    // descriptions.
    band->setFixedHeight(112);
    auto* bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(8, 4, 8, 8);
    bandColumn->setSpacing(4);
    _title->setObjectName(QStringLiteral("guideTitle"));
    _state->setObjectName(QStringLiteral("guideState"));
    bandColumn->addWidget(_title);
    bandColumn->addWidget(_state);
    bandColumn->addWidget(_description);
    bandColumn->addStretch(1);
    column->addWidget(band);
    column->addWidget(_grid, 1);

    QList<GuideGrid::Row> rows;
    rows.reserve(_channels.size());
    for (const LiveChannel& c : std::as_const(_channels))
        rows.push_back({c.num(), c.name().toString(), c.archiveDays()});
    _grid->setRows(std::move(rows));
    // A key that is not empty implies a guide, because _keyOf gives none without one; that is why
    // _guide is used here without a check. A row that neither source covers yet gets an empty
    // list.
    _grid->setSource([this](int row, qint64 from, qint64 to) {
        const QString& key = _keyOf(row);
        if (!key.isEmpty())
            return _guide->programmes(key, from, to);
        if (_listings && _listed(row))
            return _listings->programmes(_channels.at(row).streamId(), from, to);
        return QList<Guide::Programme>();
    });
    // During the first download each row counts as pending. Once some guide is held, a reload no
    // longer does that, and just the listed rows whose stream has no answer yet are pending.
    _grid->setPending([this](int row) {
        if (!_guide && _services.guide && _services.guide->status() == GuideStore::Status::Loading)
            return true;
        return _listings && _listed(row) && !_listings->known(_channels.at(row).streamId());
    });
    // Connected after setRows, so a signal sent from there goes unheard; the _guideChanged call at
    // the end asks for the rows in view itself.
    connect(_grid, &GuideGrid::rowsInView, this, [this](int first, int last) { _wantRows(first, last); });

    connect(_back, &QAbstractButton::clicked, this, [this] { _leave(); });
    connect(_now, &QAbstractButton::clicked, this, [this] {
        _grid->goToNow();
        _grid->setFocus(Qt::OtherFocusReason);
    });
    connect(_grid, &GuideGrid::focusChanged, this, [this] { _updateBand(); });
    connect(_grid, &GuideGrid::activated, this, [this](const GuideGrid::Cell& cell) {
        _activate(cell.row, cell.startMs, cell.stopMs, cell.title, cell.programme);
    });

    // The store may be null, and the page then lives on listings alone. Connecting before ensure
    // means a change announced during that call is not missed.
    if (GuideStore* store = _services.guide) {
        connect(store, &GuideStore::changed, this, [this] { _guideChanged(); });
        const Xtream xtream = _services.session.xtream();
        store->ensure({xtream.base(), _services.session.user(), _services.session.pass(), _services.session.cacheId()});
    }
    // Run once by hand, so that span, status and band are set even if the store never signals.
    _guideChanged();
}

// Defined here because the header only forward-declares GuideListings, and its unique_ptr needs
// the full type to delete it.
GuidePage::~GuidePage() = default;

// Places the focus on the first show only; a later show keeps the row and time the user left. The
// row comes before goToNow, which works on whichever row has the focus.
void GuidePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_placed)
        return;
    _placed = true;
    _grid->focusRow(_firstFocus);
    _grid->goToNow();
    _grid->setFocus(Qt::OtherFocusReason);
}

// Looks a channel up once per guide and remembers the answer. _keyed tells "not looked up" from
// "looked up, not found": a channel the guide lacks has an empty key with the flag set, so
// repaints do not search again.
const QString& GuidePage::_keyOf(int row)
{
    if (row < 0 || row >= _channels.size() || !_guide)
        return kEmpty;
    if (!_keyed[size_t(row)]) {
        const LiveChannel& c = _channels.at(row);
        _keys[size_t(row)] = _guide->channelKey(c.epgChannelId(), c.name());
        _keyed[size_t(row)] = true;
    }
    return _keys[size_t(row)];
}

void GuidePage::_guideChanged()
{
    GuideStore* store = _services.guide;
    const std::shared_ptr<const Guide> guide = store ? store->guide() : nullptr;
    // Keys belong to one guide, so a new one voids them. Clearing the flags is enough, as _keyOf
    // overwrites the old strings before returning them.
    if (guide != _guide) {
        _guide = guide;
        std::fill(_keyed.begin(), _keyed.end(), false);
    }
    const qint64 now = _services.clock.nowMs();
    // The longest archive of any channel decides how far back the whole grid may scroll.
    int archive = 0;
    for (const LiveChannel& c : std::as_const(_channels))
        archive = std::max(archive, c.archiveDays());
    // Back over what the channels keep (and the guide holds), ahead over what
    // the guide holds; a few hours either side even without a guide.
    const qint64 guideFirst = _guide && _guide->programmeCount() > 0 ? _guide->firstMs() : now;
    // With 7 days of archive and a guide that begins 3 days ago, max picks 3 days ago and min
    // keeps it. With no archive, max gives now or later and min settles on two hours ago.
    const qint64 first = std::min(now - 2 * hourMs, std::max(now - archive * dayMs, guideFirst));
    const qint64 last = std::max(now + 3 * hourMs, _guide ? _guide->lastMs() : 0);
    _grid->setSpan(first, last);
    _grid->refresh();

    const GuideStore::Status status = store ? store->status() : GuideStore::Status::Unavailable;
    const bool loading = status == GuideStore::Status::Loading;
    // Must come before the status text: this call may create _listings, which the "no guide"
    // message tests for. The last row is inclusive and may lie past the end; _wantRows clips it.
    _wantRows(_grid->topRow(), _grid->topRow() + _grid->visibleRows());
    _spinner->setVisible(loading);
    if (loading)
        _status->setText(_guide ? QStringLiteral("Actualizando la guía…") : QStringLiteral("Descargando la guía…"));
    else if (!_guide && !_listings)
        _status->setText(QStringLiteral("Esta línea no ofrece guía de programación"));
    else
        _status->clear();
    _updateBand();
}

// The row must be valid; both callers check it first. The channel's rolling archive is tried
// first: with 3 days kept, a start 2 days ago passes without asking the listings.
bool GuidePage::_kept(int row, qint64 startMs) const
{
    const LiveChannel& channel = _channels.at(row);
    if (GuideGrid::keeps(channel.archiveDays(), startMs, _services.clock.nowMs()))
        return true;
    // Listings say it programme by programme.
    return _listings && _listings->archived(channel.streamId(), startMs);
}

// A row is listed channel by channel when the whole guide cannot speak for
// it: the line serves none, or the guide does not know the channel.
bool GuidePage::_listed(int row)
{
    // Not const, because _keyOf may fill the key cache.
    if (_guide)
        return _keyOf(row).isEmpty();
    // While the store is still loading its first guide this is false, so no channel is asked for
    // singly that the guide may soon cover.
    const GuideStore* store = _services.guide;
    return !store || store->status() == GuideStore::Status::Unavailable;
}

void GuidePage::_wantRows(int first, int last)
{
    QList<int> ids;
    for (int row = std::max(0, first); row <= last && row < _channels.size(); ++row)
        if (_listed(row))
            ids << _channels.at(row).streamId();
    // Listings are created when a row first needs them. After that an empty list is passed on too,
    // for example when the guide knows each row in view.
    if (ids.isEmpty() && !_listings)
        return;
    if (!_listings) {
        _listings = std::make_unique<GuideListings>(_services.clock,
                                                    GuideListings::fromLine(_services.session.xtream()));
        connect(_listings.get(), &GuideListings::arrived, this, [this] { _grid->refresh(); });
    }
    _listings->want(ids);
}

QString GuidePage::bandTitle() const
{
    return _title->text();
}

QString GuidePage::bandState() const
{
    return _state->text();
}

QString GuidePage::statusText() const
{
    return _status->text();
}

void GuidePage::_updateBand()
{
    const GuideGrid::Cell& cell = _grid->focused();
    if (cell.row < 0 || cell.row >= _channels.size()) {
        _title->clear();
        _state->clear();
        _description->setText(QString());
        return;
    }
    const LiveChannel& channel = _channels.at(cell.row);
    const qint64 now = _services.clock.nowMs();
    // The stop time is exclusive: at 21:00 a programme from 20:00 to 21:00 is past, and the next
    // one is on.
    const bool onNow = cell.startMs <= now && now < cell.stopMs;
    const bool past = cell.stopMs <= now;
    _title->setText(cell.programme ? cell.title : channel.name().toString());
    QStringList parts;
    parts << channel.name().toString();
    parts << clockText(cell.startMs) + QStringLiteral(" – ") + clockText(cell.stopMs);
    // A programme still to come matches no branch, so its line holds just the channel and the
    // times.
    if (onNow)
        parts << QStringLiteral("En emisión · Enter para verlo");
    else if (past && _kept(cell.row, cell.startMs))
        parts << QStringLiteral("Enter para verlo desde el inicio");
    else if (past)
        parts << noArchiveText;
    _state->setText(parts.join(QStringLiteral("  ·  ")));
    _description->setText(cell.programme ? cell.description : QStringLiteral("Sin información de este horario."));
}

// Reads the clock afresh, since the band may have been written before a programme ended. A cell
// from 18:00 to 19:00 gives the "not yet" notice at 17:30, live playback at 18:00, and at 19:00
// catch-up if the channel keeps it.
void GuidePage::_activate(int row, qint64 startMs, qint64 stopMs, const QString& title, bool programme)
{
    if (row < 0 || row >= _channels.size())
        return;
    const qint64 now = _services.clock.nowMs();
    if (startMs <= now && now < stopMs) {
        Playback::live(this, _services, _channels, row);
        return;
    }
    if (startMs > now) {
        SnackBar::show(this, notYetText);
        return;
    }
    if (!_kept(row, startMs)) {
        SnackBar::show(this, noArchiveText);
        return;
    }
    // A stretch the guide says nothing of still plays from where it starts.
    Playback::catchup(this, _services, _channels, row, startMs, stopMs,
                      programme ? title : _channels.at(row).name().toString());
}

// Keys the focused grid does not accept climb to this parent, which is how Esc gets here.
void GuidePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        _leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GuidePage::_leave()
{
    if (Navigator* pages = Navigator::of(this))
        pages->pop(this);
}
