/*
 * Builds the home page as one disposable widget tree and swaps it into a scroll area when the data
 * behind it changes. _rebuild takes a snapshot of the rows, makes the header, the counters and the
 * rows that have something in them, then puts the new page in place of the old one. Scroll places
 * are read from the old widgets and applied to the new ones, unless a profile switch has set
 * _fromTop. _titles and _rowWidgets run in parallel, one pair per row shown, and like _stats they
 * must point into the current page. Counters and cards have this screen as their event filter,
 * which moves the focus with the arrows.
 */
#include "sections/home/home_screen.h"

#include "core/catalog.h"
#include "core/clock.h"
#include "core/display_text.h"
#include "core/session.h"
#include "frame/services.h"
#include "frame/shell_actions.h"
#include "pages/movie/movie_detail.h"
#include "pages/player/play_event.h"
#include "pages/player/playback.h"
#include "pages/series/series_detail.h"
#include "ui/brand_theme.h"
#include "ui/cards.h"
#include "ui/common.h"
#include "ui/event_card.h"
#include "ui/hoverable.h"
#include "ui/hrow.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/profile_avatar.h"
#include "ui/spatial_focus.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// Fixed rather than taken from the system, so the header's day and month names come out in Spanish
// on any machine.
const QLocale spanish(QLocale::Spanish);

QLabel* textLabel(const QString& text, int px, int weight, QRgb color)
{
    return brandLabel(text, brandFont(px, weight), color);
}

// The box of a counter or a channel tile: brighter and framed thicker while highlighted.
QRectF paintTileBox(QPainter& p, const QRect& rect, qreal highlight)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the box's edge and grows to 2 px at full highlight, so 1 px of it
    // falls outside; the inset keeps that inside the widget.
    const QRectF box = QRectF(rect).adjusted(1, 1, -1, -1);
    p.setPen(QPen(mixColor(Brand::color(Brand::line), Brand::color(Brand::accent), highlight), 1 + highlight));
    p.setBrush(mixColor(Brand::color(Brand::panel), Brand::color(Brand::surface), highlight));
    p.drawRoundedRect(box, Brand::cardRadius, Brand::cardRadius);
    return box;
}

// A counter that leads to its section.
class StatBox final : public Hoverable {
public:
    // The count is turned into text once and never updated: a changed catalogue gets new boxes
    // from the next rebuild.
    StatBox(char16_t icon, qsizetype count, const QString& label) : _icon(icon), _label(label)
    {
        _number = numberText(count);
        setHighlightDuration(150);
        setMinimumHeight(88);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(label);
    }

protected:
    void paintContent(QPainter& p, qreal highlight) override
    {
        const QRectF box = paintTileBox(p, rect(), highlight);
        // At the minimum height of 88 the box is 86 tall. The icon square is centred in it, and
        // the two text lines take 14 to 48 and 48 to 70 from its top.
        const QRectF icon(box.left() + 20, box.center().y() - 22, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(Brand::accent, 0.18));
        p.drawRoundedRect(icon, 12, 12);
        Icon::paint(p, icon, _icon, Brand::color(Brand::cyan), 26);
        const qreal left = icon.right() + 16;
        p.setFont(brandFont(Brand::TextPx::screenTitle, QFont::Black));
        p.setPen(Brand::color(Brand::text));
        p.drawText(QRectF(left, box.top() + 14, box.right() - left - 12, 34), Qt::AlignLeft | Qt::AlignVCenter,
                   _number);
        p.setFont(brandFont(Brand::TextPx::small, QFont::Medium));
        p.setPen(Brand::color(Brand::muted));
        p.drawText(QRectF(left, box.top() + 48, box.right() - left - 12, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   _label);
    }

private:
    char16_t _icon;
    QString _number;
    QString _label;
};

// A favourite channel: its logo over its name.
class ChannelTile final : public Hoverable {
public:
    static constexpr int width = 170;
    static constexpr int logo = 56;

