// The home section on the large fake line, as a viewer meets it after
// choosing a profile: from making the screen to its first paint with every
// row in place, then the event loop's longest turn over the next two seconds
// while posters and logos arrive from a fake line in its own process.
//
//   home_bench [--rounds N]
//
// Prints key=value figures: home_ready_ms (median of the rounds, the UI
// thread's processor time) and max_stall_ms (the longest loop turn seen).
#include "bench_app.h"
#include "bench_support.h"
#include "sections/home/home_screen.h"
#include "ui/brand_theme.h"

#include <QApplication>
#include <QElapsedTimer>

#include <vector>

int main(int argc, char** argv)
{
    const int rounds = bench::benchSetUp(argc, argv, 5);
    QApplication qapp(argc, argv);
    applyBrandTheme(qapp);

    bench::FakeLineProcess line;
    bench::App app;
    if (!bench::loadLargeLine(app, line.base().toStdString()))
        return 1;

    bench::fillLibrary(app);

    std::vector<double> ready, turns;
    for (int r = 0; r < rounds; ++r) {
        const double cpu0 = bench::threadMs();
        HomeScreen screen(app.services, nullptr);
        screen.resize(1360, 820);
        screen.show();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen.repaint();
        ready.push_back(bench::threadMs() - cpu0);
        QElapsedTimer clock;
        clock.start();
        bench::idleUntil(clock, 2'000'000'000, [&](double used) { turns.push_back(used); });
        std::printf("  round %d: ready %.2f ms, %lld rows\n", r + 1, ready.back(),
                    qlonglong(screen.rowTitles().size()));
    }
    std::printf("home_ready_ms=%.2f\n", bench::quantile(ready, 0.5));
    std::printf("max_stall_ms=%.2f\n", bench::quantile(turns, 1.0));
    std::printf("loop_turn_p90_ms=%.2f\n", bench::quantile(turns, 0.9));
    app.http.clearConnectionCache();
    return 0;
}
