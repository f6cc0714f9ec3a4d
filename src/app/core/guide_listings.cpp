#include "core/guide_listings.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/xmltv.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <optional>

namespace {

constexpr qint64 kWindowMs = 1000;

qint64 earliest(qint64 a, qint64 b)
{
    return a == 0 ? b : std::min(a, b);
}

} // namespace

GuideListings::GuideListings(Clock& clock, Fetch fetch, Limits limits, QObject* parent)
    : QObject(parent), _clock(clock), _fetch(std::move(fetch)), _limits(limits)
{
    // Limits of zero would never ask for anything: the grid would wait forever.
    _limits.perSecond = std::max(_limits.perSecond, 1);
    _limits.inFlight = std::max(_limits.inFlight, 1);
    _limits.keepChannels = std::max(_limits.keepChannels, 1);
    _limits.retryAfterMs = std::max(_limits.retryAfterMs, 0);
}

GuideListings::GuideListings(Clock& clock, Fetch fetch, QObject* parent)
    : GuideListings(clock, std::move(fetch), Limits{}, parent)
{}

// Requests still running finish on their own; their answers find the object
// gone and are dropped.
GuideListings::~GuideListings() = default;

GuideListings::Fetch GuideListings::fromLine(const Xtream& line)
{
    return [line](int streamId) { return line.simpleDataTable(streamId); };
}

void GuideListings::want(const QList<int>& streamIds)
{
    ++_wishes;
    _wish = streamIds;
    for (const int id : streamIds) {
        const auto found = _channels.find(id);
        if (found != _channels.end())
            found->wanted = _wishes;
    }
    _pump();
}

bool GuideListings::known(int streamId) const
{
    return _channels.contains(streamId);
}

QList<Guide::Programme> GuideListings::programmes(int streamId, qint64 fromMs, qint64 toMs) const
{
    QList<Guide::Programme> out;
    const auto found = _channels.constFind(streamId);
    if (found == _channels.cend())
        return out;
    const QList<Stored>& all = found->programmes;
    // Starts are in order and programmes seldom overlap: begin with the last
    // one that starts at or before `fromMs`, as the whole-line guide does.
    auto at =
        std::upper_bound(all.cbegin(), all.cend(), fromMs, [](qint64 t, const Stored& p) { return t < p.startMs; });
    if (at != all.cbegin())
        --at;
    for (; at != all.cend() && at->startMs < toMs; ++at)
        if (at->stopMs > fromMs)
            out.append(Guide::Programme{at->startMs, at->stopMs, QStringView(at->title), QStringView(at->description)});
    return out;
}

bool GuideListings::archived(int streamId, qint64 startMs) const
{
    const Stored* p = _at(streamId, startMs);
    return p && p->archive;
}

const GuideListings::Stored* GuideListings::_at(int streamId, qint64 startMs) const
{
    const auto found = _channels.constFind(streamId);
    if (found == _channels.cend())
        return nullptr;
    const QList<Stored>& all = found->programmes;
    const auto at =
        std::lower_bound(all.cbegin(), all.cend(), startMs, [](const Stored& p, qint64 t) { return p.startMs < t; });
    return at != all.cend() && at->startMs == startMs ? &*at : nullptr;
}

void GuideListings::_pump()
{
    const qint64 now = _clock.nowMs();
    qint64 wakeAt = 0;
    // Looked over afresh for every start: a fetch that answers at once comes
    // back through here before the loop goes on.
    while (_asking.size() < _limits.inFlight) {
        while (!_started.empty() && now - _started.front() >= kWindowMs)
            _started.pop_front();
        std::optional<int> next;
        for (const int id : std::as_const(_wish)) {
            if (_channels.contains(id) || _asking.contains(id))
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
    const qint64 wait = std::max<qint64>(wakeAt - _clock.nowMs(), 0);
    _timer = _clock.start(int(wait), false, [this] { _onTimer(); });
}

void GuideListings::_onTimer()
{
    // The handle is mid-callback: destroying it here would destroy the
    // function that runs. It goes when the next timer fires, or with us.
    _spent = std::move(_timer);
    _pump();
}

void GuideListings::_start(int streamId)
{
    _started.push_back(_clock.nowMs());
    _asking.insert(streamId, _wishes);
    _ask(streamId);
}

QCoro::Task<void> GuideListings::_ask(int streamId)
{
    QPointer<GuideListings> self(this);
    // A copy in this frame: the object, and its own copy, may be gone before
    // the answer is.
    const Fetch fetch = _fetch;
    std::optional<QList<EpgListing>> listings;
    try {
        listings = co_await fetch(streamId);
    } catch (const XtreamException& e) {
        logLine("guia_canal", e.message());
    } catch (const std::exception& e) {
        logLine("guia_canal", QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    _answered(streamId, std::move(listings));
}

void GuideListings::_answered(int streamId, std::optional<QList<EpgListing>> listings)
{
    const quint64 askedIn = _asking.take(streamId);
    if (!listings) {
        _failedAt.insert(streamId, _clock.nowMs());
        _pump();
        return;
    }
    QList<Stored> stored;
    stored.reserve(listings->size());
    for (EpgListing& l : *listings)
        stored.append({l.startMs, l.stopMs, std::move(l.title), std::move(l.description), l.hasArchive});
    Channel& channel = _channels[streamId];
    channel.programmes = GuideTimeline::tidy(std::move(stored));
    channel.wanted = _wish.contains(streamId) ? _wishes : askedIn;
    _forgetBeyondLimit();
    _pump();
    emit arrived(streamId);
}

void GuideListings::_forgetBeyondLimit()
{
    // The rows of the present wish stay even past the limit: forgetting them
    // would only have them asked for again.
    while (_channels.size() > _limits.keepChannels) {
        auto oldest = _channels.end();
        for (auto it = _channels.begin(); it != _channels.end(); ++it)
            if (it->wanted < _wishes && (oldest == _channels.end() || it->wanted < oldest->wanted))
                oldest = it;
        if (oldest == _channels.end())
            return;
        _channels.erase(oldest);
    }
}
