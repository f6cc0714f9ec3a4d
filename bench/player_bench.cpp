// How quickly playback starts and zaps, and what one playing player costs,
// against an in-process fake line on loopback. Prints its figures.
//
//   player_bench [--runs N] [--seen-runs N] [--cpu-seconds S] [--first-only]
//
// zap_seen_ms and open_seen_ms are what a viewer sees (medians of
// --seen-runs, 20): from the key press in the full player to the new
// channel's first frame on screen, and from a double click in the live
// section's list to the page's first frame.
//
// Under a display (DISPLAY set) the picture goes through the OpenGL surface,
// otherwise through the software one.
#include "core/catalog.h"
#include "core/clock.h"
#include "core/fallas.h"
#include "core/http.h"
#include "core/motor.h"
#include "core/platform/prefs.h"
#include "core/platform/secret_store.h"
#include "core/platform/url_opener.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "pages/player/player_screen.h"
#include "ui/brand_theme.h"
#include "ui/channel_down.h"
#include "ui/video_surface.h"

#include "sections/live/live_screen.h"
#include "ui/channel_list.h"

#include "app_services.h"
#include "bench_support.h"
#include "fakeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Applies to each wait, not to a whole run: a single measurement that waits several times can take
// this long at each of them.
constexpr qint64 kTimeoutMs = 20'000;

// Spins the event loop until `done` or the time-out; false on time-out.
template <class Done> bool spinUntil(Done done, qint64 timeoutMs = kTimeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that holds on entry returns true without
    // handling an event, and one met during a late pass still counts. A condition that is
    // constantly false turns the call into a fixed pause with the event loop running, which is how
    // the settling and playing times below are made.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // The 5 ms cap ends a pass even when more events are queued, so a busy loop cannot keep
        // the condition and the time-out from being looked at.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The url is taken by value because the coroutine's frame must keep it across the co_await. The
// player and done are plain pointers, so both have to stay valid until the task has finished;
// Rig::open waits on the flag for that reason.
QCoro::Task<void> openTask(Player* player, QString url, double start, bool* done)
{
    co_await player->open(url, start);
    *done = true;
}

// User and system time of the whole process, over all its threads, so the in-process fake line is
// counted too. With 3.50 s of user and 1.25 s of system time it gives 4.75; only the difference
// between two calls means anything to the bench.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One sample in milliseconds per run that succeeded. Callers leave out runs that timed out, so the
// printed n can be smaller than the number of runs, and an empty list means that none succeeded.
struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    void print(const char* what) const
    {
        if (values.empty()) {
            std::printf("%-52s no result (timed out)\n", what);
            return;
        }
        // Sorting a copy leaves the samples in run order. The median is the element at size / 2:
        // the third of five, and for an even count the upper of the middle two, so the third of
        // four, with no averaging.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        std::printf("%-52s median %5.0f ms   min %5.0f   max %5.0f   (n=%zu)\n", what, v[v.size() / 2], v.front(),
                    v.back(), v.size());
    }
    // "<key>_median_ms=… <key>_p90_ms=…" (nearest rank), or "<key>_median_ms=timeout".
    void printKeys(const char* key) const
    {
        if (values.empty()) {
            std::printf("%s_median_ms=timeout\n", key);
            return;
        }
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        // Nearest rank turned into an index: 10 samples give ceil(9) - 1 = 8, the ninth value,
        // while 5 samples give ceil(4.5) - 1 = 4, the largest. With few runs the p90 is therefore
        // simply the maximum.
        const size_t p90 = std::min(v.size() - 1, size_t(std::ceil(0.9 * double(v.size()))) - 1);
        std::printf("%s_median_ms=%.0f %s_p90_ms=%.0f\n", key, v[v.size() / 2], key, v[p90]);
    }
};

