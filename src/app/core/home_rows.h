#pragma once
// What the home screen's rows hold, from the catalogue, the profile's library
// and the day's matches: names and ids the catalogue no longer has are left
// out. Pure, so the rules can be tried without a screen.
#include "core/catalog_items.h"
#include "core/events.h"
#include "core/models.h"
#include "core/profiles.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Catalog;

struct HomeRows {
    struct ResumedMovie {
        Movie movie;
        ResumeEntry entry;
    };
    struct ResumedSeries {
        Series series;
        LastEpisode last;
        std::optional<ResumeEntry> entry; // the last episode's place, when it has one
    };
    QList<ResumedMovie> movies;
    QList<ResumedSeries> series;
    QList<EventItem> events; // today's, the finished ones left out
    Items<LiveChannel> channels;
    Items<Movie> favouriteMovies;
    Items<Series> favouriteSeries;

    [[nodiscard]] static HomeRows of(const Catalog& catalog, const ProfileStore& profiles,
                                     const QList<EventItem>& events);
};

// "Buenos días", "Buenas tardes" (from 12:00), "Buenas noches" (from 19:00),
// then ", " and the name when there is one.
[[nodiscard]] QString homeGreeting(const QTime& time, const QString& name);
// The expiry chip is green with more than 5 whole days left, amber otherwise.
[[nodiscard]] bool expiryFarOff(const QDateTime& expiry, const QDateTime& now);
// A continued series' card title: "{series}\nT{season} · E{number}", and " ✓" when done.
[[nodiscard]] QString resumedSeriesTitle(const HomeRows::ResumedSeries& item);
