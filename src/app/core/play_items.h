#pragma once
// Turns catalogue records into what the player page plays. The page knows
// nothing of the catalogue, the session or the profile store: every item
// carries its finished URL and the callbacks that store its progress.
#include "core/catchup.h"
#include "core/models.h"
#include "core/xtream.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorofwd.h>

class ProfileStore;

// A channel's past programme played through the line's catch-up. The page
// asks for addresses by moment and form, and knows nothing of the line.
struct CatchupPlay {
    qint64 startMs = 0; // UTC
    qint64 stopMs = 0;
    QString title;
    // The address that serves the programme from `fromMs` (UTC) in a form;
    // lines name whole minutes, so it starts at requestMoment(fromMs).
    std::function<QString(qint64 fromMs, CatchupForm form)> address;
    QString formKey; // the preferences key of the line's working form

    [[nodiscard]] double lengthSeconds() const { return double(stopMs - startMs) / 1000.0; }
    // The moment a request for `fromMs` really starts at: its minute.
    [[nodiscard]] static qint64 requestMoment(qint64 fromMs) { return fromMs - (fromMs % 60'000 + 60'000) % 60'000; }
};

struct PlayItem {
    using Progress = std::function<void(std::chrono::milliseconds position, std::chrono::milliseconds duration)>;

    QString title;    // channel, movie, or the series of an episode
    QString subtitle; // "T{season} · E{number} · {title}" for episodes, else empty
    QString url;
    std::optional<std::chrono::milliseconds> start; // none: from the beginning
    bool live = false;
    QString logo;
    int number = 0;
    std::optional<int> streamId;   // live channels: the guide's key
    Progress onProgress;           // none for live channels
    std::function<void()> onStart; // episodes: after each open has completed
    QString kind;                  // "serie" for episodes
    // A channel playing one of its past programmes instead of its live
    // stream (url stays the live one, for going back to it).
    std::optional<CatchupPlay> catchup;
    // Channels whose line keeps their past: a programme of theirs (UTC ms) to
    // catch up on; none for the others.
    std::function<CatchupPlay(qint64 startMs, qint64 stopMs, const QString& title)> archive;

    // The name the item is reported under.
    [[nodiscard]] QString nombre() const;
    // "vivo", "serie" or "pelicula".
    [[nodiscard]] QString contentType() const;
};

// A stream id to its coming programmes; failures leave as exceptions.
using EpgLoader = std::function<QCoro::Task<QList<EpgEntry>>(int streamId)>;

// The items of each kind of playback. They take only what the items need:
// the line's client for the URLs and, for what keeps a place, the profile
// store that the callbacks write to (it must outlive the items).
class PlayItems final {
public:
    PlayItems() = delete;

    // `hls`: the session's preferred live format. With `catchup`, channels
    // that keep their past (archiveDays() > 0) can play it.
    [[nodiscard]] static QList<PlayItem> live(const Xtream& xtream, bool hls, const QList<LiveChannel>& channels,
                                              const std::optional<CatchupLine>& catchup = std::nullopt);
    // A programme of the channel `streamId` (UTC ms) through the line's catch-up.
    [[nodiscard]] static CatchupPlay catchup(const CatchupLine& line, int streamId, qint64 startMs, qint64 stopMs,
                                             const QString& title);
    [[nodiscard]] static PlayItem movie(const Xtream& xtream, ProfileStore& profiles, const Movie& movie, bool resume);
    // `cover` may be empty (then the series' own); `season` as the detail screen names it.
    [[nodiscard]] static QList<PlayItem> episodes(const Xtream& xtream, ProfileStore& profiles, const Series& series,
                                                  const QString& cover, const QString& season,
                                                  const QList<Episode>& episodes, int index, bool resume);

    // The guide of live items: each request keeps its own copy of the client,
    // so the page may drop the loader while an answer is on its way.
    [[nodiscard]] static EpgLoader shortGuide(const Xtream& xtream);
};