// A player and its surface, as the program pairs them.
struct Rig {
    Rig(bool opengl)
    {
        player = std::make_unique<Player>(PlayerConfig::full(true).silent());
        // The signal is connected through the concrete type before the pointer goes into the
        // QWidget member, since frameDrawn is not part of QWidget. Both branches feed the same
        // counter, so open() need not know which surface it has.
        if (opengl) {
            auto* gl = new VideoSurface(player.get());
            QObject::connect(gl, &VideoSurface::frameDrawn, [this] { ++frames; });
            surface.reset(gl);
        } else {
            auto* sw = new SoftwareVideoSurface(player.get());
            QObject::connect(sw, &SoftwareVideoSurface::frameDrawn, [this] { ++frames; });
            surface.reset(sw);
        }
        surface->resize(640, 360);
        surface->show();
        // A position of zero or below marks the switch to the new item, and only the first
        // positive one after it is kept. In a zap that reports 12.4, 12.5, 0, 0.04, the first two
        // belong to the old channel and are passed over, and 0.04 is taken.
        QObject::connect(player.get(), &Player::positionChanged, [this](double p) {
            if (p <= 0)
                ended = true;
            else if (ended && !firstPositive)
                firstPositive = p;
        });
    }
    ~Rig()
    {
        // The surface was built on the raw player pointer, so it goes first; the other order would
        // leave it holding a dead player.
        surface.reset();
        player.reset();
    }

    // Opens and waits for the new item's first positive position and first
    // frame drawn after it; -1 where that does not come.
    std::pair<double, double> open(const QString& url, double start, bool zap)
    {
        firstPositive = 0;
        // A new player has no earlier item, so its first positive position counts at once. On a
        // zap the old channel may still report positions, so the handler must first see one at
        // zero or below.
        ended = !zap;
        QElapsedTimer t;
        t.start();
        bool requested = false;
        auto task = openTask(player.get(), url, start, &requested);
        const bool started = spinUntil([&] { return ended && firstPositive > 0; });
        const double toPosition = started ? double(t.nsecsElapsed()) / 1e6 : -1;
        // The count is taken once the position has arrived, so frames of the old channel drawn
        // during the switch cannot pass for the new one. The frame time still runs from the same
        // start as the position time, and is therefore never the smaller of the two.
        const quint64 framesThen = frames;
        const bool drawn = started && spinUntil([&] { return frames > framesThen; }, 2000);
        const double toFrame = drawn ? double(t.nsecsElapsed()) / 1e6 : -1;
        // The coroutine writes to the local flag through a pointer, so the wait keeps this stack
        // frame in place while the request completes.
        spinUntil([&] { return requested; });
        return {toPosition, toFrame};
    }

    std::unique_ptr<Player> player;
    std::unique_ptr<QWidget> surface;
    quint64 frames = 0;
    double firstPositive = 0;
    bool ended = false;
};

// Every read yields a default SecretRead and every write reports failure, so the session in
// PageRig works without the desktop's keyring.
class NoSecrets final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString) override { co_return SecretRead{}; }
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

// The services a player page reaches, with nobody signed in: its items carry
// finished URLs, so it needs none of them to play.
struct PageRig {
    PageRig()
        : prefs(dir.filePath(QStringLiteral("prefs.ini"))), config(http, prefs, QString(), QString(), Clock::system()),
          session(&config, http, prefs, secrets),
          catalog(session, Clock::system(), dir.filePath(QStringLiteral("catalog"))),
          profiles(session, http, prefs, QString(), Clock::system()),
          fallas(http, QString(), Clock::system(), QString(), QString()),
          services{config, session, catalog, profiles, http, prefs, Clock::system(), urls, fallas, Settings::builtIn(),
                   {}},
          navigator(new QWidget)
    {
        navigator.resize(640, 400);
        navigator.show();
    }

