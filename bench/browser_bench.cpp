// The movies, series and search sections over the large fake line (120,000
// films, 25,000 series, 30,000 channels), the way a user meets them, each
// figure the UI thread's processor time:
// - a keystroke in the movies and the series grid filter: the cards' source
//   for the new text, the header, the grid relaid and the screen painted;
// - switching the sort order of "Todas las películas", painted;
// - a search-screen query once the pause has passed: the catalogue's search
//   alone, and up to the first paint of the three sections of hits;
// - scrolling the 120,000-poster grid at 60 Hz while the posters arrive from
//   a fake line in a process of its own: each frame's work.
//
//   browser_bench [--rounds N]
//
// Prints key=value figures: filter_keystroke_p90_ms, sort_switch_ms,
// search_p90_ms, search_first_paint_ms, grid_frame_p90_ms, and a few more
// that tell where the time goes.
#include "bench_app.h"
#include "bench_support.h"
#include "sections/movies/movies_screen.h"
#include "sections/search/search_screen.h"
#include "sections/series/series_screen.h"
#include "ui/brand_theme.h"
#include "ui/browser.h"
#include "ui/poster_grid.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QScrollBar>

#include <cstdio>
#include <vector>

using bench::quantile;
using bench::threadMs;

namespace {

// What the window does after a change: the layouts, then a paint of the
// parts that changed (the platform's backing store, as on screen).
void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    // What the running loop deletes between events (outside exec() it must be asked).
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QStringList words = {QStringLiteral("la noche"), QStringLiteral("el secreto del rio"),
                           QStringLiteral("capitan nube"), QStringLiteral("dragon"), QStringLiteral("zzzz")};

// Each word typed letter by letter, then erased, in the browser's field.
std::vector<double> typeAndErase(CatalogBrowser* browser, int rounds)
{
    std::vector<double> ms;
    const auto keystroke = [&](const QString& text) {
        const double cpu0 = threadMs();
        browser->searchField()->setText(text);
        settle();
        ms.push_back(threadMs() - cpu0);
    };
    for (int r = 0; r < rounds; ++r)
        for (const QString& word : words) {
            for (qsizetype n = 1; n <= word.size(); ++n)
                keystroke(word.left(n));
            for (qsizetype n = word.size() - 1; n >= 0; --n)
                keystroke(word.left(n));
        }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::benchSetUp(argc, argv, 3);
    QApplication qapp(argc, argv);
    applyBrandTheme(qapp);

    bench::FakeLineProcess posters;
    bench::App app;
    if (!bench::loadLargeLine(app, posters.base().toStdString()))
        return 1;
    std::printf("large line: %lld films, %lld series, %lld channels; posters from a fake line in %s\n",
                qlonglong(app.catalog.movies().size()), qlonglong(app.catalog.series().size()),
                qlonglong(app.catalog.live().size()), posters.where());

    // 1. The grid filters, typed and erased.
    MoviesScreen movies(app.services);
    movies.resize(1360, 820);
    movies.show();
    settle();
    std::vector<double> keystrokes = typeAndErase(movies.browser(), rounds);
    const std::vector<double> movieKeys = keystrokes;
    {
        SeriesScreen series(app.services);
        series.resize(1360, 820);
        series.show();
        settle();
        const std::vector<double> seriesKeys = typeAndErase(series.browser(), rounds);
        keystrokes.insert(keystrokes.end(), seriesKeys.begin(), seriesKeys.end());
        std::printf("series_keystroke_p90_ms=%.2f\n", quantile(seriesKeys, 0.9));
    }
    std::printf("movies_keystroke_p90_ms=%.2f\n", quantile(movieKeys, 0.9));
    std::printf("filter_keystroke_p90_ms=%.2f\n", quantile(keystrokes, 0.9));

    // 2. The sort orders of "Todas las películas", each switch painted.
    {
        std::vector<double> switches;
        for (int r = 0; r < rounds; ++r)
            for (const BrowserSort sort :
                 {BrowserSort::az, BrowserSort::recent, BrowserSort::rating, BrowserSort::server}) {
                const double cpu0 = threadMs();
                movies.browser()->setSort(sort);
                settle();
                const double used = threadMs() - cpu0;
                switches.push_back(used);
                std::printf("  sort %-20s %6.2f ms\n", qPrintable(sortLabel(sort)), used);
            }
        std::printf("sort_switch_ms=%.2f\n", quantile(switches, 1.0));
    }

    // 3. The search screen: the catalogue's search, then up to the first paint.
    {
        SearchScreen search(app.services);
        search.resize(1360, 820);
        search.show();
        settle();
        std::vector<double> searches, firstPaints;
        for (int r = 0; r < rounds; ++r)
            for (const QString& word : words)
                for (qsizetype n = 2; n <= word.size(); ++n) {
                    const QString text = word.left(n);
                    double cpu0 = threadMs();
                    const SearchResults hits = app.catalog.search(text);
                    searches.push_back(threadMs() - cpu0);
                    search.field()->setText(text);
                    cpu0 = threadMs();
                    // The pause ends: the search, the hits laid out and painted
                    // once; what they ask for (posters, logos) comes after.
                    app.clock.advance(SearchScreen::pauseMs);
                    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    search.repaint();
                    firstPaints.push_back(threadMs() - cpu0);
                    settle();
                    (void)hits;
                }
        std::printf("search_p50_ms=%.2f\nsearch_p90_ms=%.2f\n", quantile(searches, 0.5), quantile(searches, 0.9));
        std::printf("search_first_paint_p50_ms=%.2f\nsearch_first_paint_ms=%.2f\n", quantile(firstPaints, 0.5),
                    quantile(firstPaints, 0.9));
    }

    // 4. "Todas las películas" scrolled at 60 Hz, 120 px a frame and in
    //    flings of 1,500 px, with the posters arriving meanwhile.
    {
        movies.browser()->setSort(BrowserSort::server);
        movies.browser()->searchField()->setText(QString());
        QApplication::processEvents();
        PosterGrid* grid = movies.browser()->grid();
        QScrollBar* bar = grid->verticalScrollBar();
        std::vector<double> frames, turns;
        const int count = 300;
        for (const int step : {120, 1500}) {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < count; ++i) {
                const double cpu0 = threadMs();
                bar->setValue(std::min(bar->maximum(), 40'000 + i * step));
                QCoreApplication::processEvents();
                frames.push_back(threadMs() - cpu0);
                bench::idleUntil(clock, qint64(i + 1) * 16'666'667, [&](double used) { turns.push_back(used); });
            }
        }
        const ImageCache::Stats s = app.images.stats();
        std::printf("grid_frame_p50_ms=%.2f\ngrid_frame_p90_ms=%.2f\n", quantile(frames, 0.5), quantile(frames, 0.9));
        std::printf("grid_loop_turn_p90_ms=%.2f\n", quantile(turns, 0.9));
        std::printf("  %d posters downloaded, %d decoded while scrolling\n", s.downloads, s.decodes);
    }
    app.http.clearConnectionCache();
    return 0;
}
