// What the whole process holds in memory (resident set, VmRSS) over the
// large fake line, in the real shell with the bench's services:
//
//   held_mb           signed in, the home section shown and painted, the loop settled
//   held_player_ready_mb  the same after the player library opened (the user's first touch)
//   posters_mb        after 2,000 posters came through the movies grid
//   posters_after_mb  once the grid is out of view again (another section current)
//   leak_growth_pct   an hour of browsing with ten open/close cycles of the
//                     player page: growth from the end of cycle 2 to the end of cycle 10
//
//   footprint_bench [--only held|posters|leak] [--detail]
//
// --detail adds where the memory lies at each reading (mappings, allocator).
//
// Each phase runs in a process of its own (the program starts itself once
// per phase): what one phase leaves in the allocator must not count for the
// next. Posters and streams come from a fake line in its own process, so its
// drawing of the posters is not ours.
#include "bench_app.h"
#include "bench_support.h"
#include "core/motor.h"
#include "core/platform/memory_tuning.h"
#include "core/platform/player_library.h"
#include "core/play_items.h"
#include "frame/navigator.h"
#include "frame/shell_actions.h"
#include "pages/player/player_screen.h"
#include "sections/movies/movies_screen.h"
#include "sections/search/search_screen.h"
#include "sections/series/series_screen.h"
#include "shell/shell.h"
#include "ui/brand_theme.h"
#include "ui/browser.h"
#include "ui/poster_grid.h"
#include "ui/text_field.h"
#include "ui/video_surface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

double statusMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, length, key) == 0)
            return std::stod(line.substr(length)) / 1024.0;
    return 0;
}

bool detailed = false;

// With --detail: where the resident memory lies (mapped files together and
// the largest mappings), and what the allocator holds without using.
void detail(const char* when)
{
    if (!detailed)
        return;
    std::ifstream in("/proc/self/smaps");
    std::string line, name;
    std::map<std::string, double> byName;
    while (std::getline(in, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
            const size_t at = line.find('/') != std::string::npos ? line.find('/') : line.find('[');
            name = at == std::string::npos ? std::string("[anonymous]") : line.substr(at);
        } else if (line.rfind("Rss:", 0) == 0) {
            byName[name] += std::stod(line.substr(4)) / 1024.0;
        }
    }
    std::vector<std::pair<double, std::string>> top;
    for (const auto& [n, mb] : byName)
        top.emplace_back(mb, n);
    std::sort(top.rbegin(), top.rend());
    std::printf("  -- %s: resident by mapping\n", when);
    double files = 0;
    for (const auto& [mb, n] : top)
        files += n[0] == '/' ? mb : 0;
    std::printf("  %8.1f MB  every mapped file together\n", files);
    for (size_t i = 0; i < std::min<size_t>(top.size(), 12); ++i)
        std::printf("  %8.1f MB  %s\n", top[i].first, top[i].second.c_str());
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    std::printf("  malloc: arena %.1f MB, mmapped %.1f MB, in use %.1f MB, free %.1f MB (top %.1f MB)\n",
                double(m.arena) / 1e6, double(m.hblkhd) / 1e6, double(m.uordblks) / 1e6, double(m.fordblks) / 1e6,
                double(m.keepcost) / 1e6);
#endif
    std::printf("  anonymous %.1f MB, files %.1f MB\n", statusMb("RssAnon:"), statusMb("RssFile:"));
    std::fflush(stdout);
}

double rssMb()
{
    return statusMb("VmRSS:");
}

// Runs the event loop for `ms` (processEvents alone never sleeps).
void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Done> bool waitUntil(Done done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        spinFor(5);
    }
    return true;
}

