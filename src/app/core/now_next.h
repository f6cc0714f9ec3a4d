#pragma once
// The programme on now under each channel row of every list. It comes from
// the line's whole guide when one is loaded, otherwise from the channel's
// short guide, asked for only for rows in view and slowly: servers ban a
// client that asks for every channel at once. Rows paint from what is held
// here and never wait; `changed` says when a repaint shows something new
// (an answer came, the guide changed, a programme in view ended).
#include "core/models.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class Clock;
class Guide;
class TimerHandle;
class Xtream;
struct EpgEntry;

class NowNext final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int perSecond = 4;              // short guides started in any one second
        int inFlight = 2;               // short guides unanswered at once
        int keepChannels = 3000;        // answers kept; past it the least recently wanted go
        int retryAfterMs = 60'000;      // a failed channel waits this long before it is asked again
        int emptyAgainMs = 30 * 60'000; // a channel that answered no programme is asked again after this
        int tickAtMostMs = 60'000;      // the progress lines move at least this often
    };
    struct Programme {
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QString title;
        // Elapsed at `nowMs`, 0..1.
        [[nodiscard]] double progress(qint64 nowMs) const;
        bool operator==(const Programme&) const = default;
    };
    // A channel's short guide. The task must not rely on the function
    // object staying alive: it may outlive this object.
    using Fetch = std::function<QCoro::Task<QList<EpgEntry>>(int streamId)>;
    // A channel of the catalogue by stream id (for its guide key).
    using Lookup = std::function<std::optional<LiveChannel>(int streamId)>;

    NowNext(Clock& clock, Fetch fetch, Lookup lookup, Limits limits, QObject* parent = nullptr);
    NowNext(Clock& clock, Fetch fetch, Lookup lookup, QObject* parent = nullptr);
    ~NowNext() override;

    // Asks through the line's `get_short_epg`.
    [[nodiscard]] static Fetch fromLine(const Xtream& line);

    // The rows `viewer` shows, most important first; replaces its previous
    // rows (an empty list: it shows none). Several views may want rows at
    // once; the one that asked last goes first. A viewer destroyed withdraws
    // its rows.
    void want(const QObject* viewer, const QList<int>& streamIds);
    // The whole-line guide from now on (null: none loaded).
    void setGuide(std::shared_ptr<const Guide> guide);
    // Another line: every answer and key is forgotten.
    void reset();

    // What a row paints: the programme on now, from what is held (never asks).
    [[nodiscard]] const Programme* onNow(int streamId) const;
    [[nodiscard]] qint64 nowMs() const;
    // Short guides asked for so far (for benchmarks).
    [[nodiscard]] int asked() const { return _askedCount; }

signals:
    void changed();

private:
    struct Held {
        QList<Programme> programmes; // short guide, in time order
        qint64 answeredMs = 0;
        quint64 wanted = 0; // the wish that last held it
    };

    void _rebuildWish();
    // Works out what the rows in view paint; true when that changed (and was announced).
    bool _resolve();
    void _pump();
    void _onTimer();
    void _onTick();
    void _start(int streamId);
    QCoro::Task<void> _ask(int streamId, quint64 generation);
    void _answered(int streamId, std::optional<QList<EpgEntry>> entries);
    void _forgetBeyondLimit();
    [[nodiscard]] bool _needsAsking(int streamId, qint64 now) const;
    [[nodiscard]] const QString& _guideKey(int streamId);
    [[nodiscard]] std::optional<Programme> _fromGuide(int streamId, qint64 now);

    Clock& _clock;
    Fetch _fetch;
    Lookup _lookup;
    Limits _limits;
    std::shared_ptr<const Guide> _guide;
    QList<std::pair<const QObject*, QList<int>>> _viewers; // the latest first
    QList<int> _wish;                                      // every viewer's rows, in order, once each
    quint64 _wishes = 0;
    quint64 _generation = 0; // bumped by reset(): older answers are dropped
    QHash<int, Held> _held;
    QHash<int, qint64> _failedAt;
    QHash<int, quint64> _asking;
    QHash<int, QString> _keys;    // guide keys by stream id, for the present guide
    QHash<int, Programme> _shown; // what rows in view paint
    std::deque<qint64> _started;
    std::unique_ptr<TimerHandle> _timer;
    std::unique_ptr<TimerHandle> _tick;
    std::unique_ptr<TimerHandle> _spent; // the timer whose callback runs, kept until the next one
    int _askedCount = 0;
};
