#pragma once
// How each generated element is sent. Real panels disagree on types and keys;
// the catalogue picks a shape per element with short periods, so that even
// the small catalogue shows every variant, and the writers follow it.
#include <cstdint>

namespace fakeline::detail {

enum : uint16_t {
    kIdText = 1 << 0,     // "stream_id"/"series_id" as text
    kCatNumber = 1 << 1,  // "category_id" as a number
    kNoImage = 1 << 2,    // image field ""
    kImageNull = 1 << 3,  // ... or null
    kNamePadded = 1 << 4, // name with blanks around it
    kNumText = 1 << 5,    // "num" as text
    kTimeNumber = 1 << 6, // "added"/"last_modified" as a number
    kEpgIdNull = 1 << 7,  // channels: "epg_channel_id" null
};

// Two-bit forms above the flags.
inline int form(uint16_t shape, int slot) { return (shape >> (8 + 2 * slot)) & 3; }
inline uint16_t withForm(uint16_t shape, int slot, int value) {
    return static_cast<uint16_t>(shape | (value & 3) << (8 + 2 * slot));
}

// Slot 0, movies and series: "rating" as text, number, "" or null.
enum { kRatingText, kRatingNumber, kRatingEmpty, kRatingNull };
// Slot 1, movies: "container_extension" present, "" or missing.
enum { kExtPresent, kExtEmpty, kExtMissing };
// Slot 2, movies: "tmdb_id" as text; only "tmdb"; "tmdb_id" null and "tmdb" a
// number; "tmdb_id" "" beside "tmdb" (the reader keeps "").
enum { kTmdbId, kTmdbOnly, kTmdbIdNull, kTmdbIdEmpty };
// Slot 1, series: both release keys; "releaseDate" null; only "release_date"; only "releaseDate".
enum { kReleaseBoth, kReleaseCamelNull, kReleaseSnakeOnly, kReleaseCamelOnly };
// Slot 2, series: "backdrop_path" a list, a text, an empty list.
enum { kBackdropList, kBackdropText, kBackdropEmpty };
// Slot 3, series: "episodes" by season in an object, a list of lists, an object with the seasons backwards.
enum { kEpisodesObject, kEpisodesLists, kEpisodesObjectBackwards };

inline uint16_t channelShape(int i) {
    uint16_t s = 0;
    if (i % 4 == 1) s |= kIdText;
    if (i % 3 == 2) s |= kCatNumber;
    if (i % 11 == 7) s |= kNoImage;
    if (i % 22 == 7) s |= kImageNull;
    if (i % 10 == 5) s |= kNamePadded;
    if (i % 5 == 3) s |= kNumText;
    if (i % 2) s |= kEpgIdNull;
    return s;
}

inline uint16_t movieShape(int i) {
    uint16_t s = 0;
    if (i % 4 == 1) s |= kIdText;
    if (i % 3 == 2) s |= kCatNumber;
    if (i % 13 == 5) s |= kNoImage;
    if (i % 26 == 5) s |= kImageNull;
    if (i % 10 == 5) s |= kNamePadded;
    if (i % 5 == 3) s |= kNumText;
    if (i % 3 == 1) s |= kTimeNumber;
    int rating = i % 8 == 3 ? kRatingNumber : i % 8 == 5 ? kRatingEmpty : i % 8 == 7 ? kRatingNull : kRatingText;
    int ext = i % 7 == 4 ? kExtEmpty : i % 7 == 6 ? kExtMissing : kExtPresent;
    int tmdb = i % 6 == 2 ? kTmdbOnly : i % 9 == 4 ? kTmdbIdNull : i % 13 == 6 ? kTmdbIdEmpty : kTmdbId;
    return withForm(withForm(withForm(s, 0, rating), 1, ext), 2, tmdb);
}

inline uint16_t seriesShape(int i) {
    uint16_t s = 0;
    if (i % 4 == 1) s |= kIdText;
    if (i % 3 == 2) s |= kCatNumber;
    if (i % 7 == 5) s |= kNoImage;
    if (i % 5 == 4) s |= kNamePadded;
    if (i % 5 == 3) s |= kNumText;
    if (i % 2 == 1) s |= kTimeNumber;
    int rating = i % 8 == 3 ? kRatingNumber : i % 8 == 5 ? kRatingEmpty : i % 8 == 7 ? kRatingNull : kRatingText;
    return withForm(withForm(withForm(withForm(s, 0, rating), 1, i % 4), 2, i % 3), 3, i % 3);
}

// How a series' details answer is laid out beyond its slots, by series id, so
// the demo and the small catalogues hold every shape real servers send.
enum class SeasonsList { Listed, Missing, Empty, OneTooMany };
inline SeasonsList seasonsListOf(int seriesId) {
    switch (seriesId % 7) {
    case 3: return SeasonsList::Missing;
    case 5: return SeasonsList::Empty;
    case 6: return SeasonsList::OneTooMany; // lists a season without episodes
    default: return SeasonsList::Listed;
    }
}
// In the list-of-lists form, episodes that do not say their season.
inline bool episodesWithoutSeason(int seriesId) { return seriesId % 2 == 0; }
// "info" sent as an empty list, as some servers do for series without details.
inline bool infoAsList(int seriesId) { return seriesId % 13 == 4; }

inline bool ratingServedEmpty(uint16_t shape) { return form(shape, 0) >= kRatingEmpty; }
inline bool extensionServed(uint16_t shape) { return form(shape, 1) == kExtPresent; }
inline bool tmdbIdEmpty(uint16_t shape) { return form(shape, 2) == kTmdbIdEmpty; }
inline bool episodeExtensionServed(int id) { return id % 5 != 2; }
// The first series of every catalogue: three seasons whose episodes are all
// clips with two audio tracks and subtitles (Matroska), each naming its
// container, so next-up and the track menus can be tried end to end.
inline bool showcaseSeries(int seriesId) { return seriesId == 1; }
inline bool episodeNumText(int id) { return id % 4 == 1; }

} // namespace fakeline::detail
