#pragma once
// Time and timers behind one seam, so tests can drive a 300 s refresh or a
// watchdog without sleeping.
#include <QDateTime>

#include <functional>
#include <memory>

class TimerHandle {
public:
    virtual ~TimerHandle() = default; // destroying the handle stops the timer
};

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual qint64 nowMs() const; // milliseconds since the Unix epoch
    [[nodiscard]] QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // Calls fn after ms (and every ms when repeat) on the calling thread's loop.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> start(int ms, bool repeat, std::function<void()> fn);

    static Clock& system(); // the real, stateless clock
};

// A clock that moves only when told; due timers fire inside advance().
class ManualClock final : public Clock {
public:
    static constexpr qint64 defaultStartMs = 1'767'225'600'000; // 2026-01-01 00:00 UTC
    explicit ManualClock(qint64 startMs = defaultStartMs);
    ~ManualClock() override;
    [[nodiscard]] qint64 nowMs() const override { return _now; }
    [[nodiscard]] std::unique_ptr<TimerHandle> start(int ms, bool repeat, std::function<void()> fn) override;
    void advance(qint64 ms);
    [[nodiscard]] int pendingTimers() const;

private:
    struct Entry;
    class Handle;
    qint64 _now;
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> _entries;
};
