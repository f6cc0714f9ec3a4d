// The speed measurement against the fake line's panel throttled at known
// rates, the way the report flow and the settings card run it (two downloads
// for 6 s). Each rate prints one line:
//   set_mbps=N measured_mbps=M error_pct=E
// The measurement should land within 15 % of the set rate.
//   speed_bench [--seconds S] [RATE...]
#include "core/clock.h"
#include "core/fallas.h"
#include "core/http.h"
#include "fakeline.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QCoro::Task<void> measure(Fallas* fallas, std::chrono::milliseconds window, double* out, QEventLoop* loop)
{
    *out = co_await fallas->medirVelocidad(window);
    loop->quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::chrono::milliseconds window = Fallas::measureWindow;
    std::vector<double> rates;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--seconds" && i + 1 < argc)
            window = std::chrono::milliseconds(qint64(std::atof(argv[++i]) * 1000));
        else
            rates.push_back(std::atof(argv[i]));
    }
    if (rates.empty())
        rates = {8, 20, 80};

    fakeline::Server server;
    if (!server.start(0))
        return std::fprintf(stderr, "speed_bench: the fake line cannot listen\n"), 1;
    Http http;
    const QString panel = QString::fromStdString(server.baseUrl()) + QStringLiteral("/panel");
    Fallas fallas(http, panel, Clock::system(), QString(), QString());
    int misses = 0;
    for (const double rate : rates) {
        server.setSpeedMbps(rate);
        double measured = -1;
        QEventLoop loop;
        auto task = measure(&fallas, window, &measured, &loop);
        loop.exec();
        const double error = measured < 0 ? 100 : std::abs(measured - rate) / rate * 100;
        misses += error > 15;
        std::printf("set_mbps=%g measured_mbps=%.2f error_pct=%.1f\n", rate, measured, error);
        std::fflush(stdout);
    }
    std::printf("within 15 %%: %s\n", misses ? "MISSED" : "met");
    http.clearConnectionCache();
    server.stop();
    return 0;
}