    // The slot's callback only asks for a repaint; the picture itself is requested and read in
    // paintContent.
    ChannelTile(ImageCache* images, const LiveChannel& channel)
        : _name(channel.name().toString()), _logo(channel.streamIcon().toString()), _slot(images, [this] { update(); })
    {
        setFixedWidth(width);
        setAccessibleName(_name);
    }

protected:
    void paintContent(QPainter& p, qreal highlight) override
    {
        const QRectF box = paintTileBox(p, rect(), highlight);
        const QRectF square(box.center().x() - logo / 2.0, box.top() + 12, logo, logo);
        // Asked for at paint time because the size depends on the pixel ratio of the screen the
        // tile is on at that moment. While there is no image, paint gets null and the channel's
        // name.
        _slot.show(ChannelLogo::imageSpec(_logo, logo, devicePixelRatioF()));
        const QImage& image = _slot.image();
        ChannelLogo::paint(p, square, _name, image.isNull() ? nullptr : &image);
        const QFont font = brandFont(Brand::TextPx::small, QFont::DemiBold);
        // The text is 16 px narrower than the box, matching the 8 px margin on each side where the
        // lines are drawn. In a row 130 high the box is 128, and the logo with its gaps takes 76,
        // which leaves 52 for both lines.
        const auto [first, second] = twoLines(_name, font, box.width() - 16);
        const QFontMetricsF m(font);
        p.setFont(font);
        p.setPen(Brand::color(Brand::text));
        p.drawText(QRectF(box.left() + 8, square.bottom() + 8, box.width() - 16, m.height()), Qt::AlignHCenter, first);
        if (!second.isEmpty())
            p.drawText(QRectF(box.left() + 8, square.bottom() + 8 + m.height(), box.width() - 16, m.height()),
                       Qt::AlignHCenter, second);
    }

private:
    QString _name;
    QString _logo;
    ImageSlot _slot;
};

// Empty both without an account and for an account that has no expiry date.
std::optional<QDateTime> expiryOf(const Session& session)
{
    const std::optional<UserInfo>& account = session.userInfo();
    return account ? account->expDate : std::nullopt;
}

QString statusOf(const Session& session)
{
    const std::optional<UserInfo>& account = session.userInfo();
    return account ? account->status : QString();
}

} // namespace

HomeScreen::HomeScreen(Services& services, ShellActions* actions, QWidget* parent)
    : Section(parent), _services(services), _actions(actions), _scroll(new QScrollArea(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);
    setUpVerticalScroll(_scroll);

    // Another viewer starts at the top of the page and of each row: the
    // previous one's places are not theirs. Told before the rebuild the
    // switch brings (followTitles).
    connect(&services.profiles, &ProfileStore::profileChanged, this, [this] { _fromTop = true; });
    // Shared by the sources that make the page stale; a hidden section puts the rebuild off until
    // it shows.
    const auto stale = [this] { refreshWhenInView(); };
    followTitles(services, FavouriteKind::Movies);
    // Every kind of favourite has a row here.
    connect(&services.profiles, &ProfileStore::favouritesChanged, this, stale);
    // The events store is optional. Without one, _rebuild works with an empty list and the row of
    // matches is left out.
    if (services.events)
        connect(services.events, &EventsStore::changed, this, stale);
    // Of the account, the header shows only the expiry; a refresh that keeps
    // it would rebuild every row for nothing (one comes with every start).
    connect(&services.session, &Session::changed, this, [this] {
        // The status is compared along with the date, since an account can stop being active while
        // its date stays the same, and that changes the chip's text and colour. Both shown values
        // are recorded by _buildHeader.
        if (expiryOf(_services.session) != _shownExpiry || statusOf(_services.session) != _shownStatus)
            refreshWhenInView();
    });
    _rebuild();
}

HomeScreen::~HomeScreen() = default;

QString HomeScreen::greeting() const
{
    return _greeting ? _greeting->text() : QString();
}

QString HomeScreen::expiryText() const
{
    return _expiry ? _expiry->text() : QString();
}

QStringList HomeScreen::rowTitles() const
{
    QStringList out;
    for (const SectionTitle* t : _titles)
        out << t->title();
    return out;
}

HRow* HomeScreen::row(const QString& title) const
{
    // An index into the titles is also the index of the row, because _addRow appends to both lists
    // together.
    const qsizetype at = rowTitles().indexOf(title);
    return at < 0 ? nullptr : _rowWidgets.value(at);
}

