#pragma once
// What the benchmarks share: this thread's processor time (the machine is
// shared, so wall time includes waiting for a core), percentiles, the loop
// between 60 Hz frames, the loop's longest stall, and a fake line in a
// process of its own.
#include "fakeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace bench {

// Off screen unless told otherwise, without the platform's chatter; the
// "--rounds N" argument, or `fallback`.
inline int benchSetUp(int argc, char** argv, int fallback)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    int rounds = fallback;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));
    return rounds;
}

inline double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The q-quantile (0..1) of the figures; 0 for none.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// Runs the loop until the deadline (from `clock`'s start) the way it runs
// between frames at 60 Hz; `onTurn` gets the processor time of each turn
// that did work. processEvents never sleeps, so idle turns nap briefly.
template <class OnTurn> void idleUntil(const QElapsedTimer& clock, qint64 deadlineNs, OnTurn onTurn)
{
    while (clock.nsecsElapsed() < deadlineNs) {
        const double cpu0 = threadMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double used = threadMs() - cpu0;
        if (used > 0.05)
            onTurn(used);
        else
            QThread::usleep(300);
    }
}

// The longest the event loop went without turning, sampled by a 1 ms timer.
struct LoopWatch {
    LoopWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, double(now - last) / 1e6);
            last = now;
        });
        clock.start();
        timer.start();
    }
    // Starts a new measure from now.
    void reset()
    {
        last = clock.nsecsElapsed();
        worst = 0;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double worst = 0;
};

// The fake line as its own process at the lowest priority, standing in for a
// server elsewhere: drawing its posters must not pass for our cost. When its
// program cannot be found, it runs in this process instead.
class FakeLineProcess {
public:
    explicit FakeLineProcess(const QStringList& args = {})
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/fakeline");
        if (QFileInfo::exists(program)) {
            _process.start(QStringLiteral("nice"), QStringList{QStringLiteral("-n"), QStringLiteral("10"), program,
                                                               QStringLiteral("--size"), QStringLiteral("small")} +
                                                       args);
            if (_process.waitForReadyRead(10'000)) {
                _base = QString::fromUtf8(_process.readLine()).trimmed();
                return;
            }
            _process.kill();
            _process.waitForFinished();
        }
        _server = std::make_unique<fakeline::Server>();
        for (qsizetype i = 0; i + 1 < args.size(); i += 2)
            if (args[i] == QLatin1String("--fault")) {
                fakeline::Fault hold;
                hold.path = "/img/*";
                hold.noAnswer = true;
                _server->setFault(hold);
            }
        _server->start(0);
        _base = QString::fromStdString(_server->baseUrl());
    }
    ~FakeLineProcess()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            _process.waitForFinished(5'000);
        }
    }
    FakeLineProcess(const FakeLineProcess&) = delete;
    FakeLineProcess& operator=(const FakeLineProcess&) = delete;

    [[nodiscard]] QString base() const { return _base; }
    [[nodiscard]] const char* where() const { return _server ? "in this process" : "its own process, nice 10"; }

private:
    QProcess _process;
    std::unique_ptr<fakeline::Server> _server;
    QString _base;
};

} // namespace bench
