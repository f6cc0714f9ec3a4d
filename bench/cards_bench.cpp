// Poster grids on this machine: how long a full grid takes to paint with its
// images in memory, how long each frame takes while a 120,000-title grid
// scrolls (images absent, and images arriving from a fake line), and how much
// decoded image memory the cache holds meanwhile.
//   cards_bench [--quick]
#include "bench_support.h"
#include "core/http.h"
#include "core/image_cache.h"
#include "fakeline.h"
#include "ui/brand_theme.h"
#include "ui/cards.h"
#include "ui/poster_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::threadMs;

// Both clocks start when the object is made and run on, so wallMs and cpuMs can be read more than
// once. The processor time belongs to the calling thread, so a Stopwatch must be read on the
// thread that made it.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu0 = threadMs();
    Stopwatch() { wall.start(); }
    [[nodiscard]] double wallMs() const { return double(wall.nsecsElapsed()) / 1e6; }
    [[nodiscard]] double cpuMs() const { return threadMs() - cpu0; }
};

struct Series {
    std::vector<double> ms;

    // Sorts a copy, so `ms` keeps its order of arrival, and takes the nearest rank. With 100
    // figures, 0.99 gives index 98 (98.01 + 0.5, cut) and 1.0 gives index 99, the maximum. Without
    // figures it returns 0.
    [[nodiscard]] double at(double q) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, size_t(q * double(s.size() - 1) + 0.5))];
    }
};

// add puts one value in each series, so both have the same length and print can show a single
// count for the two.
struct Figures {
    Series wall, cpu;

    void add(const Stopwatch& w)
    {
        wall.ms.push_back(w.wallMs());
        cpu.ms.push_back(w.cpuMs());
    }
    void print(const char* what) const
    {
        std::printf("  %-44s %5zu  wall: median %6.2f  p99 %6.2f  max %6.2f ms | cpu: median %6.2f  p99 %6.2f  "
                    "max %6.2f ms\n",
                    what, wall.ms.size(), wall.at(0.5), wall.at(0.99), wall.at(1.0), cpu.at(0.5), cpu.at(0.99),
                    cpu.at(1.0));
    }
};

QString posterUrl(const QString& base, int i)
{
    return base + QStringLiteral("/img/poster/%1.png").arg(100000 + i);
}

PosterData item(const QString& base, int i)
{
    // The card follows from the index alone, so a grid may ask again and get the same one. Index 3
    // gives number 4, year 1963, "1.6" (111 % 95 = 16, over 10) and the optional 0.4.
    return PosterData{QStringLiteral("Película número %1 (%2)").arg(i + 1).arg(1960 + i % 64), posterUrl(base, i),
                      QString::number((i * 37 % 95) / 10.0), i % 7 == 3 ? std::optional<qreal>(0.4) : std::nullopt,
                      i % 11 == 0};
}

