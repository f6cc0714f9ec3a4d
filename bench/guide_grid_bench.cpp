// The guide grid over a guide the size of the large line's (30,000 channels,
// a day and a half of programmes each, about 1.3 million, titles repeating
// as real guides' do), driven the way a viewer drives it: holding the arrow
// keys down through the channels, paging, walking along the time, going back
// to now, and the wheel. Each step is one frame: the key handled and the
// grid painted, timed on the wall clock.
//
//   guide_grid_bench [--rounds N]   (steps per window size: 400 by default)
//
// Prints key=value lines: guide_build_ms (making the guide), and for the
// window at 1920x1080 and at 3840x2160: grid_frame_median_ms, grid_frame_p90_ms
// (target < 8), grid_frame_max_ms, with a _4k suffix for the second.
#include "bench_support.h"

#include "core/clock.h"
#include "core/guide.h"
#include "pages/guide/guide_grid.h"
#include "ui/brand_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWindow>

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kChannels = 30'000;
constexpr qint64 minute = 60'000;

std::shared_ptr<const Guide> makeGuide(qint64 now)
{
    std::mt19937 random(7);
    QStringList titles;
    for (int i = 0; i < 6000; ++i)
        titles << QStringLiteral("Programa %1: %2").arg(i).arg(i % 7 ? QStringLiteral("Noticias de la tarde")
                                                                       : QStringLiteral("Cine de estreno en familia"));
    GuideBuilder b;
    const qint64 from = now - 24 * 60 * minute;
    const qint64 to = now + 12 * 60 * minute;
    for (int c = 0; c < kChannels; ++c) {
        const QString id = QStringLiteral("canal%1.mx").arg(c);
        b.add(GuideChannel{id, {QStringLiteral("Canal %1").arg(c)}});
        qint64 t = from - qint64(random() % 60) * minute;
        while (t < to) {
            const qint64 length = (15 + qint64(random() % 6) * 15) * minute;
            const QString& title = titles.at(int(random() % titles.size()));
            b.add(GuideProgramme{id, t, t + length, title, title + QStringLiteral(". Una descripción de la emisión.")});
            t += length;
        }
    }
    return b.build();
}

struct Step {
    int key = 0;      // 0: a wheel turn
    int wheelY = 0;
};

std::vector<Step> script(int steps)
{
    std::vector<Step> out;
    const Step pattern[] = {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down},     {Qt::Key_Right},
                            {Qt::Key_Down}, {Qt::Key_PageDown}, {Qt::Key_Right}, {Qt::Key_Right},
                            {0, -120},      {Qt::Key_Up},   {Qt::Key_Left},     {Qt::Key_PageUp},
                            {Qt::Key_Down}, {0, 120},       {Qt::Key_Left},     {Qt::Key_Home}};
    for (int i = 0; int(out.size()) < steps; ++i)
        out.push_back(pattern[i % std::size(pattern)]);
    return out;
}

struct Figures {
    double median = 0, p90 = 0, max = 0;
};

Figures drive(GuideGrid& grid, const std::vector<Step>& steps)
{
    std::vector<double> frames;
    frames.reserve(steps.size());
    for (const Step& s : steps) {
        QElapsedTimer t;
        t.start();
        if (s.key) {
            QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier);
            QApplication::sendEvent(&grid, &press);
        } else {
            const QPointF at(grid.width() / 2.0, grid.height() / 2.0);
            QWheelEvent wheel(at, grid.mapToGlobal(at), QPoint(), QPoint(0, s.wheelY), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&grid, &wheel);
        }
        grid.repaint();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    Figures f;
    f.median = bench::quantile(frames, 0.5);
    f.p90 = bench::quantile(frames, 0.9);
    f.max = bench::quantile(frames, 1.0);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    const int steps = bench::benchSetUp(argc, argv, 400);
    QApplication app(argc, argv);
    applyBrandTheme(app);
    warmBrandFonts(&app);

    Clock& clock = Clock::system();
    QElapsedTimer t;
    t.start();
    const std::shared_ptr<const Guide> guide = makeGuide(clock.nowMs());
    std::printf("guide_build_ms=%lld\n", t.elapsed());
    std::printf("guide_programmes=%lld\n", qlonglong(guide->programmeCount()));

    QList<GuideGrid::Row> rows;
    std::vector<QString> keys;
    rows.reserve(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        rows.push_back({c + 1, QStringLiteral("Canal %1 HD").arg(c), c % 3 == 0 ? 3 : 0});
        keys.push_back(QStringLiteral("canal%1.mx").arg(c));
    }
    GuideGrid grid(clock);
    grid.setRows(rows);
    grid.setSource([&](int row, qint64 from, qint64 to) { return guide->programmes(keys[size_t(row)], from, to); });
    grid.setSpan(clock.nowMs() - 24 * 60 * minute, clock.nowMs() + 12 * 60 * minute);

    const std::vector<Step> plan = script(steps);
    const struct {
        QSize size;
        const char* suffix;
    } windows[] = {{{1920, 1080}, ""}, {{3840, 2160}, "_4k"}};
    for (const auto& w : windows) {
        grid.resize(w.size);
        grid.show();
        QElapsedTimer wait;
        wait.start();
        while (!(grid.windowHandle() && grid.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        grid.goToNow();
        grid.setFocus();
        for (int i = 0; i < 20; ++i) // the first paints load glyphs
            grid.repaint();
        const Figures f = drive(grid, plan);
        std::printf("grid_frame_median_ms%s=%.2f\n", w.suffix, f.median);
        std::printf("grid_frame_p90_ms%s=%.2f\n", w.suffix, f.p90);
        std::printf("grid_frame_max_ms%s=%.2f\n", w.suffix, f.max);
    }
    return 0;
}
