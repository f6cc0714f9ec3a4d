#pragma once
// Guide listings fetched channel by channel, for lines that serve no XMLTV
// guide. Only the rows the grid shows are asked for, and slowly: servers ban
// a client that asks for every channel at once. Answers stay for the session.
#include "core/guide.h"
#include "core/xtream.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class Clock;
class TimerHandle;

class GuideListings final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int perSecond = 3;         // requests started in any one second
        int inFlight = 2;          // requests unanswered at once
        int keepChannels = 2000;   // answers kept; past it the least recently wanted go
        int retryAfterMs = 60'000; // a failed channel waits this long before it is asked again
    };
    // One channel's listings. The task it returns must not rely on the
    // function object staying alive: it may outlive this object.
    using Fetch = std::function<QCoro::Task<QList<EpgListing>>(int streamId)>;

    GuideListings(Clock& clock, Fetch fetch, Limits limits, QObject* parent = nullptr);
    GuideListings(Clock& clock, Fetch fetch, QObject* parent = nullptr);
    ~GuideListings() override;

    // Asks through the line's `get_simple_data_table`.
    [[nodiscard]] static Fetch fromLine(const Xtream& line);

    // The rows in view, most important first. Replaces the previous wish:
    // rows no longer wanted that were not yet asked for are not asked for.
    void want(const QList<int>& streamIds);
    // Whether the channel's answer is in (possibly with no programme).
    [[nodiscard]] bool known(int streamId) const;
    // The channel's programmes overlapping [fromMs, toMs), in time order. The
    // texts are views into this object's storage: valid until the next call
    // into it or the next turn of the event loop.
    [[nodiscard]] QList<Guide::Programme> programmes(int streamId, qint64 fromMs, qint64 toMs) const;
    // Whether the server keeps the channel's programme that starts at startMs.
    [[nodiscard]] bool archived(int streamId, qint64 startMs) const;

signals:
    void arrived(int streamId);

private:
    struct Stored {
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QString title;
        QString description;
        bool archive = false;
    };
    struct Channel {
        QList<Stored> programmes; // tidied: in time order, one per start
        quint64 wanted = 0;       // the wish that last held it
    };

    void _pump();
    void _onTimer();
    void _start(int streamId);
    QCoro::Task<void> _ask(int streamId);
    void _answered(int streamId, std::optional<QList<EpgListing>> listings);
    void _forgetBeyondLimit();
    [[nodiscard]] const Stored* _at(int streamId, qint64 startMs) const;

    Clock& _clock;
    Fetch _fetch;
    Limits _limits;
    QList<int> _wish;
    quint64 _wishes = 0;
    QHash<int, quint64> _asking; // channel -> the wish it was asked for in
    QHash<int, qint64> _failedAt;
    QHash<int, Channel> _channels;
    std::deque<qint64> _started; // start times within the last second, oldest first
    std::unique_ptr<TimerHandle> _timer;
    std::unique_ptr<TimerHandle> _spent; // the timer whose callback runs, kept until the next one
};
