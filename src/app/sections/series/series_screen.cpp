/*
 * Supplies a catalogue browser with series: the column's entries, the cards of the list picked and
 * the words for an empty one. _rebuild reads the profile and the catalogue, keeps the matched
 * lists and the favourite names, then sets new entries and asks for a redraw. When the browser
 * wants items, _items runs the list from _source through filterSort and gives back a count and a
 * maker of cards. Hearts come from the names the last _rebuild kept, not from the profile itself.
 */
#include "sections/series/series_screen.h"

#include "core/catalog.h"
#include "core/profiles.h"
#include "frame/services.h"
#include "pages/series/series_detail.h"

#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

SeriesScreen::SeriesScreen(Services& services, QWidget* parent)
    : Section(parent), _services(services),
      _browser(new CatalogBrowser(
          services.images, QStringLiteral("Series"), [this](const QString& category) { return emptyText(category); },
          [this](const QString& category, const QString& search, BrowserSort sort) {
              return _items(category, search, sort);
          }))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The browser was made without a parent; adding it to the layout makes this widget its parent
    // and owner.
    layout->addWidget(_browser);

    // Episodes report progress every few seconds while this section sits
    // under the player; the redraw waits until it shows again.
    followTitles(_services, FavouriteKind::Series);
    _rebuild();
}

SeriesScreen::~SeriesScreen() = default;

QString SeriesScreen::emptyText(const QString& category) const
{
    // Every list of the section comes from it: not "none yet" but "not read".
    if (_services.catalog.unreadable(CatalogList::Series))
        return QStringLiteral("No se pudieron cargar las series.");
    if (category == CatalogBrowser::allId)
        return QStringLiteral("Esta línea todavía no tiene series.");
    if (category == recentlyWatchedId)
        return QStringLiteral("Aquí aparecerán las series que empieces a ver.");
    if (category == favouritesId)
        return QStringLiteral("Aquí aparecerán las series que guardes con el corazón");
    if (category == newEpisodesId)
        return QStringLiteral("Todavía no hay series con capítulos nuevos.");
    return QStringLiteral("Esta categoría no tiene series.");
}

void SeriesScreen::_rebuild()
{
    const Catalog& catalog = _services.catalog;
    const ProfileStore& profiles = _services.profiles;

    const QStringList favouriteNames = profiles.favSeriesNames();
    _favouriteNames = QSet<QString>(favouriteNames.begin(), favouriteNames.end());
    // Looked up once here, because _source hands these lists out again for each search and sort.
    _recentlyWatched = catalog.seriesNamed(profiles.recentSeriesNames());
    _favourites = catalog.seriesNamed(favouriteNames);

    // The browser gets the entries in this order: everything, the profile's two lists, the series
    // with new episodes, then the catalogue's own categories.
    std::vector<CategoryEntry> entries;
    entries.push_back({CatalogBrowser::allId, QStringLiteral("Todas las series"), int(catalog.series().size())});
    entries.push_back({recentlyWatchedId, QStringLiteral("Vistas recientemente"), int(_recentlyWatched.size())});
    entries.push_back({favouritesId, QStringLiteral("Mis series"), int(_favourites.size())});
    entries.push_back({newEpisodesId, QStringLiteral("Con capítulos nuevos"), int(catalog.recentSeries().size())});
    for (const Category& c : catalog.seriesCategories())
        entries.push_back({c.categoryId, c.categoryName, int(catalog.seriesIn(c.categoryId).size())});
    _browser->setEntries(std::move(entries));
    // Comes last, when lists, names and entries are all renewed, so cards made for it show nothing
    // from before.
    _browser->redraw();
}

Items<Series> SeriesScreen::_source(const QString& category) const
{
    const Catalog& catalog = _services.catalog;
    if (category == CatalogBrowser::allId)
        return catalog.series();
    if (category == recentlyWatchedId)
        return _recentlyWatched;
    if (category == favouritesId)
        return _favourites;
    if (category == newEpisodesId)
        return catalog.recentSeries();
    return catalog.seriesIn(category);
}

BrowserItems SeriesScreen::_items(const QString& category, const QString& search, BrowserSort sort)
{
    // The two functions give the sort its keys, the last change and the rating. The memo outlives
    // the call, so a longer search can start from the one before.
    const Items<Series> picked = filterSort(
        _source(category), search, sort, [](const Series& s) { return s.lastModified(); },
        [](const Series& s) { return s.rating(); }, &_filterMemo);
    BrowserItems items;
    items.count = int(picked.size());
    // The list is captured by value, so the browser can ask for cards after this call has
    // returned.
    items.at = [this, picked](int index) { return _card(picked[index]); };
    return items;
}

BrowserItem SeriesScreen::_card(const Series& series)
{
    BrowserItem item;
    item.title = series.name().toString();
    item.imageUrl = series.cover().toString();
    item.rating = series.rating().toString();
    item.favourite = _favouriteNames.contains(series.rawName().toString()); // as the library knows it
    // The tap handler keeps its own copy of the series, since the reference is only good during
    // this call.
    item.onTap = [this, series] { SeriesDetail::open(this, _services, series); };
    return item;
}