void HomeScreen::_buildHeader(QVBoxLayout* column)
{
    const ProfileStore& profiles = _services.profiles;
    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    // Without a current profile there is no avatar, and the texts start at the left edge.
    if (profiles.currentId() > 0) {
        auto* avatar = new ProfileAvatar(_services.images, 64);
        avatar->set(AvatarLook{profiles.currentName(), profiles.currentColor(), false},
                    profiles.avatarUrl(profiles.currentAvatar()));
        header->addWidget(avatar, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    if (profiles.currentKid())
        texts->addWidget(new KidBadge(11), 0, Qt::AlignLeft);
    const QDateTime now = _services.clock.now();
    _greeting = textLabel(homeGreeting(now.time(), profiles.currentName()), Brand::TextPx::screenTitle, QFont::Black,
                          Brand::text);
    texts->addWidget(_greeting);
    // The quotes keep "de" literal in the format. The locale writes day names in lower case, so
    // "lunes 3 de marzo" becomes "Lunes 3 de marzo" below.
    QString date = spanish.toString(now.date(), QStringLiteral("dddd d 'de' MMMM"));
    if (!date.isEmpty())
        date[0] = date[0].toUpper();
    texts->addWidget(textLabel(date, Brand::TextPx::field, QFont::Medium, Brand::muted));
    header->addLayout(texts, 1);

    // The old label goes with the old page, and no new one is made when the account has no date,
    // so the pointer is cleared first.
    _expiry = nullptr;
    // Recorded even when no chip is built; the session handler compares against these to decide
    // whether a rebuild is worth it.
    _shownExpiry = expiryOf(_services.session);
    _shownStatus = statusOf(_services.session);
    const std::optional<UserInfo>& account = _services.session.userInfo();
    if (account && account->expDate) {
        // An account that is over says so, the same as the notice over it.
        const bool passed = !(*account->expDate > now);
        // An expiry equal to the present moment already counts as passed. An account that is not
        // active is over too, even with its date still ahead.
        const bool over = passed || !account->active();
        const QRgb tone = over ? Brand::error : expiryFarOff(*account->expDate, now) ? Brand::okGreen : Brand::amber;
        // Both dates are turned to local time first, so the day named is the viewer's own, also
        // close to midnight.
        const QString day = dayMonthText(account->expDate->toLocalTime().date(), now.toLocalTime().date());
        // A passed date wins over the status: an inactive account that ran out yesterday reads "Tu
        // cuenta venció el", not "Cuenta:".
        const QString text = passed             ? QStringLiteral("Tu cuenta venció el ") + day
                             : !account->active() ? QStringLiteral("Cuenta: ") + accountStatusText(account->status)
                                                  : QStringLiteral("Tu cuenta vence el ") + day;
        auto* chip = new QWidget;
        chip->setObjectName(QStringLiteral("expiryChip"));
        // The rule names the chip by its object name because a style sheet also reaches child
        // widgets; a bare border would be drawn around the icon and the text as well.
        chip->setStyleSheet(QStringLiteral("#expiryChip { border: 1px solid %1; border-radius: 12px; }")
                                .arg(cssColor(tone)));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(12, 8, 14, 8);
        chipRow->setSpacing(8);
        chipRow->addWidget(new IconLabel(Icon::calendar, Brand::color(tone), 18));
        _expiry = textLabel(text, Brand::TextPx::small, QFont::DemiBold, tone);
        chipRow->addWidget(_expiry);
        header->addWidget(chip, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
}

void HomeScreen::_buildStats(QVBoxLayout* column)
{
    const Catalog& catalog = _services.catalog;
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // The old boxes are still alive at this point but belong to the page being replaced; leaving
    // them here would let the arrows move the focus to them.
    _stats.clear();
    const struct {
        char16_t icon;
        qsizetype count;
        const char* label;
        SectionId section;
    } boxes[] = {
        {Icon::liveTv, catalog.liveWithoutEvents().size(), "Canales en vivo", SectionId::Live},
        {Icon::movie, catalog.movies().size(), "Películas", SectionId::Movies},
        {Icon::videoLibrary, catalog.series().size(), "Series", SectionId::Series},
    };
    for (const auto& b : boxes) {
        auto* box = new StatBox(b.icon, b.count, QString::fromUtf8(b.label));
        box->installEventFilter(this);
        // Copied out because the table is local to this function, while the tap comes long after
        // it has returned.
        const SectionId section = b.section;
        connect(box, &Hoverable::tapped, this, [this, section] {
            if (_actions)
                _actions->go(section);
        });
        row->addWidget(box, 1);
        _stats << box;
    }
    column->addLayout(row);
}

// Adds a heading and its row, or nothing at all when count is zero, so no title stands over an
// empty row. The builder is kept by the row and called with an index from 0 to count - 1 when a
// card is needed. A negative section leaves the heading's action unconnected.
void HomeScreen::_addRow(QVBoxLayout* column, const QString& title, int height, int count,
                         std::function<QWidget*(int)> builder, const QString& action, int section)
{
    if (count <= 0)
        return;
    auto* heading = new SectionTitle(title, action);
    if (section >= 0)
        connect(heading, &SectionTitle::actionTriggered, this, [this, section] {
            if (_actions)
                _actions->go(SectionId(section));
        });
    column->addSpacing(26);
    column->addWidget(heading);
    column->addSpacing(10);
    HRow::Style style = HRow::posterRow();
    style.height = height;
    // The event filter is installed here for every card, so the builders need not do it; a card
    // without it would not take part in the arrow movement.
    auto* row = new HRow(style, count, [this, builder](int index) {
        QWidget* w = builder(index);
        w->installEventFilter(this);
        return w;
    });
    column->addWidget(row);
    _titles << heading;
    _rowWidgets << row;
}

// Order matters here: offsets and the focus are read from the old page before it is let go, the
// new page is filled completely before the swap, and places are restored only once the new page is
// laid out.
void HomeScreen::_rebuild()
{
    const Catalog& catalog = _services.catalog;
    _rows = HomeRows::of(catalog, _services.profiles, _services.events ? _services.events->events() : QList<EventItem>());
    // Kept by title, not by position, because rows come and go between builds: when "Seguir
    // viendo" empties, each row below it moves up one index.
    QHash<QString, qreal> offsets;
    if (!_fromTop)
        for (qsizetype i = 0; i < _rowWidgets.size(); ++i)
            offsets.insert(_titles[i]->title(), _rowWidgets[i]->offset());
    _titles.clear();
    _rowWidgets.clear();

    // A fresh page: the old one goes with everything it built.
    const bool hadFocus = _content && _content->isAncestorOf(QApplication::focusWidget());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 26, 32, 40);
    column->setSpacing(0);
    _buildHeader(column);
    column->addSpacing(22);
    _buildStats(column);

    // The builders run later, as cards come into view, so they capture this copy. Their indexes
    // then keep matching the counts given to _addRow, even after _rows is replaced.
    const HomeRows rows = _rows;
    ImageCache* images = _services.images;
    const auto poster = [images](const QString& title, const QString& url, const QString& rating,
                                 std::optional<qreal> progress, bool favourite) {
        return new PosterCard(images, PosterData{title, url, rating, progress, favourite}, posterWidth);
    };

    _addRow(column, QStringLiteral("Seguir viendo"), 300, int(rows.movies.size() + rows.series.size()),
            [this, rows, poster](int index) -> QWidget* {
                // One row holds two lists, films first. With 3 films and 2 series the count is 5,
                // and index 4 is series 4 - 3 = 1.
                if (index < rows.movies.size()) {
                    const HomeRows::ResumedMovie& m = rows.movies[index];
                    auto* card = poster(m.movie.name().toString(), m.movie.streamIcon().toString(), QString(),
                                        m.entry.pro / 100.0, false);
                    const Movie movie = m.movie;
                    connect(card, &Hoverable::tapped, this, [this, movie] {
                        Playback::movie(this, _services, movie, true);
                    });
                    return card;
                }
                const HomeRows::ResumedSeries& s = rows.series[index - rows.movies.size()];
                // No progress bar once the last episode is done or when it has no resume entry.
                // Otherwise the stored percentage becomes a fraction: 45 gives 0.45.
                const std::optional<qreal> progress =
                    s.entry && !s.last.done ? std::optional<qreal>(s.entry->pro / 100.0) : std::nullopt;
                // The cover saved with the last episode is preferred; the catalogue's cover stands
                // in when that one is empty.
                auto* card = poster(resumedSeriesTitle(s),
                                    s.last.cover.isEmpty() ? s.series.cover().toString() : s.last.cover, QString(),
                                    progress, false);
                const Series series = s.series;
                connect(card, &Hoverable::tapped, this,
                        [this, series] { SeriesDetail::open(this, _services, series, true); });
                return card;
            });
    _addRow(
        column, QStringLiteral("Eventos de hoy"), 170, int(rows.events.size()),
        [this, rows, images](int index) -> QWidget* {
            auto* card = new EventCard(images, rows.events[index], 320);
            const EventItem e = rows.events[index];
            connect(card, &Hoverable::tapped, this, [this, e] { playEvent(this, _services, e); });
            return card;
        },
        QStringLiteral("Ver todos"), int(SectionId::Events));
    _addRow(column, QStringLiteral("Canales favoritos"), 130, int(rows.channels.size()),
            [this, rows, images](int index) -> QWidget* {
                auto* tile = new ChannelTile(images, rows.channels[index]);
                // The whole list goes to the player with the tapped index, so that zapping stays
                // among the favourites.
                const QList<LiveChannel> channels = rows.channels.toList();
                connect(tile, &Hoverable::tapped, this,
                        [this, channels, index] { Playback::live(this, _services, channels, index); });
                return tile;
            });
    // Makes a builder that owns its copy of the list, shared by the recent films and the profile's
    // own.
    const auto movieRow = [this, poster](const Items<Movie>& movies) {
        return [this, movies, poster](int index) -> QWidget* {
            const Movie& movie = movies[index];
            const QString name = movie.name().toString();
            const QString libraryName = movie.rawName().toString(); // as the library knows it
            // Read when the card is built, not when the page is. Resume entries and favourites are
            // both looked up by the raw name; the display name could miss them.
            const std::optional<ResumeEntry> resume = _services.profiles.movieResume(libraryName);
            auto* card = poster(name, movie.streamIcon().toString(), movie.rating().toString(),
                                resume ? std::optional<qreal>(resume->pro / 100.0) : std::nullopt,
                                _services.profiles.isFavMovie(libraryName));
            connect(card, &Hoverable::tapped, this, [this, movie] { MovieDetail::open(this, _services, movie); });
            return card;
        };
    };
    const auto seriesRow = [this, poster](const Items<Series>& list) {
        return [this, list, poster](int index) -> QWidget* {
            const Series& series = list[index];
            const QString name = series.name().toString();
            auto* card = poster(name, series.cover().toString(), series.rating().toString(), std::nullopt,
                                _services.profiles.isFavSeries(series.rawName().toString()));
            connect(card, &Hoverable::tapped, this, [this, series] { SeriesDetail::open(this, _services, series); });
            return card;
        };
    };
    const Items<Movie> recentMovies = catalog.recentMovies();
    const Items<Series> recentSeries = catalog.recentSeries();
    _addRow(column, QStringLiteral("Películas recién agregadas"), 300, int(recentMovies.size()),
            movieRow(recentMovies), QStringLiteral("Ver todas"), int(SectionId::Movies));
    _addRow(column, QStringLiteral("Series con capítulos nuevos"), 300, int(recentSeries.size()),
            seriesRow(recentSeries), QStringLiteral("Ver todas"), int(SectionId::Series));
    _addRow(column, QStringLiteral("Mis películas"), 300, int(rows.favouriteMovies.size()),
            movieRow(rows.favouriteMovies));
    _addRow(column, QStringLiteral("Mis series"), 300, int(rows.favouriteSeries.size()),
            seriesRow(rows.favouriteSeries));
    column->addStretch(1);

    // Read before takeWidget, since a scroll area without its page loses its range and with it the
    // value.
    const int scrolled = _scroll->verticalScrollBar() && !_fromTop ? _scroll->verticalScrollBar()->value() : 0;
    // Cleared only by a build, so a profile switch made while the section is hidden still counts
    // when it shows next.
    _fromTop = false;
    // Taken out first because setWidget would delete the old page on the spot. The rebuild may
    // have been set off from one of that page's own widgets, so deletion waits for the event loop.
    QWidget* old = _scroll->takeWidget();
    _scroll->setWidget(content);
    _content = content;
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Where the viewer had scrolled the page and each row stays where it was
    // (the matches change every minute): laid out now, so the rows know their width.
    column->activate();
    for (qsizetype i = 0; i < _rowWidgets.size(); ++i)
        if (const auto at = offsets.constFind(_titles[i]->title()); at != offsets.cend() && *at > 0)
            _rowWidgets[i]->scrollTo(*at);
    // Set after the layout, as the bar cuts the value to its current range; a page that has become
    // shorter ends at its new bottom.
    _scroll->verticalScrollBar()->setValue(scrolled);
    // The widget that had the focus went with the old page, so the first counter takes it. Focus
    // held elsewhere in the window is left alone.
    if (hadFocus && !_stats.isEmpty())
        _stats.first()->setFocus(Qt::OtherFocusReason);
    // Sent last, when the page, the rows and the scroll places are all final.
    emit rebuilt();
}

// Only cards that exist already can be reached; the rows are asked afresh at each key press
// because scrolling builds more of them.
QList<QWidget*> HomeScreen::_focusables() const
{
    return _stats + builtItems(_rowWidgets);
}

// The arrows move by position over the counters and the rows' cards.
bool HomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (const int key = plainArrow(event); key && watched->isWidgetType()) {
        if (QWidget* next = nearestInDirection(static_cast<QWidget*>(watched), _focusables(), key)) {
            next->setFocus(Qt::TabFocusReason);
            // The 48 px margin above and below keeps some of the surroundings in view around the
            // focused item.
            _scroll->ensureWidgetVisible(next, 0, 48);
        }
        // The arrow is consumed even when nothing lies that way; passed on, it would reach the
        // scroll area and scroll the page.
        return true;
    }
    return Section::eventFilter(watched, event);
}
