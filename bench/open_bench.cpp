// Opening what a viewer opens most on the large fake line (120,000 films,
// 25,000 series, 30,000 channels), signed in to it: a film's page, a series
// page, the live TV section and the home section. Each is made, laid out and
// painted inside a 1360 x 820 window, a different title each round; the
// figure is the wall time from the click's handler making it to the end of
// its first paint (the UI thread is blocked all along). Then the loop runs
// for two seconds while its details, posters and (live TV) the preview
// arrive from the fake line, a process of its own, and its longest stall is
// noted.
//
//   open_bench [--rounds N]
//
// Prints, per view: <view>_first_paint_ms (median of the rounds),
// <view>_cold_ms (the first opening in the process) and <view>_max_stall_ms.
#include "bench_app.h"
#include "bench_support.h"

#include "core/motor.h"
#include "pages/movie/movie_detail.h"
#include "pages/series/series_detail.h"
#include "sections/home/home_screen.h"
#include "sections/live/live_screen.h"
#include "ui/brand_theme.h"
#include "ui/video_surface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Figures {
    std::vector<double> paint;
    double stall = 0;
};

// Makes one view with `make`, paints it, then lets it settle while noting the loop's stalls.
void openOnce(QWidget& window, const std::function<QWidget*(QWidget*)>& make, Figures& figures)
{
    bench::LoopWatch loop;
    QElapsedTimer wall;
    wall.start();
    std::unique_ptr<QWidget> view(make(&window));
    view->setGeometry(window.rect());
    view->show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view->repaint();
    figures.paint.push_back(double(wall.nsecsElapsed()) / 1e6);
    loop.reset();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    figures.stall = std::max(figures.stall, loop.worst);
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Players of the live preview go once mpv is idle.
    QElapsedTimer gone;
    gone.start();
    while (Player::instances() > 0 && gone.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::benchSetUp(argc, argv, 5);
    QApplication qapp(argc, argv);
    applyBrandTheme(qapp);

    bench::FakeLineProcess line({QStringLiteral("--size"), QStringLiteral("large"), QStringLiteral("--no-tls")});
    bench::App app;
    QCoro::waitFor(app.session.login(QString::fromLatin1(fakeline::kDemoUser),
                                     QString::fromLatin1(fakeline::kDemoPass), line.base()));
    if (!bench::loadLargeLine(app, line.base().toStdString()))
        return 1;

    // What the program has done by the time a viewer opens anything.
    warmBrandFonts(qApp);
    VideoSurface::probeRenderer();
    Player::prepare();
    QWidget window;
    window.resize(1360, 820);
    window.show();
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }

    const Items<Movie> movies = app.catalog.movies();
    const Items<Series> series = app.catalog.series();
    struct View {
        const char* key;
        std::function<QWidget*(QWidget*, int)> make;
    };
    const View views[] = {
        {"movie_page",
         [&](QWidget* parent, int r) {
             return new MovieDetail(app.services, movies[(r * 7919 + 11) % movies.size()], parent);
         }},
        {"series_page",
         [&](QWidget* parent, int r) {
             return new SeriesDetail(app.services, series[(r * 3571 + 5) % series.size()], false, parent);
         }},
        {"live_section",
         [&](QWidget* parent, int) {
             return new LiveScreen(app.services, parent, PlayerConfig::preview().silent());
         }},
        {"home_section", [&](QWidget* parent, int) { return new HomeScreen(app.services, nullptr, parent); }},
    };
    double worst = 0;
    for (const View& view : views) {
        Figures figures;
        for (int r = 0; r < rounds; ++r)
            openOnce(window, [&](QWidget* parent) { return view.make(parent, r); }, figures);
        const double cold = figures.paint.front();
        std::printf("%s_first_paint_ms=%.1f\n", view.key, bench::quantile(figures.paint, 0.5));
        std::printf("%s_cold_ms=%.1f\n", view.key, cold);
        std::printf("%s_max_stall_ms=%.1f\n", view.key, figures.stall);
        std::fflush(stdout);
        worst = std::max(worst, figures.stall);
    }
    std::printf("open_max_stall_ms=%.1f\n", worst);
    app.http.clearConnectionCache();
    return 0;
}