    // Closes every page, and frees them now: without a running event loop
    // nothing else would, and a page left alive keeps playing (or reconnecting).
    void popAll()
    {
        navigator.popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page returned is usable until popAll(), which deletes it; callers read what they need
    // from it before that.
    PlayerScreen* push(QList<PlayItem> items)
    {
        // The live flag must be read before the list is moved into the page. The first item
        // decides the configuration for the whole list, so a list should not mix live channels and
        // films.
        const PlayerConfig config = PlayerConfig::full(items.first().live).silent();
        auto* page = new PlayerScreen(services, std::move(items), 0, {}, config);
        navigator.push(page, 0);
        return page;
    }

    // Members are built in this order whatever the initialiser list says: the directory must
    // precede prefs and the catalogue, which take paths in it, and services must follow the
    // objects it is made from. Destruction runs backwards, so the navigator goes before the
    // services and the directory goes last.
    QTemporaryDir dir;
    Http http;
    Prefs prefs;
    NoSecrets secrets;
    UrlOpener urls;
    RemoteConfig config;
    Session session;
    Catalog catalog;
    ProfileStore profiles;
    Fallas fallas;
    Services services;
    Navigator navigator;
};

// The start is in seconds and stored as milliseconds, 30 becoming 30000; zero leaves the item's
// start untouched. The title is the last part of the URL, such as 7.ts for a path ending in
// /demo1234/7.ts.
PlayItem itemFor(const QString& url, bool live, double start = 0)
{
    PlayItem item;
    item.url = url;
    item.live = live;
    item.title = url.section(u'/', -1);
    if (start > 0)
        item.start = std::chrono::milliseconds(qint64(start * 1000));
    return item;
}

// When a page's next file first shows: a frame of it drawn (mpv's first new
// frame after the file started) while the surface is not blanked. The
// surface is either kind; `arm` starts a measurement at the trigger.
struct Seen {
    explicit Seen(PlayerScreen* page) : page(page)
    {
        QObject::connect(page->player(), &Player::fileStarted, page, [this] {
            if (armed)
                fileStarted = true;
        });
        auto onFrame = [this] {
            if (armed && fileStarted && frameAt < 0)
                frameAt = double(clock.nsecsElapsed()) / 1e6;
        };
        if (auto* gl = qobject_cast<VideoSurface*>(page->videoSurface()))
            QObject::connect(gl, &VideoSurface::frameDrawn, page, onFrame);
        else if (auto* sw = qobject_cast<SoftwareVideoSurface*>(page->videoSurface()))
            QObject::connect(sw, &SoftwareVideoSurface::frameDrawn, page, onFrame);
    }
    // `from` started at the trigger.
    void arm(const QElapsedTimer& from)
    {
        clock = from;
        armed = true;
        fileStarted = false;
        frameAt = -1;
    }
    [[nodiscard]] bool blank() const
    {
        if (auto* gl = qobject_cast<VideoSurface*>(page->videoSurface()))
            return gl->blank();
        if (auto* sw = qobject_cast<SoftwareVideoSurface*>(page->videoSurface()))
            return sw->blank();
        return false;
    }
    // Milliseconds from the trigger to the picture on screen; -1 on time-out.
    double wait()
    {
        // Checked after every turn of the loop: shown at the later of the
        // two, the frame or the surface letting go of its black.
        if (!spinUntil([&] { return frameAt >= 0 && !blank(); }))
            return -1;
        return double(clock.nsecsElapsed()) / 1e6;
    }

