/*
 * Builds the items for a channel list, a movie or a run of episodes and opens the player on them.
 * Each launcher calls its matching builder, then awaits PlayerScreen::open with the list and a
 * start index, so the list builders keep one item per record in the order given. Saved positions
 * are read once, while the items are built. Later progress flows back through callbacks that hold
 * a plain pointer to the profile store, which therefore has to outlive every item. Only live
 * playback passes a guide loader.
 */
#include "playback.h"

#include "core/profiles.h"
#include "core/session.h"
#include "screens/player_screen.h"
#include "screens/services.h"

#include <qcoro/qcorotask.h>

using std::chrono::milliseconds;

QString PlayItem::nombre() const
{
    // For title "Faro" and subtitle "T1 · E3 · Niebla" this gives "Faro · T1 · E3 · Niebla";
    // without a subtitle the separator is left out too.
    if (kind == QLatin1String("serie") && !subtitle.isEmpty())
        return title + QStringLiteral(" · ") + subtitle;
    return title;
}

QString PlayItem::contentType() const
{
    // Tested before `kind`, because liveItems leaves `kind` empty and a channel would otherwise be
    // reported as "pelicula". movieItem leaves it empty as well and relies on that fallback.
    if (live)
        return QStringLiteral("vivo");
    return kind.isEmpty() ? QStringLiteral("pelicula") : kind;
}

QList<PlayItem> Playback::liveItems(Services& services, const QList<LiveChannel>& channels)
{
    const Xtream xtream = services.session.xtream();
    const bool hls = services.session.preferHls();
    QList<PlayItem> items;
    items.reserve(channels.size());
    // No channel is skipped: the caller's index counts positions in `channels` and is used
    // unchanged on the result.
    for (const LiveChannel& channel : channels) {
        PlayItem item;
        item.title = channel.name().toString();
        item.url = xtream.liveUrl(channel.streamId(), hls);
        item.live = true;
        item.logo = channel.streamIcon().toString();
        item.number = channel.num();
        item.streamId = channel.streamId();
        items << item;
    }
    return items;
}

PlayItem Playback::movieItem(Services& services, const Movie& movie, bool resume)
{
    PlayItem item;
    item.title = movie.name().toString();
    item.url = services.session.xtream().movieUrl(movie.streamId(), movie.containerExtension().toString());
    // With no saved entry, or with `resume` false, `start` stays unset, which differs from a
    // stored position of zero.
    if (resume)
        if (const std::optional<ResumeEntry> entry = services.profiles.movieResume(item.title))
            item.start = entry->position();
    ProfileStore* profiles = &services.profiles;
    // The movie is captured by value, since the callback runs long after the caller's reference
    // may have gone.
    item.onProgress = [profiles, movie](milliseconds position, milliseconds duration) {
        profiles->saveMovieProgress(movie, position, duration);
    };
    return item;
}

QList<PlayItem> Playback::episodeItems(Services& services, const Series& series, const QString& cover,
                                       const QString& season, const QList<Episode>& episodes, int index, bool resume)
{
    const Xtream xtream = services.session.xtream();
    ProfileStore* profiles = &services.profiles;
    const QString seriesName = series.name().toString();
    QList<PlayItem> items;
    items.reserve(episodes.size());
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const Episode& episode = episodes[i];
        LastEpisode last;
        last.seriesId = series.seriesId();
        last.seriesName = seriesName;
        // An explicit cover wins; the series' own is only the fallback, and the chosen one is
        // stored with the progress.
        last.cover = cover.isEmpty() ? series.cover().toString() : cover;
        last.season = season;
        last.episodeId = episode.id;
        last.episodeNum = episode.episodeNum;
        last.title = episode.title;
        last.ext = episode.containerExtension;
        // The same key finds the saved position below and travels inside `last` when progress is
        // stored, so both sides have to build it alike.
        last.key = ProfileStore::episodeKey(seriesName, season, episode.title);

        PlayItem item;
        // Only the episode the user picked resumes. The others start from the beginning even if
        // they have a saved position, and an index outside the list resumes none.
        if (resume && i == index)
            if (const std::optional<ResumeEntry> entry = profiles->episodeResume(last.key))
                item.start = entry->position();
        item.title = seriesName;
        item.subtitle = QStringLiteral("T%1 · E%2 · %3").arg(season).arg(episode.episodeNum).arg(episode.title);
        item.url = xtream.episodeUrl(episode.id, episode.containerExtension);
        item.kind = QStringLiteral("serie");
        item.onProgress = [profiles, last](milliseconds position, milliseconds duration) {
            profiles->saveEpisodeProgress(last, position, duration);
        };
        item.onStart = [profiles, series] { profiles->addRecentSeries(series); };
        items << item;
    }
    return items;
}

namespace {

// The client is copied into the request's own frame: the page may drop its
// loader while an answer is still on its way.
QCoro::Task<QList<EpgEntry>> shortGuide(Xtream xtream, int streamId)
{
    co_return co_await xtream.shortEpg(streamId, 4);
}

// A plain function, so the loader's capture is not made inside a coroutine.
EpgLoader guideOf(const Xtream& xtream)
{
    return [xtream](int streamId) { return shortGuide(xtream, streamId); };
}

} // namespace

QCoro::Task<void> Playback::live(QWidget* context, Services& services, QList<LiveChannel> channels, int index)
{
    QList<PlayItem> items = liveItems(services, channels);
    EpgLoader epg = guideOf(services.session.xtream());
    co_await PlayerScreen::open(context, services, std::move(items), index, std::move(epg));
}

QCoro::Task<void> Playback::movie(QWidget* context, Services& services, Movie movie, bool resume)
{
    QList<PlayItem> items;
    items << movieItem(services, movie, resume);
    // The list holds one item, hence index 0. An empty loader throws std::bad_function_call if
    // invoked, so it has to be tested before use.
    co_await PlayerScreen::open(context, services, std::move(items), 0, EpgLoader());
}

QCoro::Task<void> Playback::episodes(QWidget* context, Services& services, Series series, QString cover, QString season,
                                     QList<Episode> episodes, int index, bool resume)
{
    QList<PlayItem> items = episodeItems(services, series, cover, season, episodes, index, resume);
    co_await PlayerScreen::open(context, services, std::move(items), index, EpgLoader());
}
