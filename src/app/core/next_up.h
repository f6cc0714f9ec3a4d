#pragma once
// Where the profile stands in a series, as the series page's main button
// offers it: the episode left half-way, the one after the last finished, or
// the very first. Pure rules over the details and the profile's library, so
// the page and the home screen's "continue" agree.
#include "core/models.h"

#include <QString>

#include <optional>

class ProfileStore;
struct LastEpisode;

// An episode of the details: a season key and its index in that season's list.
struct EpisodePlace {
    QString season;
    int index = 0;
    bool operator==(const EpisodePlace&) const = default;
};

struct NextUpChoice {
    EpisodePlace place;
    QString label;
    bool resume = false;       // start at the saved position
    bool fromProgress = false; // false: the plain "Reproducir" of a new viewer
};

class NextUp final {
public:
    NextUp() = delete;

    // None without details or without seasons. `seriesName` is the library's
    // (Series::rawName(): as sent).
    [[nodiscard]] static std::optional<NextUpChoice> choose(const SeriesInfo* info, const ProfileStore& store,
                                                            const QString& seriesName);
    // The stored last episode in these details: by id in its own season first,
    // then in the others; then by title, then by number, in its own season.
    [[nodiscard]] static std::optional<EpisodePlace> find(const SeriesInfo& info, const LastEpisode& last);
    // The next episode of the season, or the first of the next season that has any.
    [[nodiscard]] static std::optional<EpisodePlace> after(const SeriesInfo& info, const QString& season, int index);

    // "Continuar T1 · E3", "Siguiente: T2 · E1".
    [[nodiscard]] static QString continueLabel(const QString& season, int episodeNum);
    [[nodiscard]] static QString nextLabel(const QString& season, int episodeNum);
};
