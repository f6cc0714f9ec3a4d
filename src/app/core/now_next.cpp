#include "core/now_next.h"

#include "core/clock.h"
#include "core/guide.h"
#include "core/log.h"
#include "core/xtream.h"

#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

constexpr qint64 kWindowMs = 1000;
// The short guide's length asked for: the programme on now and a few after
// it, so a channel is asked again only every few hours.
constexpr int kShortGuideLength = 4;

qint64 earliest(qint64 a, qint64 b)
{
    return a == 0 ? b : std::min(a, b);
}

QCoro::Task<QList<EpgEntry>> shortGuideOf(Xtream line, int streamId)
{
    co_return co_await line.shortEpg(streamId, kShortGuideLength);
}

} // namespace

double NowNext::Programme::progress(qint64 nowMs) const
{
    if (stopMs <= startMs)
        return 0;
    return std::clamp(double(nowMs - startMs) / double(stopMs - startMs), 0.0, 1.0);
}

NowNext::NowNext(Clock& clock, Fetch fetch, Lookup lookup, Limits limits, QObject* parent)
    : QObject(parent), _clock(clock), _fetch(std::move(fetch)), _lookup(std::move(lookup)), _limits(limits)
{
    // Limits of zero would never ask for anything: rows would stay bare forever.
    _limits.perSecond = std::max(_limits.perSecond, 1);
    _limits.inFlight = std::max(_limits.inFlight, 1);
    _limits.keepChannels = std::max(_limits.keepChannels, 1);
    _limits.retryAfterMs = std::max(_limits.retryAfterMs, 0);
    _limits.emptyAgainMs = std::max(_limits.emptyAgainMs, 1000);
    _limits.tickAtMostMs = std::max(_limits.tickAtMostMs, 1000);
}

NowNext::NowNext(Clock& clock, Fetch fetch, Lookup lookup, QObject* parent)
    : NowNext(clock, std::move(fetch), std::move(lookup), Limits{}, parent)
{}

// Requests still running finish on their own; their answers find the object
// gone and are dropped.
NowNext::~NowNext() = default;

NowNext::Fetch NowNext::fromLine(const Xtream& line)
{
    return [line](int streamId) { return shortGuideOf(line, streamId); };
}

qint64 NowNext::nowMs() const
{
    return _clock.nowMs();
}

void NowNext::want(const QObject* viewer, const QList<int>& streamIds)
{
    const auto at =
        std::find_if(_viewers.begin(), _viewers.end(), [viewer](const auto& v) { return v.first == viewer; });
    const bool known = at != _viewers.end();
    if (known) {
        if (at == _viewers.begin() && at->second == streamIds)
            return;
        _viewers.erase(at);
    } else if (streamIds.isEmpty()) {
        return;
    } else {
        connect(viewer, &QObject::destroyed, this, [this, viewer] {
            const auto gone =
                std::find_if(_viewers.begin(), _viewers.end(), [viewer](const auto& v) { return v.first == viewer; });
            if (gone == _viewers.end())
                return;
            _viewers.erase(gone);
            _rebuildWish();
        });
    }
    // A viewer with nothing in view stays listed (its destroyed connection
    // is made once), behind every other.
    if (streamIds.isEmpty())
        _viewers.append(std::pair<const QObject*, QList<int>>(viewer, {}));
    else
        _viewers.prepend(std::pair<const QObject*, QList<int>>(viewer, streamIds));
    _rebuildWish();
}

void NowNext::setGuide(std::shared_ptr<const Guide> guide)
{
    if (guide == _guide)
        return;
    _guide = std::move(guide);
    _keys.clear();
    _resolve();
    _pump();
}

void NowNext::reset()
{
    ++_generation;
    _guide.reset();
    _held.clear();
    _failedAt.clear();
    _asking.clear();
    _keys.clear();
    _started.clear();
    _timer.reset();
    _resolve();
    _pump();
}

const NowNext::Programme* NowNext::onNow(int streamId) const
{
    const auto found = _shown.constFind(streamId);
    if (found == _shown.cend())
        return nullptr;
    // Between a programme's end and the tick that follows it, say nothing
    // rather than show what has ended.
    const qint64 now = _clock.nowMs();
    return found->startMs <= now && now < found->stopMs ? &*found : nullptr;
}

void NowNext::_rebuildWish()
{
    QList<int> wish;
    QSet<int> seen;
    for (const auto& [viewer, ids] : std::as_const(_viewers))
        for (const int id : ids)
            if (!seen.contains(id)) {
                seen.insert(id);
                wish.append(id);
            }
    _wish = std::move(wish);
    ++_wishes;
    for (const int id : std::as_const(_wish)) {
        const auto found = _held.find(id);
        if (found != _held.end())
            found->wanted = _wishes;
    }
    _resolve();
    _pump();
}

const QString& NowNext::_guideKey(int streamId)
{
    auto found = _keys.find(streamId);
    if (found == _keys.end()) {
        QString key;
        if (_lookup)
            if (const std::optional<LiveChannel> channel = _lookup(streamId))
                key = _guide->channelKey(channel->epgChannelId(), channel->name());
        found = _keys.insert(streamId, key);
    }
    return *found;
}

std::optional<NowNext::Programme> NowNext::_fromGuide(int streamId, qint64 now)
{
    if (!_guide)
        return std::nullopt;
    const QString& key = _guideKey(streamId);
    if (key.isEmpty())
        return std::nullopt;
    for (const Guide::Programme& p : _guide->programmes(key, now, now + 1))
        if (p.startMs <= now && now < p.stopMs)
            return Programme{p.startMs, p.stopMs, p.title.toString()};
    return std::nullopt;
}

