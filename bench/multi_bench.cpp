// What the multi-screen costs with four live channels from a loopback fake
// line (in a process of its own, so its encoding is not counted): the page
// opening to the fourth first frame, the event loop's longest stall while
// they open and while switching 2 -> 4 -> 2, a zap inside a cell to its first
// new frame, and the process's processor time and resident memory with four
// cells playing (as the program runs: its allocator tuned the same way).
// Prints key=value lines.
//
//   multi_bench [--rounds N] [--cpu-seconds S]
//
// Under a display (DISPLAY set) the pictures go through OpenGL surfaces,
// otherwise through the software ones.
#include "bench_app.h"
#include "bench_support.h"

#include "core/live_watch.h"
#include "core/platform/memory_tuning.h"
#include "frame/navigator.h"
#include "pages/multi/channel_picker.h"
#include "pages/multi/multi_cell.h"
#include "pages/multi/multi_screen.h"
#include "ui/category_list.h"
#include "ui/channel_list.h"
#include "ui/filter_chip.h"
#include "ui/video_surface.h"

#include <QApplication>
#include <QFile>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using multi_screen::Cell;

namespace {

constexpr qint64 kTimeoutMs = 20'000;

// Runs the event loop as the program runs it, until `done` or the time-out;
// false on time-out.
template <class Done> bool spinUntil(Done done, qint64 timeoutMs = kTimeoutMs)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start(5);
    if (!done())
        loop.exec();
    return done();
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of a /proc/self file in kB ("VmRSS:", "Anonymous:"), in MiB.
double procMb(const char* file, const QByteArray& field)
{
    QFile status(QString::fromLatin1(file));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

double residentMb()
{
    return procMb("/proc/self/status", "VmRSS:");
}

quint64 framesOf(const Cell* cell)
{
    if (const auto* gl = qobject_cast<const VideoSurface*>(cell->video()))
        return gl->framesDrawn();
    if (const auto* sw = qobject_cast<const SoftwareVideoSurface*>(cell->video()))
        return sw->framesDrawn();
    return 0;
}

// A cell shows its stream: it started and drew a frame since `before` frames.
bool showing(const Cell* cell, quint64 before = 0)
{
    return cell->player() && cell->started() && framesOf(cell) > before;
}

bool allFourShowing(const MultiScreen* page)
{
    for (int i = 0; i < 4; ++i)
        if (!showing(page->cell(i)))
            return false;
    return true;
}

void print(const char* key, const std::vector<double>& v)
{
    if (v.empty()) {
        std::printf("%s=timeout\n", key);
        return;
    }
    std::printf("%s=%.0f   (median of %zu; min %.0f, max %.0f)\n", key, bench::quantile(v, 0.5), v.size(),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

} // namespace

int main(int argc, char** argv)
{
    // As the program's own start does, before any thread: the figures are the program's.
    memory::tuneAllocator();
    int cpuSeconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--cpu-seconds") == 0)
            cpuSeconds = std::max(1, std::atoi(argv[++i]));
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (display)
        qputenv("QT_QPA_PLATFORM", "xcb");
    const int rounds = bench::benchSetUp(argc, argv, 3);
    QApplication qapp(argc, argv);

    bench::FakeLineProcess line;
    bench::App app;
    QCoro::waitFor(app.session.login(QString::fromLatin1(fakeline::kDemoUser),
                                     QString::fromLatin1(fakeline::kDemoPass), line.base()));
    QCoro::waitFor(app.catalog.ensureLoaded());
    if (app.catalog.live().size() < 6) {
        std::fprintf(stderr, "multi_bench: the fake line's channels did not load\n");
        return 1;
    }
    const QList<int> channels = {1001, 1002, 1003, 1004};
    const QList<int> zapTo = {1009, 1010, 1011, 1012};

    Navigator window(new QWidget);
    window.resize(1360, 820);
    window.show();
    auto storeFour = [&app, &channels] {
        app.prefs.setInt(QString::fromLatin1(MultiScreen::modeKey), 4);
        for (int i = 0; i < MultiScreen::cellCount; ++i)
            app.prefs.setInt(MultiScreen::channelKey(i), channels[i]);
    };
    auto close = [&window](MultiScreen* page) {
        window.pop(page, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spinUntil([] { return false; }, 300);
    };

    const double rssBefore = residentMb();
    // The line makes its clips on first use: one round first, not counted.
    storeFour();
    bool opengl = false;
    {
        auto* page = new MultiScreen(app.services, PlayerConfig::cell().silent());
        window.push(page, 0);
        spinUntil([page] { return allFourShowing(page); }, 60'000);
        opengl = qobject_cast<VideoSurface*>(page->cell(0)->video()) != nullptr;
        close(page);
    }
    std::printf("Miral TV multi-screen bench: fake line in %s, %s surfaces, window 1360x820, %d rounds\n",
                line.where(), opengl ? "OpenGL" : "software", rounds);

    bench::LoopWatch loop;
    std::vector<double> opens, zaps;
    double stall = 0;
    for (int round = 0; round < rounds; ++round) {
        storeFour();
        loop.reset();
        QElapsedTimer t;
        t.start();
        auto* page = new MultiScreen(app.services, PlayerConfig::cell().silent());
        window.push(page, 0);
        const bool all = spinUntil([page] { return allFourShowing(page); });
        if (all)
            opens.push_back(double(t.nsecsElapsed()) / 1e6);
        stall = std::max(stall, loop.worst);

        // 2 -> 4 -> 2, each switch left to settle.
        loop.reset();
        for (int mode : {2, 4, 2}) {
            emit page->modeChip(mode)->tapped();
            if (mode == 4)
                spinUntil([page] { return showing(page->cell(2)) && showing(page->cell(3)); });
            else
                spinUntil([] { return false; }, 500);
        }
        stall = std::max(stall, loop.worst);
        emit page->modeChip(4)->tapped();
        spinUntil([page] { return showing(page->cell(2)) && showing(page->cell(3)); });

        // A zap in cell 0: the chooser, a row, the first new frame.
        emit page->cell(0)->tapped();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        multi_screen::ChannelPicker* picker = page->picker();
        if (picker) {
            emit picker->categories()->chosen(QStringLiteral("3"));
            const qsizetype row = picker->rows().rowOf(zapTo[round % zapTo.size()]);
            const quint64 framesThen = framesOf(page->cell(0));
            QElapsedTimer z;
            z.start();
            if (row >= 0)
                emit picker->list()->activated(int(row));
            // The old channel's frames until the new one starts; then a new frame.
            quint64 startedAt = 0;
            const bool zapped = row >= 0 && spinUntil([&] {
                const Cell* cell = page->cell(0);
                if (!cell->started())
                    return false;
                if (!startedAt)
                    startedAt = std::max<quint64>(framesThen, framesOf(cell));
                return framesOf(cell) > startedAt;
            });
            if (zapped)
                zaps.push_back(double(z.nsecsElapsed()) / 1e6);
            spinUntil([&] { return !page->picker(); });
        }
        if (round + 1 < rounds)
            close(page);
        else {
            // Four playing for a while: what it costs.
            spinUntil([page] { return allFourShowing(page); });
            const QWidget* video = page->cell(0)->video();
            const qreal dpr = video ? video->devicePixelRatioF() : 1;
            const double cpu0 = processCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            spinUntil([] { return false; }, cpuSeconds * 1000);
            const double share = (processCpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
            print("four_first_frames_ms", opens);
            std::printf("max_stall_ms=%.1f   (longest event loop stall while four open and while switching 2 -> 4 -> "
                        "2, over all rounds)\n",
                        stall);
            print("cell_zap_ms", zaps);
            std::printf("cpu_percent=%.0f   (process, %% of one core over %d s with four cells playing; %s drawing)\n",
                        share * 100, cpuSeconds, opengl ? "OpenGL" : "software");
            std::printf("rss_mb=%.0f   (resident, whole process, four cells playing; %.0f before the page first "
                        "opened)\n",
                        residentMb(), rssBefore);
            // Where it is: the heap, decoders and caches, or the libraries mapped in.
            std::printf("rss_anon_mb=%.0f   (of it, memory of the process's own)\n",
                        procMb("/proc/self/smaps_rollup", "Anonymous:"));
            std::printf("rss_files_mb=%.0f   (of it, mapped files: libraries, drivers)\n",
                        procMb("/proc/self/status", "RssFile:"));
            if (video)
                std::printf("cell_picture_px=%dx%d   (what one cell renders; the window is %dx%d)\n",
                            int(video->width() * dpr), int(video->height() * dpr), int(window.width() * dpr),
                            int(window.height() * dpr));
            close(page);
        }
    }
    return 0;
}
