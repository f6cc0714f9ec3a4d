/*
 * Picks what the home screen shows and words its small texts. `HomeRows::of` looks up each name
 * and id of the profile in the catalogue, keeping resumed items in the profile's order; the other
 * functions depend on their arguments alone.
 */
#include "core/home_rows.h"

#include "core/catalog.h"

HomeRows HomeRows::of(const Catalog& catalog, const ProfileStore& profiles, const QList<EventItem>& events)
{
    HomeRows rows;
    for (const ResumeEntry& entry : profiles.movieResumes())
        if (const std::optional<Movie> movie = catalog.movieByName(entry.name))
            rows.movies << ResumedMovie{*movie, entry};
    for (const LastEpisode& last : profiles.continueSeries())
        if (const std::optional<Series> series = catalog.seriesByName(last.seriesName))
            rows.series << ResumedSeries{*series, last, profiles.episodeResume(last.key)};
    for (const EventItem& e : events)
        if (!e.isOver())
            rows.events << e;
    rows.channels = catalog.liveByIds(profiles.liveFavs());
    rows.favouriteMovies = catalog.moviesNamed(profiles.favMovieNames());
    rows.favouriteSeries = catalog.seriesNamed(profiles.favSeriesNames());
    return rows;
}

QString homeGreeting(const QTime& time, const QString& name)
{
    const int hour = time.hour();
    // Midnight counts as morning: 00:30 gives "Buenos días".
    QString greeting = hour < 12   ? QStringLiteral("Buenos días")
                       : hour < 19 ? QStringLiteral("Buenas tardes")
                                   : QStringLiteral("Buenas noches");
    if (!name.isEmpty())
        greeting += QStringLiteral(", ") + name;
    return greeting;
}

bool expiryFarOff(const QDateTime& expiry, const QDateTime& now)
{
    // Integer division drops the part day: 5 days 23 hours gives 5, so false; exactly 6 days gives
    // true. A past expiry gives zero or less, so false.
    return now.secsTo(expiry) / 86'400 > 5;
}

QString resumedSeriesTitle(const HomeRows::ResumedSeries& item)
{
    // The name is joined outside `arg`, so a "%1" in it stays as it is.
    return item.series.name().toString() +
           QStringLiteral("\nT%1 · E%2").arg(item.last.season).arg(item.last.episodeNum) +
           (item.last.done ? QStringLiteral(" ✓") : QString());
}