// Gives up after `ms` and does not say so; a caller that depends on the images has to look in the
// cache itself, as the first part of main does with its count of cached cards.
void waitIdle(ImageCache& cache, int ms = 60'000)
{
    QElapsedTimer t;
    t.start();
    while (!cache.idle() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// One frame: move the scroll bar and let the loop paint and take whatever arrived.
void frame(PosterGrid& grid, int value, Figures& figures)
{
    Stopwatch w;
    grid.verticalScrollBar()->setValue(value);
    QCoreApplication::processEvents();
    figures.add(w);
}

// The loop between frames at 60 frames a second, each turn timed as well:
// arrivals are handled there, and no turn may hold the screen up either.
// (processEvents never sleeps, so the wait between turns is a short nap.)
void idleUntil(const QElapsedTimer& clock, qint64 deadlineNs, Figures& turns)
{
    // The deadline counts from the clock's start. When a frame has already overrun it, the loop is
    // skipped and the next frame follows at once, which lets the schedule catch up.
    while (clock.nsecsElapsed() < deadlineNs) {
        Stopwatch w;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Turns under 0.05 ms of processor time are left out, as thousands of idle ones would drag
        // the percentiles towards zero.
        if (w.cpuMs() > 0.05)
            turns.add(w);
        else
            QThread::usleep(300);
    }
}

using Line = bench::FakeLineProcess;

struct Scroll {
    const char* name;
    // One scroll bar position for each frame, in the order they are played.
    std::vector<int> values;
};

// Builds four scripts of positions within the grid's range. The wheel and the fling start well
// inside the list and stay at `maximum` once they reach it; the drag runs from 0 to exactly
// `maximum`.
std::vector<Scroll> scrolls(int maximum, int frames)
{
    std::vector<Scroll> out;
    Scroll wheel{"wheel, 120 px a frame", {}};
    Scroll fling{"fling, 1500 px a frame", {}};
    Scroll drag{"scroll bar dragged across the whole list", {}};
    Scroll jumps{"random jumps", {}};
    for (int i = 0; i < frames; ++i) {
        wheel.values.push_back(std::min(maximum, 20'000 + i * 120));
        fling.values.push_back(std::min(maximum, 200'000 + i * 1500));
        // The product needs 64 bits: a maximum of 6,000,000 px times frame 399 is 2,394,000,000,
        // beyond an int. The divisor is kept at 1 or more for a script of a single frame.
        drag.values.push_back(int(qint64(maximum) * i / std::max(1, frames - 1)));
    }
    // A fixed seed gives the same jumps on each run, so figures can be compared between runs.
    std::mt19937 random(7);
    for (int i = 0; i < frames / 2; ++i)
        jumps.values.push_back(int(random() % uint32_t(maximum)));
    out.push_back(wheel);
    out.push_back(fling);
    out.push_back(drag);
    out.push_back(jumps);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when it is built. A set
    // DISPLAY keeps the real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    QApplication app(argc, argv);
    applyBrandTheme(app);

    // Needs the application object above, since it looks for its program in the application's
    // directory.
    Line line;
    const QString base = line.base();
    Http http;
    QTemporaryDir disk;
    ImageCache::Limits limits;
    ImageCache cache(http, disk.path(), limits);
    std::printf("cards_bench: %d cores, image memory bound %lld MiB, fake line in %s\n", QThread::idealThreadCount(),
                limits.memoryBytes >> 20, line.where());

    // 1. A grid of 150 cards (12 columns of 170 px, 13 rows) with every image in memory.
    {
        PosterGrid grid(&cache);
        const int columns = 12, rows = 13;
        // Each column takes 190 px, the 170 px card and 20 px more, so twelve columns and the 36
        // px make 2316.
        const int width = columns * 190 + 36;
        grid.setItems(columns * rows, [&](int i) { return item(base, i); });
        // The height of 100 is provisional. The grid gets its width first, because the final
        // height is worked out from rowHeight once it is shown.
        grid.resize(width + grid.verticalScrollBar()->sizeHint().width(), 100);
        grid.show();
        const int height = qCeil(8 + rows * (grid.rowHeight() + 18));
        grid.resize(grid.width(), height);
        QCoreApplication::processEvents();
        waitIdle(cache);
        QImage target(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&target); // asks for anything still missing
        waitIdle(cache);
        // Both ends are included, hence the `<=` in the loops and the + 1 in the count.
        const auto [first, last] = grid.visibleRange();
        const ImageSpec probe = PosterCard::imageSpec(posterUrl(base, 0), grid.cardWidth(), 1.0);
        int cached = 0;
        for (int i = first; i <= last; ++i)
            cached += !cache.find(PosterCard::imageSpec(posterUrl(base, i), grid.cardWidth(), 1.0)).isNull();

        Figures whole, cards;
        for (int i = 0; i < (quick ? 20 : 100); ++i) {
            Stopwatch w;
            grid.viewport()->render(&target);
            whole.add(w);
        }
        // The cards alone, as a delegate would paint them over an existing background.
        std::vector<QImage> images;
        // Looked up before the timing starts, so the figure for the cards alone has no cache
        // lookups in it.
        for (int i = first; i <= last; ++i)
            images.push_back(cache.find(PosterCard::imageSpec(posterUrl(base, i), grid.cardWidth(), 1.0)));
        for (int rep = 0; rep < (quick ? 20 : 100); ++rep) {
            QPainter p(&target);
            p.setRenderHint(QPainter::Antialiasing);
            // Starts after the painter is set up, which keeps that cost out. The strings that item
            // builds for each card are still inside the measure.
            Stopwatch w;
            for (int i = first; i <= last; ++i) {
                const QImage& image = images[size_t(i - first)];
                PosterCard::paint(p, grid.cardRect(i), item(base, i), 0, image.isNull() ? nullptr : &image);
            }
            cards.add(w);
        }
        std::printf("\nFull grid, images in memory: %d cards of %.0f x %.0f px (%d of them with their image, "
                    "box %dx%d), viewport %dx%d\n",
                    last - first + 1, grid.cardWidth(), PosterCard::heightFor(grid.cardWidth()), cached,
                    probe.box.width(), probe.box.height(), target.width(), target.height());
        whole.print("whole viewport painted");
        cards.print("the cards alone");
    }
    cache.clearMemory();

    // 2. Scrolling 120,000 titles in a window-sized grid.
    const int frames = quick ? 120 : 400;
    // Each pass has its own cache and disk directory; otherwise images from one could turn up in
    // the other.
    for (const bool arriving : {false, true}) {
        QTemporaryDir freshDisk;
        ImageCache scrollCache(http, freshDisk.path(), limits);
        // The flag and its value must stay together as a pair: when the fake line runs in this
        // process, FakeLineProcess reads its arguments two at a time.
        Line held(QStringList{QStringLiteral("--fault"), QStringLiteral("/img/*:hang")});
        const QString from = arriving ? base : held.base();
        PosterGrid grid(&scrollCache);
        grid.setItems(120'000, [&](int i) { return item(from, i); });
        grid.resize(1110, 720);
        grid.show();
        QCoreApplication::processEvents();
        const int maximum = grid.verticalScrollBar()->maximum();
        std::printf("\nScrolling 120,000 titles, %s: viewport %dx%d, %d columns, %d px of content\n",
                    arriving ? "images arriving from the fake line" : "no image ever arrives (placeholders)",
                    grid.viewport()->width(), grid.viewport()->height(), grid.columns(), maximum);
        qint64 peakMemory = 0;
        // The figures and the clock are new for each script, but the grid and the cache carry on,
        // so a script starts with the images the one before it left.
        for (const Scroll& scroll : scrolls(maximum, frames)) {
            Figures work, turns;
            QElapsedTimer clock;
            clock.start();
            for (size_t i = 0; i < scroll.values.size(); ++i) {
                frame(grid, scroll.values[i], work);
                peakMemory = std::max(peakMemory, scrollCache.memoryBytes());
                // Deadlines are multiples of the frame time from the script's start, not from the
                // last frame, so small delays do not add up: frame 59 ends at 1 s.
                idleUntil(clock, qint64(i + 1) * 16'666'667, turns);
                peakMemory = std::max(peakMemory, scrollCache.memoryBytes());
            }
            // Linger at the end so the last screen's images come in.
            for (int i = 0; i < 90; ++i) {
                // The position stays the same, so these 90 frames (1.5 s) time just what arrives.
                // They count in the script's figures too: 400 wheel frames are reported as 490.
                frame(grid, scroll.values.back(), work);
                idleUntil(clock, qint64(scroll.values.size() + i + 1) * 16'666'667, turns);
            }
            peakMemory = std::max(peakMemory, scrollCache.memoryBytes());
            work.print(scroll.name);
            turns.print("  loop turns between frames");
        }
        const ImageCache::Stats s = scrollCache.stats();
        std::printf("  image memory: peak %.1f MiB of %lld MiB allowed, %d pictures now; %d downloads, %d aborted, "
                    "%d decoded, %d decodes skipped, %d requests still waiting\n",
                    double(peakMemory) / (1 << 20), limits.memoryBytes >> 20, scrollCache.memoryCount(), s.downloads,
                    s.aborted, s.decodes, s.skippedDecodes, grid.pendingImages());
        grid.hide();
        // Both passes share `http`, so its connections are dropped before the next one starts.
        http.clearConnectionCache();
    }

    // 3. The bound under pressure: a small cache fed far more than it can hold.
    {
        ImageCache::Limits small = limits;
        small.memoryBytes = 8 << 20;
        QTemporaryDir freshDisk;
        ImageCache tight(http, freshDisk.path(), small);
        PosterGrid grid(&tight);
        grid.setItems(120'000, [&](int i) { return item(base, i); });
        grid.resize(1110, 720);
        grid.show();
        qint64 peak = 0;
        int shown = 0;
        const int steps = quick ? 10 : 30;
        for (int step = 0; step < steps; ++step) {
            // Moves two viewport heights at a time, which skips a screen between stops, so each
            // stop needs posters that the last one did not show.
            grid.verticalScrollBar()->setValue(step * 2 * grid.viewport()->height());
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            // Waits for the cache and the grid both, 20 s at most for each stop, and samples the
            // memory on each turn to catch the peak while images come in.
            while ((!tight.idle() || grid.pendingImages() > 0) && t.elapsed() < 20'000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
                peak = std::max(peak, tight.memoryBytes());
            }
            shown += grid.visibleRange().second - grid.visibleRange().first + 1;
        }
        std::printf("\nBound under pressure: %d screens of posters (%d cards) through a %lld MiB cache: "
                    "peak %.2f MiB held, %d pictures kept\n",
                    steps, shown, small.memoryBytes >> 20, double(peak) / (1 << 20), tight.memoryCount());
    }
    http.clearConnectionCache();
    return 0;
}
