/*
 * Turns the profile's stored progress in a series into one offer for the main button. The choice
 * starts from the stored last episode, which is first located in the present details and then
 * either resumed or followed by its successor. If that gives nothing, a backward scan looks for
 * any saved position, and the last resort is the opening episode. Nothing is kept between calls,
 * so the answer depends only on the details and the store passed in.
 */
#include "core/next_up.h"

#include "core/profiles.h"

namespace {

// Unchecked lookup: `place` must come from find() or after() on this same `info`, since both
// return only a season and index that exist there.
const Episode& episodeAt(const SeriesInfo& info, const EpisodePlace& place)
{
    return info.episodes.find(place.season)->at(place.index);
}

} // namespace

QString NextUp::continueLabel(const QString& season, int episodeNum)
{
    return QStringLiteral("Continuar T%1 · E%2").arg(season).arg(episodeNum);
}

QString NextUp::nextLabel(const QString& season, int episodeNum)
{
    return QStringLiteral("Siguiente: T%1 · E%2").arg(season).arg(episodeNum);
}

std::optional<EpisodePlace> NextUp::find(const SeriesInfo& info, const LastEpisode& last)
{
    const auto own = info.episodes.constFind(last.season);
    QStringList candidates;
    // The episode's own season goes first, so an id repeated in another season cannot win over it.
    if (own != info.episodes.cend())
        candidates << last.season;
    for (const QString& season : info.seasons)
        if (season != last.season)
            candidates << season;
    for (const QString& season : candidates) {
        const auto list = info.episodes.constFind(season);
        if (list == info.episodes.cend())
            continue;
        for (int i = 0; i < list->size(); ++i)
            if (list->at(i).id == last.episodeId)
                return EpisodePlace{season, i};
    }
    // The server gave the episode a new id: its title, then its number, in its season.
    if (own == info.episodes.cend())
        return std::nullopt;
    // The stored title may equal either form of the episode's title, so both are compared.
    for (int i = 0; i < own->size(); ++i)
        if (own->at(i).title == last.title || own->at(i).rawTitle() == last.title)
            return EpisodePlace{last.season, i};
    for (int i = 0; i < own->size(); ++i)
        if (own->at(i).episodeNum == last.episodeNum)
            return EpisodePlace{last.season, i};
    return std::nullopt;
}

std::optional<EpisodePlace> NextUp::after(const SeriesInfo& info, const QString& season, int index)
{
    const auto list = info.episodes.constFind(season);
    // With 10 episodes, index 8 gives 9, while index 9 fails (10 < 10) and the search moves on to
    // the later seasons.
    if (list != info.episodes.cend() && index + 1 < list->size())
        return EpisodePlace{season, index + 1};
    const qsizetype at = info.seasons.indexOf(season);
    if (at < 0)
        return std::nullopt;
    // Follows the order of `seasons`, not the season's number, and passes over seasons with no
    // list or an empty one.
    for (qsizetype k = at + 1; k < info.seasons.size(); ++k) {
        const auto next = info.episodes.constFind(info.seasons[k]);
        if (next != info.episodes.cend() && !next->isEmpty())
            return EpisodePlace{info.seasons[k], 0};
    }
    return std::nullopt;
}

std::optional<NextUpChoice> NextUp::choose(const SeriesInfo* info, const ProfileStore& store,
                                           const QString& seriesName)
{
    if (!info || info->seasons.isEmpty())
        return std::nullopt;

    if (const std::optional<LastEpisode> last = store.lastEpisodeOf(seriesName)) {
        if (const std::optional<EpisodePlace> at = find(*info, *last)) {
            if (!last->done)
                return NextUpChoice{*at, continueLabel(at->season, episodeAt(*info, *at).episodeNum), true, true};
            // When the finished episode has nothing after it, control falls through to the
            // half-way scan below.
            if (const std::optional<EpisodePlace> next = after(*info, at->season, at->index))
                return NextUpChoice{*next, nextLabel(next->season, episodeAt(*info, *next).episodeNum), false, true};
        }
    }

    // Whatever was left half-way, latest season and episode first.
    for (qsizetype s = info->seasons.size() - 1; s >= 0; --s) {
        const QString& season = info->seasons[s];
        const auto list = info->episodes.constFind(season);
        if (list == info->episodes.cend())
            continue;
        for (qsizetype i = list->size() - 1; i >= 0; --i) {
            const Episode& e = list->at(i);
            // The key is built from rawTitle(), so a saved position is found only under that form
            // of the title.
            if (store.episodeResume(ProfileStore::episodeKey(seriesName, season, e.rawTitle())))
                return NextUpChoice{{season, int(i)}, continueLabel(season, e.episodeNum), true, true};
        }
    }

    const QString& first = info->seasons.first();
    const auto list = info->episodes.constFind(first);
    if (list == info->episodes.cend() || list->isEmpty())
        return std::nullopt;
    return NextUpChoice{{first, 0}, QStringLiteral("Reproducir"), false, false};
}
