/*
 * Supplies timers in two ways: Clock runs them on Qt's event loop, and ManualClock keeps them in a
 * list that advance() works through in order of due time. Either way the caller owns the returned
 * handle, and dropping it stops the timer.
 */
#include "core/clock.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(int ms, bool repeat, std::function<void()> fn)
    {
        _timer.setSingleShot(!repeat);
        // A coarse timer may be 5 % off: 150 ms on a 3 s reconnect. The
        // app's timers are few and their moments are promised to the user.
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(ms);
        QObject::connect(&_timer, &QTimer::timeout, std::move(fn));
        _timer.start();
    }

private:
    QTimer _timer;
};

} // namespace

qint64 Clock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<TimerHandle> Clock::start(int ms, bool repeat, std::function<void()> fn)
{
    return std::make_unique<QtTimerHandle>(ms, repeat, std::move(fn));
}

Clock& Clock::system()
{
    static Clock clock;
    return clock;
}

struct ManualClock::Entry {
    qint64 due = 0;
    int interval = 0;
    bool repeat = false;
    bool alive = true;
    std::function<void()> fn;
};

class ManualClock::Handle final : public TimerHandle {
public:
    explicit Handle(std::shared_ptr<Entry> e) : _e(std::move(e)) {}
    // Only marks the entry, so a callback may drop any handle, its own included, while advance()
    // runs; the next pass removes it.
    ~Handle() override { _e->alive = false; }

private:
    std::shared_ptr<Entry> _e;
};

ManualClock::ManualClock(qint64 startMs)
    : _now(startMs), _entries(std::make_shared<std::vector<std::shared_ptr<Entry>>>())
{}

ManualClock::~ManualClock() = default;

std::unique_ptr<TimerHandle> ManualClock::start(int ms, bool repeat, std::function<void()> fn)
{
    auto e = std::make_shared<Entry>();
    e->due = _now + std::max(ms, 0);
    // At least 1 ms, because a repeating timer with interval 0 would stay due and advance() would
    // never end.
    e->interval = std::max(ms, 1);
    e->repeat = repeat;
    e->fn = std::move(fn);
    _entries->push_back(e);
    return std::make_unique<Handle>(e);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = _now + ms;
    auto entries = _entries; // a callback may start new timers
    for (;;) {
        std::erase_if(*entries, [](const auto& e) { return !e->alive; });
        std::shared_ptr<Entry> next;
        // The strict comparison lets timers due at the same moment fire in the order they were
        // started.
        for (const auto& e : *entries)
            if (e->due <= target && (!next || e->due < next->due))
                next = e;
        if (!next)
            break;
        _now = std::max(_now, next->due);
        // Rescheduled before the call: with a 300 ms repeat, advance(1000) fires at 300, 600 and
        // 900 and leaves 1200 pending.
        if (next->repeat)
            next->due += next->interval;
        else
            next->alive = false;
        auto fn = next->fn;
        fn();
    }
    _now = target;
}

int ManualClock::pendingTimers() const
{
    return int(std::count_if(_entries->begin(), _entries->end(), [](const auto& e) { return e->alive; }));
}