bool NowNext::_resolve()
{
    const qint64 now = _clock.nowMs();
    QHash<int, Programme> shown;
    qint64 nextEnd = 0;
    for (const int id : std::as_const(_wish)) {
        std::optional<Programme> on = _fromGuide(id, now);
        if (!on) {
            const auto held = _held.constFind(id);
            if (held != _held.cend())
                for (const Programme& p : held->programmes)
                    if (p.startMs <= now && now < p.stopMs) {
                        on = p;
                        break;
                    }
        }
        if (!on)
            continue;
        nextEnd = earliest(nextEnd, on->stopMs);
        shown.insert(id, std::move(*on));
    }
    const bool same = shown == _shown;
    _shown = std::move(shown);
    // One timer for every row in view: the first programme among them to
    // end, and the progress lines move meanwhile. It also brings channels
    // whose short guide has run out back into the queue.
    if (_wish.isEmpty()) {
        _tick.reset();
    } else {
        const qint64 due = std::min(nextEnd == 0 ? now + _limits.tickAtMostMs : nextEnd, now + _limits.tickAtMostMs);
        _tick = _clock.start(int(std::max<qint64>(due - now, 0)), false, [this] { _onTick(); });
    }
    if (!same)
        emit changed();
    return !same;
}

void NowNext::_onTick()
{
    // The handle is mid-callback: destroying it here would destroy the
    // function that runs. It goes when the next timer fires, or with us.
    _spent = std::move(_tick);
    const bool announced = _resolve();
    _pump();
    // The progress lines moved even when no programme changed.
    if (!announced)
        emit changed();
}

bool NowNext::_needsAsking(int streamId, qint64 now) const
{
    if (_asking.contains(streamId) || _shown.contains(streamId))
        return false;
    const auto held = _held.constFind(streamId);
    if (held == _held.cend())
        return true;
    if (held->programmes.isEmpty())
        return now - held->answeredMs >= _limits.emptyAgainMs;
    // Asked again only once what it said has run out, not for a gap in it.
    return held->programmes.constLast().stopMs <= now;
}

void NowNext::_pump()
{
    const qint64 now = _clock.nowMs();
    qint64 wakeAt = 0;
    while (_asking.size() < _limits.inFlight) {
        while (!_started.empty() && now - _started.front() >= kWindowMs)
            _started.pop_front();
        std::optional<int> next;
        for (const int id : std::as_const(_wish)) {
            if (!_needsAsking(id, now))
                continue;
            const auto failed = _failedAt.find(id);
            if (failed != _failedAt.end()) {
                if (now - *failed < _limits.retryAfterMs) {
                    wakeAt = earliest(wakeAt, *failed + _limits.retryAfterMs);
                    continue;
                }
                _failedAt.erase(failed);
            }
            next = id;
            break;
        }
        if (!next)
            break;
        if (qsizetype(_started.size()) >= _limits.perSecond) {
            wakeAt = earliest(wakeAt, _started.front() + kWindowMs);
            break;
        }
        _start(*next);
    }
    if (wakeAt == 0) {
        _timer.reset();
        return;
    }
    _timer = _clock.start(int(std::max<qint64>(wakeAt - now, 0)), false, [this] { _onTimer(); });
}

void NowNext::_onTimer()
{
    _spent = std::move(_timer);
    _pump();
}

void NowNext::_start(int streamId)
{
    _started.push_back(_clock.nowMs());
    _asking.insert(streamId, _wishes);
    ++_askedCount;
    _ask(streamId, _generation);
}

QCoro::Task<void> NowNext::_ask(int streamId, quint64 generation)
{
    QPointer<NowNext> self(this);
    // A copy in this frame: the object, and its own copy, may be gone before
    // the answer is.
    const Fetch fetch = _fetch;
    std::optional<QList<EpgEntry>> entries;
    try {
        entries = co_await fetch(streamId);
    } catch (const XtreamException& e) {
        logLine("ahora_canal", e.message());
    } catch (const std::exception& e) {
        logLine("ahora_canal", QString::fromUtf8(e.what()));
    }
    if (!self || generation != _generation)
        co_return;
    _answered(streamId, std::move(entries));
}

void NowNext::_answered(int streamId, std::optional<QList<EpgEntry>> entries)
{
    const quint64 askedIn = _asking.take(streamId);
    if (!entries) {
        _failedAt.insert(streamId, _clock.nowMs());
        _pump();
        return;
    }
    Held held;
    held.answeredMs = _clock.nowMs();
    held.wanted = _wish.contains(streamId) ? _wishes : askedIn;
    for (const EpgEntry& e : std::as_const(*entries)) {
        if (!e.start.isValid() || !e.stop.isValid())
            continue;
        const qint64 start = e.start.toMSecsSinceEpoch(), stop = e.stop.toMSecsSinceEpoch();
        if (stop > start)
            held.programmes.append(Programme{start, stop, e.title});
    }
    std::stable_sort(held.programmes.begin(), held.programmes.end(),
                     [](const Programme& a, const Programme& b) { return a.startMs < b.startMs; });
    _held.insert(streamId, std::move(held));
    _forgetBeyondLimit();
    _resolve();
    _pump();
}

void NowNext::_forgetBeyondLimit()
{
    // The rows of the present wish stay even past the limit: forgetting them
    // would only have them asked for again.
    if (_held.size() <= _limits.keepChannels)
        return;
    QList<std::pair<quint64, int>> byAge;
    byAge.reserve(_held.size());
    for (auto it = _held.cbegin(); it != _held.cend(); ++it)
        if (it->wanted < _wishes)
            byAge.append({it->wanted, it.key()});
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [wanted, id] : std::as_const(byAge)) {
        if (_held.size() <= _limits.keepChannels)
            break;
        _held.remove(id);
    }
}
