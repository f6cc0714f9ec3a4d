/*
 * Turns channels, films and episodes into PlayItems, each holding its texts, its address and the
 * callbacks that belong to it. Lists keep the order of their input, one item per entry. Progress
 * and recent-series callbacks hold a bare pointer to the ProfileStore, so the store must outlive
 * the items made with it. What else the callbacks need is copied into them, so the channel, film
 * or episode lists may go once the items exist.
 */
#include "core/play_items.h"

#include "core/profiles.h"

#include <QtNumeric>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <limits>

using std::chrono::milliseconds;

QString PlayItem::nombre() const
{
    // Only episodes carry the subtitle here, as in "Serie · T1 · E3 · Piloto".
    if (kind == QLatin1String("serie") && !subtitle.isEmpty())
        return title + QStringLiteral(" · ") + subtitle;
    return title;
}

QString PlayItem::contentType() const
{
    // Tested before kind, which live() leaves unset: otherwise a channel would fall through to
    // "pelicula", the answer for an empty kind.
    if (live)
        return QStringLiteral("vivo");
    return kind.isEmpty() ? QStringLiteral("pelicula") : kind;
}

QList<PlayItem> PlayItems::live(const Xtream& xtream, bool hls, const QList<LiveChannel>& channels,
                                const std::optional<CatchupLine>& catchup)
{
    QList<PlayItem> items;
    items.reserve(channels.size());
    for (const LiveChannel& channel : channels) {
        PlayItem item;
        item.title = channel.name().toString();
        item.url = xtream.liveUrl(channel.streamId(), hls);
        item.live = true;
        item.logo = channel.streamIcon().toString();
        item.number = channel.num();
        item.streamId = channel.streamId();
        // Without a catch-up line or archive days the callback stays unset.
        if (catchup && channel.archiveDays() > 0) {
            const int id = channel.streamId();
            item.archive = [line = *catchup, id](qint64 startMs, qint64 stopMs, const QString& title) {
                return PlayItems::catchup(line, id, startMs, stopMs, title);
            };
        }
        items << item;
    }
    return items;
}

CatchupPlay PlayItems::catchup(const CatchupLine& line, int streamId, qint64 startMs, qint64 stopMs,
                               const QString& title)
{
    CatchupPlay play;
    play.startMs = startMs;
    play.stopMs = stopMs;
    play.title = title;
    play.formKey = line.formKey;
    // Works out the request anew for each starting moment: the end stays fixed, so a later fromMs
    // asks for fewer minutes.
    play.address = [line, streamId, stopMs](qint64 fromMs, CatchupForm form) {
        CatchupRequest request;
        request.base = line.base;
        request.user = line.user;
        request.password = line.password;
        request.streamId = streamId;
        request.hls = line.hls;
        request.startUtcMs = CatchupPlay::requestMoment(fromMs);
        // Up to the programme's end, whole minutes rounded up (a programme
        // longer than a year is no programme: bounded, never overflowing).
        qint64 span = 0;
        // On overflow the difference is unusable, so the order of the two moments picks the
        // largest span or none, and the clamp below bounds it.
        if (qSubOverflow(stopMs, request.startUtcMs, &span))
            span = stopMs > request.startUtcMs ? std::numeric_limits<qint64>::max() : 0;
        // A start at or past the end gives 0. The upper bound is 527,040 minutes, which fits the
        // int below.
        span = std::clamp<qint64>(span, 0, 366LL * 24 * 3600 * 1000);
        // 90,000 ms gives 149,999 / 60,000 = 2 minutes; exactly 60,000 ms stays 1.
        request.minutes = int((span + 59'999) / 60'000);
        return catchupUrl(request, line.clock, form);
    };
    return play;
}

PlayItem PlayItems::movie(const Xtream& xtream, ProfileStore& profiles, const Movie& movie, bool resume)
{
    PlayItem item;
    item.title = movie.name().toString();
    item.url = xtream.movieUrl(movie.streamId(), movie.containerExtension().toString());
    // Looked up by the raw name, not the title shown; with no entry, start keeps its default.
    if (resume)
        if (const std::optional<ResumeEntry> entry = profiles.movieResume(movie.rawName().toString()))
            item.start = entry->position();
    ProfileStore* store = &profiles;
    item.onProgress = [store, movie](milliseconds position, milliseconds duration) {
        store->saveMovieProgress(movie, position, duration);
    };
    return item;
}

QList<PlayItem> PlayItems::episodes(const Xtream& xtream, ProfileStore& profiles, const Series& series,
                                    const QString& cover, const QString& season, const QList<Episode>& episodes,
                                    int index, bool resume)
{
    ProfileStore* store = &profiles;
    const QString seriesName = series.name().toString();
    // The library knows the series and its episodes by the names as sent.
    const QString libraryName = series.rawName().toString();
    QList<PlayItem> items;
    items.reserve(episodes.size());
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const Episode& episode = episodes[i];
        LastEpisode last;
        last.seriesId = series.seriesId();
        last.seriesName = libraryName;
        last.cover = cover.isEmpty() ? series.cover().toString() : cover;
        last.season = season;
        last.episodeId = episode.id;
        last.episodeNum = episode.episodeNum;
        last.title = episode.title;
        last.ext = episode.containerExtension;
        // One key serves both the resume lookup below and the progress saved later.
        last.key = ProfileStore::episodeKey(libraryName, season, episode.rawTitle());

        PlayItem item;
        // Only the chosen episode resumes; an index outside the list resumes none.
        if (resume && i == index)
            if (const std::optional<ResumeEntry> entry = store->episodeResume(last.key))
                item.start = entry->position();
        item.title = seriesName;
        item.subtitle = QStringLiteral("T%1 · E%2 · %3").arg(season).arg(episode.episodeNum).arg(episode.title);
        item.url = xtream.episodeUrl(episode.id, episode.containerExtension);
        item.kind = QStringLiteral("serie");
        item.onProgress = [store, last](milliseconds position, milliseconds duration) {
            store->saveEpisodeProgress(last, position, duration);
        };
        item.onStart = [store, series] { store->addRecentSeries(series); };
        items << item;
    }
    return items;
}

namespace {

// Parameters are taken by value so that the coroutine's frame owns them: references could dangle
// while it is suspended.
QCoro::Task<QList<EpgEntry>> shortGuideOf(Xtream xtream, int streamId)
{
    co_return co_await xtream.shortEpg(streamId, 4);
}

} // namespace

EpgLoader PlayItems::shortGuide(const Xtream& xtream)
{
    // A plain lambda calling a coroutine, not one itself: captures live in the lambda object,
    // which may be gone before the answer comes.
    return [xtream](int streamId) { return shortGuideOf(xtream, streamId); };
}
