/*
 * Shows one series: its facts, a main button for the episode to watch next, the favourite toggle,
 * the seasons and their episodes. The page first appears with what the listing knew, while _load
 * fetches the details that later take precedence. After a load _rebuildSeasons makes the chips,
 * _rebuildEpisodes the tiles of the chosen season, and _rebuild brings everything visible in line
 * with _details, _season, _choice, _failure and _loading. Changes in the profile store run
 * _rebuild alone, so chips and tiles survive them. Arrow keys arrive through the event filter and
 * are routed by _arrowKey.
 */
#include "pages/series/series_detail.h"

#include "core/display_text.h"
#include "core/profiles.h"
#include "core/session.h"
#include "core/xtream.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "pages/player/playback.h"
#include "pages/series/series_tiles.h"
#include "ui/backdrop.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/clamped_text.h"
#include "ui/facts_line.h"
#include "ui/filter_chip.h"
#include "ui/hrow.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// Wider than this, episode rows only stretch their empty middle.
constexpr int episodesMaxWidth = 1280;

// The request in a frame of its own that holds its copy of the client.
QCoro::Task<SeriesInfo> seriesInfoOf(Xtream xtream, int seriesId)
{
    SeriesInfo info = co_await xtream.seriesInfo(seriesId);
    co_return info;
}

QString seasonsText(qsizetype count)
{
    return countText(count, u"temporada", u"temporadas");
}

} // namespace

// Two names are kept: _name is the one displayed, while the raw _libraryName is the key for
// favourites and progress in the profile store. Mixing them up would miss the stored entries.
SeriesDetail::SeriesDetail(Services& services, Series series, bool continuar, QWidget* parent)
    : DetailPage(services.images, parent), _services(services), _series(std::move(series)),
      _name(_series.name().toString()), _libraryName(_series.rawName().toString()), _continuar(continuar),
      _poster(new NetImage(services.images)), _title(textLabel(34, QFont::Black, Brand::text)),
      _facts(new FactsLine(3, textWidth)), _main(new FilledButton(QStringLiteral("Reproducir"))),
      _favourite(new OutlinedButton(QStringLiteral("Mis series"))),
      _plot(new ClampedText(brandFont(Brand::TextPx::field), Brand::color(Brand::cardTitle), plotLines)),
      _cast(new ClampedText(brandFont(Brand::TextPx::body), Brand::color(Brand::muted), castLines)),
      _message(textLabel(Brand::TextPx::field, QFont::Normal, Brand::cardTitle)),
      _retry(new OutlinedButton(QStringLiteral("Reintentar"))), _spinner(new CircularSpinner(28, 3)),
      _seasonRow(new HRow(HRow::seasonChips(), 0, {})), _episodesBox(new QWidget),
      _episodesColumn(new QVBoxLayout(_episodesBox))
{
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(48, 84, 48, 48);
    page->setSpacing(28);

    auto* header = new QHBoxLayout;
    QVBoxLayout* column = posterAndTitle(header, _poster, {posterWidth, posterHeight}, _title, textWidth);
    column->addWidget(_facts);

    _main->setGlyph(Icon::playArrow);
    // The arrows between the buttons go through the page's filter, as the double click does.
    addButtons(column, {_main, _favourite}, textWidth);
    _plot->setMaximumWidth(textWidth);
    _cast->setMaximumWidth(textWidth);
    column->addWidget(_plot);
    column->addWidget(_cast);
    column->addStretch(1);
    // The column's pieces stop at the text width; what is left stays on the
    // right instead of spreading between the poster and the text.
    header->addLayout(column, 100);
    header->addStretch(1);
    page->addLayout(header);

    // The lower half: the failure and its retry, the spinner, or the seasons.
    auto* failure = new QHBoxLayout;
    failure->setSpacing(16);
    _message->setWordWrap(true);
    _message->setMaximumWidth(textWidth);
    failure->addWidget(_message, 1);
    failure->addWidget(_retry, 0, Qt::AlignVCenter);
    guardDoubleClick(_retry);
    page->addLayout(failure);
    page->addWidget(_spinner, 0, Qt::AlignLeft);
    page->addWidget(_seasonRow);
    _episodesColumn->setContentsMargins(0, 0, 0, 0);
    _episodesColumn->setSpacing(6);
    _episodesBox->setMaximumWidth(episodesMaxWidth);
    page->addWidget(_episodesBox);
    page->addStretch(1);
    setContent(content);

    connect(_main, &QAbstractButton::clicked, this, [this] { _playChoice(); });
    // The click changes only the store. The button's text and heart follow in _rebuild, which
    // favouritesChanged triggers for series.
    connect(_favourite, &QAbstractButton::clicked, this, [this] { _services.profiles.toggleFavSeries(_libraryName); });
    connect(_retry, &QAbstractButton::clicked, this, [this] { _load(); });
    const auto rebuild = [this] { _rebuild(); };
    connect(&_services.profiles, &ProfileStore::favouritesChanged, this, [rebuild](FavouriteKind kind) {
        if (kind == FavouriteKind::Series)
            rebuild();
    });
    connect(&_services.profiles, &ProfileStore::progressChanged, this, rebuild);
    connect(&_services.profiles, &ProfileStore::libraryPulled, this, rebuild);
    connect(&_services.profiles, &ProfileStore::profileChanged, this, rebuild);

    _title->setText(_name);
    // Until the episodes are in, the keyboard waits on the heart. The page
    // puts it there for the keyboard, so the button wears its ring as the
    // film page's does.
    _favourite->setFocus(Qt::TabFocusReason);
    // With no details yet this leaves the row and the episode list empty. _load then runs up to
    // its first wait, so the page already shows its spinner, and it carries on although the
    // returned task is dropped.
    _rebuildSeasons();
    _load();
}