    PlayerScreen* page;
    QElapsedTimer clock;
    bool armed = false;
    bool fileStarted = false;
    double frameAt = -1;
};

// The process's resident set (VmRSS), in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void printMedian(const char* key, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("%s=timeout\n", key);
        return;
    }
    std::sort(v.begin(), v.end());
    const std::string k(key, std::strlen(key) - 3); // without "_ms"
    std::printf("%s=%.0f %s_min_ms=%.0f %s_max_ms=%.0f\n", key, v[v.size() / 2], k.c_str(), v.front(), k.c_str(),
                v.back());
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int cpuSecondsToPlay = 10;
    int seenRuns = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seen-runs") == 0)
            seenRuns = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cpu-seconds") == 0)
            cpuSecondsToPlay = std::max(1, std::atoi(argv[++i]));
    }
    const bool firstOnly = argc > 1 && std::strcmp(argv[argc - 1], "--first-only") == 0;
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (display)
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyBrandTheme(app);

    fakeline::Server server;
    if (!server.start(0)) {
        std::fprintf(stderr, "player_bench: the fake line could not start\n");
        return 1;
    }
    const fakeline::Catalogue& catalogue = server.catalogue();
    int movie = 0;
    for (const fakeline::Movie& m : catalogue.movies)
        if (m.extension == "mp4" && !movie)
            movie = m.streamId;
    const QString base = QString::fromStdString(server.baseUrl()) + "/";
    auto path = [](const char* kind, int id, const char* ext) {
        return QStringLiteral("%1/demo/demo1234/%2.%3").arg(QLatin1String(kind)).arg(id).arg(QLatin1String(ext));
    };
    const int channelA = catalogue.channels.at(0).streamId;
    const int channelB = catalogue.channels.at(1).streamId;
    const QString liveA = path("live", channelA, "ts"), liveB = path("live", channelB, "ts");
    const QString hls = path("live", channelA, "m3u8"), film = path("movie", movie, "mp4");
    for (const QString& p : {liveA, liveB, film}) {
        if (!server.prepareStream("/" + p.toStdString())) {
            std::fprintf(stderr, "player_bench: ffmpeg could not make the clips\n");
            return 1;
        }
    }

    // The first player page of the process, as a viewer meets it: the shell
    // started the renderer probe after its first frame, a moment earlier.
    double firstOpenStall = -1;
    {
        VideoSurface::probeRenderer();
        Player::prepare();
        warmBrandFonts(qApp); // the splash's idle time did it
        spinUntil([] { return false; }, 1000);
        bench::LoopWatch loop;
        PageRig pages;
        spinUntil([] { return false; }, 100);
        loop.reset();
        PlayerScreen* page = pages.push({itemFor(base + liveA, true)});
        if (spinUntil([&] { return page->started(); }))
            firstOpenStall = loop.worst;
        pages.popAll();
        spinUntil([] { return false; }, 200);
    }
    if (firstOnly) {
        std::printf("player_first_open_stall_ms=%.1f\n", firstOpenStall);
        return 0;
    }
    QOpenGLContext probe;
    const bool opengl = display && probe.create();

    std::printf("Miral TV player bench: loopback fake line, %s surface, %d runs each\n", opengl ? "OpenGL" : "software",
                runs);
    std::printf("player_first_open_stall_ms=%.1f\n", firstOpenStall);

    {
        // A channel paused for half an hour: its buffer on disk, the process
        // held against what it holds playing the channel at its live point
        // (first, so that no earlier player's leftovers count). A line sixty
        // times as fast brings the half hour in half a minute.
        fakeline::Options fast;
        fast.livePace = 60;
        fakeline::Server quick(fast);
        const std::string path = "/" + liveA.toStdString();
        if (quick.start(0) && quick.prepareStream(path)) {
            PageRig pages;
            pages.navigator.resize(1360, 820);
            PlayerScreen* page = pages.push({itemFor(QString::fromStdString(quick.baseUrl()) + path.c_str(), true)});
            spinUntil([&] { return page->started(); });
            // The live point at the line's own pace is what a viewer holds:
            // settled for a few seconds, with no pause yet.
            spinUntil([] { return false; }, 5000);
            const double held = residentMb();
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
            QApplication::sendEvent(page, &space);
            QElapsedTimer filling;
            filling.start();
            Player* player = page->player();
            const double limit = PlayerConfig::liveBufferSeconds;
            spinUntil([&] { return player->bufferEnd() - player->position() >= limit - 5; }, 180'000);
            const double fillS = double(filling.elapsed()) / 1000.0;
            spinUntil([] { return false; }, 2000);
            std::printf("live_playing_rss_mb=%.0f\n", held);
            std::printf("paused_30min_rss_mb=%.0f paused_buffer_min=%.1f paused_fill_s=%.0f\n", residentMb(),
                        (player->bufferEnd() - player->position()) / 60.0, fillS);
            pages.popAll();
        } else {
            std::printf("paused_30min_rss_mb=unavailable\n");
        }
        quick.stop();
    }

    Figures create, liveTs, liveTsFrame, liveHls, resume, zap, zapFrame;
    for (int i = 0; i < runs; ++i) {
        for (auto [url, start, figures, frames] :
             {std::tuple{liveA, 0.0, &liveTs, &liveTsFrame}, std::tuple{hls, 0.0, &liveHls, (Figures*)nullptr},
              std::tuple{film, 30.0, &resume, (Figures*)nullptr}}) {
            QElapsedTimer made;
            made.start();
            Rig rig(opengl);
            if (figures == &liveTs)
                create.add(double(made.nsecsElapsed()) / 1e6);
            const auto [toPosition, toFrame] = rig.open(base + url, start, false);
            if (toPosition >= 0)
                figures->add(toPosition);
            if (frames && toFrame >= 0)
                frames->add(toFrame);
        }
        Rig rig(opengl);
        rig.open(base + liveA, 0, false);
        spinUntil([] { return false; }, 1000);
        const auto [toPosition, toFrame] = rig.open(base + liveB, 0, true);
        if (toPosition >= 0)
            zap.add(toPosition);
        if (toFrame >= 0)
            zapFrame.add(toFrame);
    }
    create.print("player and surface made");
    liveTs.print("live TS: open -> first position");
    liveTsFrame.print("live TS: open -> first frame drawn after it");
    liveHls.print("live HLS: open -> first position");
    resume.print("movie resumed at 30 s of 60: open -> first position");
    zap.print("zap live -> live: open -> first position");
    zapFrame.print("zap live -> live: open -> first new frame drawn");
    zapFrame.printKeys("zap");

    {
        // The same through the player page: its own open, tuning and zap.
        Figures pageLive, pageHls, pageResume, pageZap;
        double zapStall = 0, openStall = 0;
        bench::LoopWatch loop;
        PageRig pages;
        for (int i = 0; i < runs; ++i) {
            for (auto [items, figures] : {std::pair{QList<PlayItem>{itemFor(base + liveA, true)}, &pageLive},
                                          std::pair{QList<PlayItem>{itemFor(base + hls, true)}, &pageHls},
                                          std::pair{QList<PlayItem>{itemFor(base + film, false, 30)}, &pageResume}}) {
                QElapsedTimer t;
                const double worstBefore = loop.worst;
                loop.reset();
                t.start();
                PlayerScreen* page = pages.push(items);
                if (spinUntil([&] { return page->started(); }))
                    figures->add(double(t.nsecsElapsed()) / 1e6);
                // The page's own opening: from the push to its first position.
                if (figures == &pageLive)
                    openStall = std::max(openStall, loop.worst);
                loop.worst = std::max(worstBefore, loop.worst);
                pages.popAll();
            }
            PlayerScreen* page = pages.push({itemFor(base + liveA, true), itemFor(base + liveB, true)});
            spinUntil([&] { return page->started(); });
            spinUntil([] { return false; }, 1000);
            QElapsedTimer t;
            const double worstBefore = loop.worst;
            loop.worst = 0;
            t.start();
            QKeyEvent next(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier); // the next channel
            QApplication::sendEvent(page, &next);
            if (spinUntil([&] { return page->index() == 1 && page->started(); }))
                pageZap.add(double(t.nsecsElapsed()) / 1e6);
            zapStall = std::max(zapStall, loop.worst);
            loop.worst = std::max(worstBefore, loop.worst);
            pages.popAll();
            spinUntil([] { return false; }, 200);
        }
        pageLive.print("page: live TS _open -> first position");
        pageHls.print("page: live HLS _open -> first position");
        pageResume.print("page: movie resumed at 30 s: _open -> first position");
        pageZap.print("page: zap live -> live: _zap -> first position");
        std::printf("%-52s %5.1f ms\n", "page: longest event loop stall during zaps", zapStall);
        std::printf("%-52s %5.1f ms\n", "page: same over all runs (pages made and freed)", loop.worst);
        std::printf("player_open_stall_ms=%.1f\n", openStall);
    }

    {
        // What a viewer sees zapping: a key in the full player (at the
        // window's first size) to the other channel's first frame on screen.
        std::vector<double> seen;
        PageRig pages;
        pages.navigator.resize(1360, 820);
        PlayerScreen* page = pages.push({itemFor(base + liveA, true), itemFor(base + liveB, true)});
        Seen watch(page);
        spinUntil([&] { return page->started(); });
        for (int i = 0; i < seenRuns; ++i) {
            spinUntil([] { return false; }, 1000);
            QElapsedTimer t;
            t.start();
            watch.arm(t);
            QKeyEvent key(QEvent::KeyPress, page->index() == 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            QApplication::sendEvent(page, &key);
            if (const double ms = watch.wait(); ms >= 0)
                seen.push_back(ms);
            spinUntil([&] { return page->started(); });
        }
        pages.popAll();
        printMedian("zap_seen_ms", seen);
    }

    {
        // A double click on a channel of the live section, signed in to a
        // line of its own, to the full player's first frame; the page is
        // made as the program makes it (its own sound output included).
        std::vector<double> seen;
        AppServices app;
        app.storeSignIn();
        runTask(app.session.init());
        runTask(app.catalog.ensureLoaded());
        auto* screen = new LiveScreen(app.services, nullptr, PlayerConfig::preview().silent());
        Navigator navigator(screen);
        navigator.resize(1360, 820);
        navigator.show();
        ChannelList* list = screen->channelList();
        const bool ready = !screen->channels().isEmpty() &&
                           app.line.server.prepareStream(
                               "/live/demo/demo1234/" + std::to_string(screen->channels().at(0).streamId()) + ".ts");
        for (int i = 0; ready && i < seenRuns; ++i) {
            spinUntil([] { return false; }, 500);
            QElapsedTimer t;
            t.start();
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(0).center());
            PlayerScreen* page = nullptr;
            spinUntil([&] { return (page = qobject_cast<PlayerScreen*>(navigator.top())) != nullptr; }, 2000);
            if (!page)
                continue;
            Seen watch(page);
            watch.arm(t);
            if (const double ms = watch.wait(); ms >= 0)
                seen.push_back(ms);
            navigator.popAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            spinUntil([&] { return !screen->fullscreenOpen(); }, 2000);
        }
        navigator.popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.line.releaseConnections();
        printMedian("open_seen_ms", seen);
    }

    {
        // The fault watch on a dead live stream (404): open -> first failure,
        // first failure -> the reconnect's request reaching the line, and
        // open -> the channel-down overlay (the second failure).
        std::vector<double> toFailure, toReconnect, toOverlay;
        PageRig pages;
        const std::string deadPath = "/" + liveB.toStdString();
        fakeline::Fault gone;
        gone.status = 404;
        gone.path = deadPath;
        server.setFault(gone);
        for (int i = 0; i < runs; ++i) {
            server.clearRequests();
            QElapsedTimer t;
            t.start();
            PlayerScreen* page = pages.push({itemFor(base + liveB, true)});
            if (!spinUntil([&] { return page->downCount() > 0; })) {
                pages.popAll();
                continue;
            }
            const qint64 failed = t.nsecsElapsed();
            const int asked = server.count(deadPath);
            toFailure.push_back(double(failed) / 1e6);
            if (spinUntil([&] { return server.count(deadPath) > asked; }))
                toReconnect.push_back(double(t.nsecsElapsed() - failed) / 1e6);
            if (spinUntil([&] { return page->channelDown()->isVisible(); }))
                toOverlay.push_back(double(t.nsecsElapsed()) / 1e6);
            pages.popAll();
        }
        server.clearFaults();
        const auto keyed = [](const char* key, std::vector<double> v) {
            if (v.empty()) {
                std::printf("%s=timeout\n", key);
                return;
            }
            std::sort(v.begin(), v.end());
            std::printf("%s_median=%.0f %s_min=%.0f %s_max=%.0f\n", key, v[v.size() / 2], key, v.front(), key,
                        v.back());
        };
        keyed("dead_live_open_to_first_failure_ms", toFailure);
        keyed("dead_live_first_failure_to_reconnect_request_ms", toReconnect);
        keyed("dead_live_open_to_channel_down_overlay_ms", toOverlay);
    }

    {
        Rig rig(opengl);
        rig.open(base + liveA, 0, false);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spinUntil([] { return false; }, cpuSecondsToPlay * 1000);
        const double share = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
        std::printf("%-52s %5.0f %% of one core over %d s (decode, %s drawing, fake line)\n",
                    "one live player playing: process CPU", share * 100, cpuSecondsToPlay,
                    opengl ? "OpenGL" : "software");
        std::printf("player_cpu_percent=%.0f\n", share * 100);
        std::printf("hwdec=%s\n", qPrintable(rig.player->decoder()));
        QElapsedTimer gone;
        gone.start();
        rig.surface.reset();
        const double surfaceMs = double(gone.nsecsElapsed()) / 1e6;
        gone.restart();
        rig.player.reset();
        std::printf("%-52s %5.1f ms, then its player %.1f ms\n", "while playing: surface destroyed", surfaceMs,
                    double(gone.nsecsElapsed()) / 1e6);
    }
    server.stop();
    return 0;
}