// What a loop left alone for a moment would have done: images in, pages
// that closed deleted, layouts and paints run.
void settle(bench::App& app)
{
    waitUntil([&] { return app.images.idle(); }, 60'000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    spinFor(500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    spinFor(250);
}

// The signed-in window: the shell under the page stack, as the entry builds it.
struct Window {
    explicit Window(bench::App& app) : shell(new Shell(app.services)), pages(shell)
    {
        pages.resize(1360, 820);
        pages.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pages.repaint();
    }
    void go(SectionId id)
    {
        shell->go(id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pages.repaint();
    }
    template <class T> T* section(SectionId id) const { return qobject_cast<T*>(shell->section(int(id))); }

    Shell* shell;
    Navigator pages;
};

// Moves a grid a viewport at a time from `from`, `steps` times, each screen's
// posters in before the next; the number of pictures decoded meanwhile.
int scrollGrid(bench::App& app, PosterGrid* grid, int from, int steps)
{
    QScrollBar* bar = grid->verticalScrollBar();
    const int decodes0 = app.images.stats().decodes;
    bar->setValue(from);
    for (int i = 0; i < steps && bar->value() < bar->maximum(); ++i) {
        bar->setValue(bar->value() + grid->viewport()->height());
        QCoreApplication::processEvents();
        waitUntil([&] { return grid->pendingImages() == 0 && app.images.idle(); }, 20'000);
    }
    return app.images.stats().decodes - decodes0;
}

// The options the parent hands each phase: where the large line's cache
// lies and the fake line serving its posters and streams.
QString cacheDir, lineBase;

// Signed in as the entry leaves it: the large line's cache, written by the
// parent (generating it here would leave the generator's memory in the
// figures), loaded through the real catalogue.
struct SignedIn {
    bench::App app;
    bool ready = false;

    SignedIn()
    {
        const QString dir = app.home.filePath(QStringLiteral("cache/") + app.session.cacheId());
        QDir().mkpath(dir);
        for (const QString& name : QDir(cacheDir).entryList(QDir::Files))
            QFile::copy(cacheDir + u'/' + name, dir + u'/' + name);
        ready = bench::loadCatalog(app);
        if (ready)
            bench::fillLibrary(app);
    }
};

int held()
{
    const double started = rssMb();
    SignedIn s;
    if (!s.ready)
        return 1;
    const double loaded = rssMb();
    Window window(s.app);
    settle(s.app);
    std::printf("  resident: %.1f MB with the application object, %.1f MB with the catalogue loaded\n", started,
                loaded);
    std::printf("  images in memory: %d (%.1f MiB)\n", s.app.images.memoryCount(),
                double(s.app.images.memoryBytes()) / (1 << 20));
    detail("held");
    std::printf("held_mb=%.1f\n", rssMb());
    // The same once the user's first touch has opened the player library.
    Player::prepare();
    for (int i = 0; i < 500 && !PlayerLibrary::attempted(); ++i)
        QThread::msleep(10);
    QThread::msleep(300); // the first instance is made after the library opens
    settle(s.app);
    std::printf("held_player_ready_mb=%.1f\n", rssMb());
    return 0;
}

int posters()
{
    SignedIn s;
    if (!s.ready)
        return 1;
    Window window(s.app);
    settle(s.app);
    window.go(SectionId::Movies);
    settle(s.app);
    auto* movies = window.section<MoviesScreen>(SectionId::Movies);
    if (!movies)
        return std::fprintf(stderr, "the movies section did not show\n"), 1;
    PosterGrid* grid = movies->browser()->grid();
    const int decodes0 = s.app.images.stats().decodes;
    int value = 0;
    while (s.app.images.stats().decodes - decodes0 < 2000) {
        const int before = grid->verticalScrollBar()->value();
        scrollGrid(s.app, grid, value, 1);
        value = grid->verticalScrollBar()->value();
        if (value == before)
            break;
    }
    settle(s.app);
    const ImageCache::Stats stats = s.app.images.stats();
    std::printf("  %d posters decoded through a %d-column grid, %d pictures (%.1f MiB) in memory, peak RSS %.1f MB\n",
                stats.decodes - decodes0, grid->columns(), s.app.images.memoryCount(),
                double(s.app.images.memoryBytes()) / (1 << 20), statusMb("VmHWM:"));
    detail("posters");
    std::printf("posters_mb=%.1f\n", rssMb());

    // Another section takes the grid's place; the cache rests once nothing
    // has been fetched for a while.
    window.go(SectionId::Search);
    settle(s.app);
    spinFor(ImageCache::Limits{}.restMs + 1000);
    settle(s.app);
    std::printf("  images in memory once the grid left: %d (%.1f MiB)\n", s.app.images.memoryCount(),
                double(s.app.images.memoryBytes()) / (1 << 20));
    detail("posters left");
    std::printf("posters_after_mb=%.1f\n", rssMb());
    return 0;
}

// Six minutes of a viewer: every section visited, both grids scrolled, a
// search typed letter by letter. The same places each time, so that what the
// image cache fills on the first visits does not pass for growth.
void browse(Window& window, bench::App& app)
{
    static const SectionId order[] = {SectionId::Movies, SectionId::Series, SectionId::Live,
                                      SectionId::Search, SectionId::Events, SectionId::Home};
    for (const SectionId id : order) {
        window.go(id);
        QCoreApplication::processEvents();
        if (id == SectionId::Movies)
            if (auto* movies = window.section<MoviesScreen>(id))
                scrollGrid(app, movies->browser()->grid(), 0, 12);
        if (id == SectionId::Series)
            if (auto* series = window.section<SeriesScreen>(id))
                scrollGrid(app, series->browser()->grid(), 0, 12);
        if (id == SectionId::Search)
            if (auto* search = window.section<SearchScreen>(id)) {
                search->field()->lineEdit()->clear();
                for (const QChar c : QStringLiteral("la casa"))
                    search->field()->lineEdit()->insert(QString(c));
                app.clock.advance(SearchScreen::pauseMs + 50);
                QCoreApplication::processEvents();
                waitUntil([&] { return app.images.idle(); }, 20'000);
                search->field()->lineEdit()->clear();
                app.clock.advance(SearchScreen::pauseMs + 50);
            }
        settle(app);
        app.clock.advance(60'000);
        QCoreApplication::processEvents();
    }
}

// The player page over the shell on a live channel until its first frame, then closed.
bool playOnce(Window& window, bench::App& app, const QString& url)
{
    PlayItem item;
    item.url = url;
    item.live = true;
    item.title = QStringLiteral("Canal");
    auto* page = new PlayerScreen(app.services, {item}, 0, {}, PlayerConfig::full(true).silent());
    window.pages.push(page, 0);
    quint64 frames = 0;
    if (auto* sw = qobject_cast<SoftwareVideoSurface*>(page->videoSurface()))
        QObject::connect(sw, &SoftwareVideoSurface::frameDrawn, [&frames] { ++frames; });
    else if (auto* gl = qobject_cast<VideoSurface*>(page->videoSurface()))
        QObject::connect(gl, &VideoSurface::frameDrawn, [&frames] { ++frames; });
    const bool played = waitUntil([&] { return page->started() && frames > 0; }, 60'000);
    window.pages.pop(page, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Players go once mpv is idle, and their mpv on a thread of its own.
    waitUntil([] { return Player::instances() == 0 && Player::terminating() == 0; }, 20'000);
    return played;
}

int leak()
{
    SignedIn s;
    if (!s.ready)
        return 1;
    Window window(s.app);
    settle(s.app);
    const QString url = lineBase + QStringLiteral("/live/demo/demo1234/1001.ts");
    std::vector<double> rss;
    for (int cycle = 1; cycle <= 10; ++cycle) {
        browse(window, s.app);
        const bool played = playOnce(window, s.app, url);
        // Every reading with the image cache at rest, as a viewer would find
        // the app after the film: its timer otherwise splits the readings in two.
        spinFor(ImageCache::Limits{}.restMs + 500);
        settle(s.app);
        rss.push_back(rssMb());
        if (cycle == 2 || cycle == 10)
            detail(cycle == 2 ? "cycle 2" : "cycle 10");
        std::printf("  cycle %2d: %s, %.1f MB, %d pictures (%.1f MiB), %d players\n", cycle,
                    played ? "played" : "NO FRAME", rss.back(), s.app.images.memoryCount(),
                    double(s.app.images.memoryBytes()) / (1 << 20), Player::instances());
        std::fflush(stdout);
    }
    std::printf("leak_growth_pct=%.2f\n", (rss[9] - rss[1]) / rss[1] * 100.0);
    return 0;
}

int phase(const char* name, int argc, char** argv)
{
    // As the entry does, before any thread starts.
    memory::tuneAllocator();
    for (int i = 1; i < argc; ++i) {
        detailed = detailed || std::strcmp(argv[i], "--detail") == 0;
        if (i + 1 < argc && std::strcmp(argv[i], "--cache") == 0)
            cacheDir = QString::fromLocal8Bit(argv[i + 1]);
        if (i + 1 < argc && std::strcmp(argv[i], "--line") == 0)
            lineBase = QString::fromLocal8Bit(argv[i + 1]);
    }
    bench::benchSetUp(argc, argv, 1);
    QApplication qapp(argc, argv);
    applyBrandTheme(qapp);
    if (std::strcmp(name, "held") == 0)
        return held();
    if (std::strcmp(name, "posters") == 0)
        return posters();
    if (std::strcmp(name, "leak") == 0)
        return leak();
    return std::fprintf(stderr, "unknown phase %s\n", name), 2;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--phase") == 0)
            return phase(argv[i + 1], argc, argv);

    // The parent only prepares: its own memory is never read.
    bench::benchSetUp(argc, argv, 1);
    QCoreApplication qapp(argc, argv);
    bench::FakeLineProcess line;
    QTemporaryDir cache;
    if (!writeLargeLine(cache.path(), line.base().toStdString()))
        return std::fprintf(stderr, "cannot write the large line\n"), 1;
    std::printf("footprint_bench: fake line in %s\n", line.where());
    char path[4096] = {};
    if (readlink("/proc/self/exe", path, sizeof path - 1) <= 0)
        return std::fprintf(stderr, "cannot find this program\n"), 1;
    const std::string self = path;
    int failed = 0;
    const char* only = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    for (const char* name : {"held", "posters", "leak"}) {
        if (only && std::strcmp(only, name) != 0)
            continue;
        std::fflush(stdout);
        std::string command = "'" + self + "' --phase " + std::string(name) + " --cache '" +
                              cache.path().toStdString() + "' --line '" + line.base().toStdString() + "'";
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--detail") == 0)
                command += " --detail";
        FILE* child = popen(command.c_str(), "r");
        if (!child)
            return std::fprintf(stderr, "cannot start the %s phase\n", name), 1;
        char text[512];
        while (std::fgets(text, sizeof text, child))
            std::fputs(text, stdout);
        if (pclose(child) != 0) {
            std::fprintf(stderr, "the %s phase failed\n", name);
            failed = 1;
        }
    }
    return failed;
}