// A _load still waiting for its answer holds a copy of this flag and learns from it that the page
// is gone.
SeriesDetail::~SeriesDetail()
{
    *_alive = false;
}

// Completes when the page is closed, or at once, with nothing shown, if `context` has no
// navigator.
QCoro::Task<void> SeriesDetail::open(QWidget* context, Services& services, Series series, bool continuar)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    auto* page = new SeriesDetail(services, std::move(series), continuar);
    navigator->push(page);
    co_await navigator->closed(page);
}

// Runs on opening and again on each Reintentar. Clearing the failure first makes _rebuild hide the
// message and the retry button and show the spinner.
QCoro::Task<void> SeriesDetail::_load()
{
    // Copied into the coroutine before the wait, because the page may be destroyed meanwhile and
    // its members can then no longer be read.
    const std::shared_ptr<bool> alive = _alive;
    _failure.reset();
    _loading = true;
    _rebuild();
    std::optional<SeriesInfo> info;
    QString message;
    try {
        info = co_await seriesInfoOf(_services.session.xtream(), _series.seriesId());
    } catch (const XtreamException& e) {
        // The handlers write only to locals, since the page may already be gone here. The text
        // becomes _failure after the check below.
        message = e.message();
    } catch (const std::exception&) {
        message = QStringLiteral("Inténtalo de nuevo en unos minutos.");
    }
    if (!*alive)
        co_return;
    _loading = false;
    if (!info) {
        _failure = message;
        _rebuild();
        // Comes after _rebuild, which makes the retry button visible; _settleFocus ignores a
        // hidden target.
        _settleFocus(_retry);
        co_return;
    }
    // The order matters: _nextUp reads _details, the season comes from its choice, and the chips
    // are marked selected by comparing with _season. Without a choice no season is selected and no
    // episodes are listed.
    _details = std::move(*info);
    _choice = _nextUp();
    _season = _choice ? std::optional<QString>(_choice->place.season) : std::nullopt;
    _rebuildSeasons();
    _rebuild();
    _settleFocus(_main->isVisibleTo(this) ? static_cast<QWidget*>(_main) : _favourite);

    // The wish to continue is used up by the first successful load; a failed one returns earlier
    // and leaves it for the retry. Playback starts by itself only if the choice comes from saved
    // progress, not for a series that was never begun.
    if (std::exchange(_continuar, false) && _choice && _choice->fromProgress)
        _playChoice();
}

