/*
 * Appends start-up marks and event-loop stalls to the text file named by an environment variable.
 * An event filter on the application sees the window's first expose and the shell being shown: the
 * expose leads to a 1 ms heartbeat that measures stalls, the show to a 2 ms poll that waits for
 * cross-fades to end. The catalogue's status signal gives the remaining mark. The marks share one
 * worst-gap value, written and then reset by each, so the order in which they arrive decides which
 * one reports a stall.
 */
#include "shell/startup_trace.h"

#include "core/catalog.h"
#include "shell/shell.h"
#include "ui/fade_switcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <ctime>

namespace startup_trace {
namespace {

double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // 2 s and 500,000 ns become 2000.5 ms.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double monotonicMs()
{
    return clockMs(CLOCK_MONOTONIC);
}

// This thread's processor time.
double threadCpuMs()
{
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

class Tracer final : public QObject {
public:
    Tracer(QString path, QWidget& window, Catalog& catalog) : QObject(&window), _path(std::move(path)), _window(&window)
    {
        // A 1 ms timer that notes the longest gap between its turns.
        _beat.setInterval(1);
        connect(&_beat, &QTimer::timeout, this, [this] {
            const double now = monotonicMs();
            if (_last > 0 && now - _last > _worst)
                _worst = now - _last;
            // A gap above 16 ms, about one frame at 60 Hz, also gets a line of its own, as often
            // as it happens. It still counts for the next mark: a 40 ms gap writes 40.0 here and
            // leaves _worst at 40 or more.
            if (_last > 0 && now - _last > 16)
                _write("stall", now - _last);
            _last = now;
        });
        connect(&catalog, &Catalog::statusChanged, this, [this, &catalog] {
            if (catalog.status() == CatalogStatus::Ready && !_marked.contains("catalog_ready")) {
                _mark("catalog_ready");
                // What the catalogue's way in (download or cache) cost this thread, in all.
                _write("ui_cpu", threadCpuMs());
            }
        });
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The expose is painted and flushed as it is handled; the next turn is after it.
        if (event->type() == QEvent::Expose && !_marked.contains("first_frame")) {
            if (auto* w = qobject_cast<QWindow*>(watched); w && w->isExposed() && _window &&
                                                           _window->windowHandle() == w)
                QTimer::singleShot(0, this, [this] {
                    _mark("first_frame");
                    // Gaps are counted from here, so the work before the first frame is not
                    // reported as a stall.
                    _last = monotonicMs();
                    _beat.start();
                });
        }
        if (event->type() == QEvent::Show && !_watchingShell && qobject_cast<Shell*>(watched)) {
            _watchingShell = true;
            _shell = static_cast<QWidget*>(watched);
            _poll.setInterval(2);
            connect(&_poll, &QTimer::timeout, this, [this] { _checkShell(); });
            _poll.start();
        }
        // False lets the event go on to its receiver; the tracer only watches.
        return false;
    }

private:
    // Usable once no cross-fade above the shell is running; marked on the turn after.
    void _checkShell()
    {
        if (!_shell || !_shell->isVisible())
            return;
        if (FadeSwitcher::fadingAbove(_shell))
            return;
        // Stopped before the mark is queued, so later ticks do not queue it again.
        _poll.stop();
        QTimer::singleShot(0, this, [this] { _mark("shell_usable"); });
    }

    void _mark(const char* name)
    {
        if (_marked.contains(name))
            return;
        _marked.insert(name);
        _write(name, _worst);
        _worst = 0;
    }

    void _write(const char* name, double stallMs)
    {
        // Opened and closed for each line, so earlier lines are already in the file if the process
        // ends abruptly. If the file can't be opened, the line is dropped.
        QFile out(_path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            out.write(QByteArray(name) + ' ' + QByteArray::number(monotonicMs(), 'f', 1) + ' ' +
                      QByteArray::number(stallMs, 'f', 1) + '\n');
    }

    QString _path;
    QPointer<QWidget> _window;
    QPointer<QWidget> _shell;
    QTimer _beat;
    QTimer _poll;
    QSet<QByteArray> _marked;
    double _last = 0;
    double _worst = 0;
    bool _watchingShell = false;
};

} // namespace

void install(QWidget& window, Catalog& catalog)
{
    const QString path = qEnvironmentVariable("MIRALTV_STARTUP_TRACE");
    // The window is the tracer's parent and deletes it.
    if (!path.isEmpty())
        new Tracer(path, window, catalog);
}

} // namespace startup_trace
