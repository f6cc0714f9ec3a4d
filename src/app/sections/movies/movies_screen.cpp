/*
 * Feeds the movies grid from the catalogue and the profile. _rebuild takes a snapshot of the
 * profile's resumes and favourites, looks their names up in the catalogue and hands the browser
 * its column of entries with counts. The browser calls back for content: _items takes a category's
 * list from _source, filters and sorts it, and returns a count with a function that makes one card
 * by index. Cards read hearts and progress from the snapshot alone, so a change in the profile
 * shows only after another _rebuild.
 */
#include "sections/movies/movies_screen.h"

#include "core/catalog.h"
#include "core/profiles.h"
#include "frame/services.h"
#include "pages/movie/movie_detail.h"

#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

MoviesScreen::MoviesScreen(Services& services, QWidget* parent)
    : Section(parent), _services(services),
      _browser(new CatalogBrowser(
          services.images, QStringLiteral("Películas"), [this](const QString& category) { return emptyText(category); },
          [this](const QString& category, const QString& search, BrowserSort sort) {
              // The browser is the last member declared, so the lists and the filter memo that
              // these callbacks reach through this already exist when it is built.
              return _items(category, search, sort);
          }))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_browser);

    // The player reports progress every few seconds while this section sits
    // under it; a sorted pass over a large line waits until it shows again.
    followTitles(_services, FavouriteKind::Movies);
    _rebuild();
}

MoviesScreen::~MoviesScreen() = default;

QString MoviesScreen::emptyText(const QString& category) const
{
    // Every list of the section comes from it: not "none yet" but "not read".
    if (_services.catalog.unreadable(CatalogList::Movies))
        return QStringLiteral("No se pudieron cargar las películas.");
    if (category == CatalogBrowser::allId)
        return QStringLiteral("Esta línea todavía no tiene películas.");
    if (category == resumeId)
        return QStringLiteral("Aquí aparecerán las películas que empieces a ver.");
    if (category == favouritesId)
        return QStringLiteral("Aquí aparecerán las películas que guardes con el corazón");
    if (category == recentId)
        return QStringLiteral("Todavía no hay películas recién agregadas.");
    return QStringLiteral("Esta categoría no tiene películas.");
}

void MoviesScreen::_rebuild()
{
    const Catalog& catalog = _services.catalog;
    const ProfileStore& profiles = _services.profiles;

    const QList<ResumeEntry> resumes = profiles.movieResumes();
    QStringList resumeNames;
    // Emptied first, since insert alone would keep the progress of films that have left the resume
    // list.
    _watched.clear();
    for (const ResumeEntry& entry : resumes) {
        resumeNames << entry.name;
        _watched.insert(entry.name, entry.pro);
    }
    const QStringList favouriteNames = profiles.favMovieNames();
    _favouriteNames = QSet<QString>(favouriteNames.begin(), favouriteNames.end());
    _resumes = catalog.moviesNamed(resumeNames);
    _favourites = catalog.moviesNamed(favouriteNames);

    std::vector<CategoryEntry> entries;
    // Counted from the same lists _source returns, so the number beside an entry agrees with its
    // grid before any search.
    entries.push_back({CatalogBrowser::allId, QStringLiteral("Todas las películas"), int(catalog.movies().size())});
    entries.push_back({resumeId, QStringLiteral("Seguir viendo"), int(_resumes.size())});
    entries.push_back({favouritesId, QStringLiteral("Mis películas"), int(_favourites.size())});
    entries.push_back({recentId, QStringLiteral("Recién agregadas"), int(catalog.recentMovies().size())});
    for (const Category& c : catalog.movieCategories())
        entries.push_back({c.categoryId, c.categoryName, int(catalog.moviesIn(c.categoryId).size())});
    _browser->setEntries(std::move(entries));
    _browser->redraw();
}

Items<Movie> MoviesScreen::_source(const QString& category) const
{
    const Catalog& catalog = _services.catalog;
    if (category == CatalogBrowser::allId)
        return catalog.movies();
    if (category == resumeId)
        return _resumes;
    if (category == favouritesId)
        return _favourites;
    if (category == recentId)
        return catalog.recentMovies();
    // Any id that is not a special one is taken as a catalogue category's.
    return catalog.moviesIn(category);
}

BrowserItems MoviesScreen::_items(const QString& category, const QString& search, BrowserSort sort)
{
    const Items<Movie> picked = filterSort(
        _source(category), search, sort, [](const Movie& m) { return m.added(); },
        [](const Movie& m) { return m.rating(); }, &_filterMemo);
    BrowserItems items;
    items.count = int(picked.size());
    // The function holds its own copy of the picked list, so its indexes stay right even after
    // _rebuild replaces _resumes or _favourites.
    items.at = [this, picked](int index) { return _card(picked[index]); };
    return items;
}

BrowserItem MoviesScreen::_card(const Movie& movie)
{
    BrowserItem item;
    item.title = movie.name().toString();
    item.imageUrl = movie.streamIcon().toString();
    item.rating = movie.rating().toString();
    // The library knows the film by its name as sent.
    const QString libraryName = movie.rawName().toString();
    // The percentage becomes a fraction: 45 gives 0.45. The divisor is a double because 45 / 100
    // in integers would be 0. A film with no entry leaves progress at its default.
    if (const auto it = _watched.constFind(libraryName); it != _watched.cend())
        item.progress = it.value() / 100.0;
    item.favourite = _favouriteNames.contains(libraryName);
    // Captured by value: a tap comes after this call has returned, when the reference may no
    // longer be good.
    item.onTap = [this, movie] { MovieDetail::open(this, _services, movie); };
    return item;
}