// After a load the keyboard goes to what the page now offers first (the main
// button, or Reintentar), unless the user already took it elsewhere; a page
// that is no longer on top leaves the keyboard alone.
void SeriesDetail::_settleFocus(QWidget* target)
{
    if (!onTop() || !isVisible() || !target->isVisibleTo(this))
        return;
    QWidget* focus = QApplication::focusWidget();
    // The heart counts as unchosen because the constructor put the focus there. Focus that is
    // hidden or outside this page is not a choice made here either.
    const bool unchosen = !focus || focus == this || focus == _favourite || focus == backButton() ||
                          !focus->isVisible() || !isAncestorOf(focus);
    if (unchosen)
        target->setFocus(Qt::TabFocusReason);
}

std::optional<NextUpChoice> SeriesDetail::_nextUp() const
{
    return NextUp::choose(_details ? &*_details : nullptr, _services.profiles, _libraryName);
}

QString SeriesDetail::_cover() const
{
    return _details && !_details->cover.isEmpty() ? _details->cover : _series.cover().toString();
}

void SeriesDetail::_play(const QString& season, const QList<Episode>& episodes, int index, bool resume)
{
    // A page covered by another starts nothing, so a late tap or load cannot open a player from
    // underneath. The index check also covers an empty list, which is what a season without an
    // entry yields.
    if (!onTop() || index < 0 || index >= episodes.size())
        return;
    Playback::episodes(this, _services, _series, _details ? _details->cover : QString(), season, episodes, index,
                       resume);
}

void SeriesDetail::_playChoice()
{
    if (!_choice || !_details)
        return;
    // A copy, because selectSeason ends in _rebuild, which assigns _choice anew while its values
    // are still needed below.
    const NextUpChoice choice = *_choice;
    if (_season != choice.place.season)
        selectSeason(choice.place.season);
    _play(choice.place.season, _details->episodes.value(choice.place.season), choice.place.index, choice.resume);
}

// Ignores a season without an entry in the episode map and the one already selected, so tapping
// the current chip does not rebuild its tiles.
void SeriesDetail::selectSeason(const QString& key)
{
    if (!_details || !_details->episodes.contains(key) || _season == key)
        return;
    _season = key;
    // Covers just the chips built so far. One built later compares itself with _season at that
    // moment, so it comes out right without being touched here.
    const QList<FilterChip*> chips = seasonChips();
    for (qsizetype i = 0; i < chips.size(); ++i)
        chips[i]->setSelected(_details->seasons.value(i) == key);
    _rebuildEpisodes();
}

// The row builds its items as it moves, so this can be shorter than the list of seasons. Chips
// come in season order, and callers match them to seasons by position.
QList<FilterChip*> SeriesDetail::seasonChips() const
{
    QList<FilterChip*> chips;
    for (int i = 0; i < _seasonRow->builtCount(); ++i)
        if (auto* chip = qobject_cast<FilterChip*>(_seasonRow->item(i)))
            chips << chip;
    return chips;
}

// The chips and the season's tiles: after a load, not on every profile change.
void SeriesDetail::_rebuildSeasons()
{
    const QStringList seasons = _details ? _details->seasons : QStringList();
    // The builder keeps its own copy of the list, since the row may call it long after this method
    // has returned.
    _seasonRow->setItems(int(seasons.size()), [this, seasons](int index) -> QWidget* {
        auto* chip = new FilterChip(seasonLabel(seasons[index]), _season == seasons[index]);
        // Sends the chip's arrow keys to _arrowKey; the episode tiles get the same filter.
        chip->installEventFilter(this);
        connect(chip, &Hoverable::tapped, this, [this, key = seasons[index]] { selectSeason(key); });
        return chip;
    });
    _rebuildEpisodes();
}

void SeriesDetail::_rebuildEpisodes()
{
    // Noted before the old tiles are hidden, because hiding a focused widget takes the focus from
    // it.
    const bool hadFocus = std::any_of(_tiles.cbegin(), _tiles.cend(), [](const EpisodeTile* t) { return t->hasFocus(); });
    for (EpisodeTile* tile : std::as_const(_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    if (_details && _season) {
        const QList<Episode> episodes = _details->episodes.value(*_season);
        const QString cover = _cover();
        for (int i = 0; i < episodes.size(); ++i) {
            auto* tile = new EpisodeTile(_services.images, episodes[i], cover);
            tile->installEventFilter(this);
            // The tap looks the episode up again by season and index instead of keeping a pointer
            // into a list that a reload replaces.
            connect(tile, &Hoverable::tapped, this, [this, i, season = *_season] {
                if (_details)
                    _play(season, _details->episodes.value(season), i);
            });
            _episodesColumn->addWidget(tile);
            tile->show(); // now, not when the layout gets to it: the arrows may go there at once
            _tiles << tile;
        }
    }
    // Gives the new tiles their resume marks and decides whether their box is visible, before the
    // focus may go to the first of them.
    _rebuild();
    if (hadFocus && !_tiles.isEmpty())
        _tiles.first()->setFocus(Qt::OtherFocusReason);
}

// Can run at any time, before the details arrive as well as after, and creates or deletes no
// widgets. Each text takes the detail's value if there is one and otherwise the listing's, or
// stays empty where the listing has none.
void SeriesDetail::_rebuild()
{
    const ProfileStore& profiles = _services.profiles;
    const SeriesInfo* d = _details ? &*_details : nullptr;
    const bool favourite = profiles.isFavSeries(_libraryName);

    backdrop()->setUrl(d && !d->backdrop.isEmpty() ? d->backdrop : _series.cover().toString());
    _poster->setUrl(_cover());

    _facts->setRating(ratingText(d && !d->rating.isEmpty() ? QStringView(d->rating) : _series.rating()));
    const QString date = d && !d->releaseDate.isEmpty() ? d->releaseDate : _series.releaseDate().toString();
    // Keeps the year of a date that begins with it: "2019-05-12" gives "2019". Anything shorter
    // than four characters is left out.
    _facts->setText(0, date.size() >= 4 ? date.left(4) : QString());
    _facts->setText(1, d ? seasonsText(d->seasons.size()) : QString());
    _facts->setText(2, d && !d->genre.isEmpty() ? d->genre : _series.genre().toString());

    // Chosen again each time because progress or a change of profile can alter it. Without a
    // choice the main button disappears.
    _choice = _nextUp();
    _main->setVisible(_choice.has_value());
    if (_choice) {
        _main->setText(_choice->label);
        _main->updateGeometry();
    }
    _favourite->setText(favourite ? QStringLiteral("En mis series") : QStringLiteral("Mis series"));
    _favourite->setGlyph(favourite ? Icon::favorite : Icon::favoriteBorder,
                         favourite ? Brand::color(Brand::accent) : QColor());
    _favourite->updateGeometry();

    _plot->setText(d && !d->plot.isEmpty() ? d->plot : _series.plot().toString());
    _plot->setVisible(!_plot->text().isEmpty());
    _cast->setText(d && !d->cast.isEmpty() ? QStringLiteral("Reparto: ") + d->cast : QString());
    _cast->setVisible(!_cast->text().isEmpty());

    const bool failed = _failure.has_value();
    // A failure comes first, then the note for a loaded series without seasons. In the remaining
    // cases the text is empty, which hides the label.
    _message->setText(failed ? failurePrefix + *_failure : d && d->seasons.isEmpty() ? noEpisodesText : QString());
    _message->setVisible(!_message->text().isEmpty());
    _retry->setVisible(failed);
    _spinner->setVisible(_loading && !failed);
    _seasonRow->setVisible(!failed && !_loading && d && !d->seasons.isEmpty());
    // isVisibleTo asks whether the row would show along with the page. isVisible would be false
    // while the page itself is not yet on screen, as during construction.
    _episodesBox->setVisible(_seasonRow->isVisibleTo(this));

    if (_season)
        for (EpisodeTile* tile : std::as_const(_tiles))
            tile->setResume(
                profiles.episodeResume(ProfileStore::episodeKey(_libraryName, *_season, tile->episode().rawTitle())));
    // Emitted last, so a listener finds the page fully updated.
    emit rebuilt();
}

QString SeriesDetail::factsText() const
{
    return _facts->text();
}

// Episodes lie in the scrolled part, so a focused tile is brought into view with 40 pixels to
// spare above and below.
void SeriesDetail::_focus(QWidget* target)
{
    if (!target)
        return;
    target->setFocus(Qt::TabFocusReason);
    if (qobject_cast<EpisodeTile*>(target))
        scrollArea()->ensureWidgetVisible(target, 0, 40);
}

// The arrows walk the page: across the buttons and the chips, down into the
// episodes and back up.
bool SeriesDetail::_arrowKey(QWidget* from, int key)
{
    // Returns true when the key is used up, even if the focus stays where it is; false hands it on
    // to DetailPage.
    const QList<FilterChip*> chips = seasonChips();
    FilterChip* selectedChip = nullptr;
    for (FilterChip* chip : chips)
        if (chip->selected())
            selectedChip = chip;
    // Entering the seasons lands on the selected chip, or on the first if none is selected. A
    // hidden or empty row gives no target and is skipped.
    QWidget* seasons = selectedChip ? static_cast<QWidget*>(selectedChip)
                                    : (chips.isEmpty() ? nullptr : static_cast<QWidget*>(chips.first()));
    if (!_seasonRow->isVisible())
        seasons = nullptr;
    QWidget* firstTile = _tiles.isEmpty() ? nullptr : _tiles.first();
    QWidget* firstButton = _main->isVisible() ? static_cast<QWidget*>(_main) : _favourite;

    if (from == _main || from == _favourite || from == _retry) {
        if (key == Qt::Key_Right && from == _main)
            return _focus(_favourite), true;
        if (key == Qt::Key_Left && from == _favourite && _main->isVisible())
            return _focus(_main), true;
        if (key == Qt::Key_Down) {
            // Down goes to the first of these that is available: Reintentar, the seasons, the
            // first episode. From Reintentar there is nothing below, so the key is passed on.
            QWidget* below = from == _retry ? nullptr : (_retry->isVisible() ? _retry : seasons ? seasons : firstTile);
            if (below)
                return _focus(below), true;
        }
        if (key == Qt::Key_Up && from == _retry)
            return _focus(firstButton), true;
        return false;
    }
    if (auto* chip = qobject_cast<FilterChip*>(from); chip && chips.contains(chip)) {
        const qsizetype at = chips.indexOf(chip);
        if (key == Qt::Key_Left && at > 0)
            return _focus(chips[at - 1]), true;
        if (key == Qt::Key_Right) {
            if (at + 1 >= chips.size()) // the row builds what follows as it moves
                _seasonRow->scrollTo(_seasonRow->offset() + _seasonRow->width());
            // Read again because the scroll may have built more chips. If there is still none to
            // the right, the key is consumed and the focus stays on the last chip.
            const QList<FilterChip*> now = seasonChips();
            if (at + 1 < now.size())
                return _focus(now[at + 1]), true;
            return true;
        }
        if (key == Qt::Key_Down && firstTile)
            return _focus(firstTile), true;
        if (key == Qt::Key_Up)
            return _focus(firstButton), true;
        // Left on the first chip is swallowed so that the focus does not leave the row.
        return key == Qt::Key_Left || key == Qt::Key_Right;
    }
    if (auto* tile = qobject_cast<EpisodeTile*>(from)) {
        const qsizetype at = _tiles.indexOf(tile);
        if (key == Qt::Key_Down && at + 1 < _tiles.size())
            return _focus(_tiles[at + 1]), true;
        if (key == Qt::Key_Up) {
            if (at > 0)
                return _focus(_tiles[at - 1]), true;
            // Up from the first episode returns to the seasons, or to the buttons if no season row
            // shows. The chips need their own scroll, since _focus scrolls only for tiles.
            _focus(seasons ? seasons : firstButton);
            if (seasons)
                scrollArea()->ensureWidgetVisible(seasons, 0, 60);
            return true;
        }
        // Down on the last episode is consumed and stays there, while Left and Right are passed
        // on.
        return key == Qt::Key_Down;
    }
    return false;
}

bool SeriesDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only plain arrows steer the page; combined with a modifier they go on to DetailPage,
        // like any other key.
        if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
            _arrowKey(static_cast<QWidget*>(watched), key))
            return true;
    }
    return DetailPage::eventFilter(watched, event);
}
