// The player API's JSON answers for the generated catalogue.
#include "catalogue_shape.h"
#include "detail.h"
#include "json_out.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fakeline::detail {
namespace {

// Maps a hash onto one entry of a fixed word list. The array length is deduced, so adding a word
// to a list changes which entry most hashes land on, and with it the text served for a given seed.
template <size_t N>
std::string_view pick(const std::string_view (&words)[N], uint64_t h) {
    return words[h % N];
}

constexpr std::string_view kFirstNames[] = {"Lucía", "Mateo", "Sofía", "Martín", "Valentina", "Joaquín", "Camila",
                               "Tomás", "Ximena", "Andrés", "Renata", "Íñigo", "Paula", "Nicolás"};
constexpr std::string_view kLastNames[] = {"Ferrer", "Salas", "Núñez", "Ortega", "Quintana", "Herrera", "Vidal",
                              "Peña", "Carrasco", "Muñoz", "Ibáñez", "Robles", "Aguilar", "Cortés"};
constexpr std::string_view kPlotHeroes[] = {"una detective retirada", "un joven pescador", "una maestra de pueblo",
                                           "un médico rural", "una periodista", "un taxista nocturno",
                                           "una científica", "un viejo marinero"};
constexpr std::string_view kPlotEvents[] = {"descubre un secreto que cambiará su vida",
                               "debe cruzar el país en busca de la verdad",
                               "se enfrenta a una conspiración inesperada",
                               "recibe una herencia llena de misterios",
                               "emprende un viaje que pondrá a prueba su valor",
                               "intenta salvar el pueblo donde creció"};
constexpr std::string_view kPlotEndings[] = {"Nada volverá a ser como antes.", "El tiempo corre en su contra.",
                                "Una historia de amistad y coraje.",
                                "Basada en hechos reales.", "Con un final que nadie espera."};
constexpr std::string_view kCountries[] = {"España", "México", "Argentina", "Colombia", "Chile", "Perú"};
constexpr std::string_view kProgrammes[] = {"Noticiero del Mediodía",        "Fútbol: Liga Nacional en Directo",
                               "Cine de Tarde: La Isla del Faro", "Documental: Océanos de Cristal",
                               "Dibujos Animados",              "Magacín de la Mañana",
                               "Telenovela: Amor en Sevilla",   "Resumen Deportivo",
                               "Música en Vivo",                "Cocina Fácil con Lucía",
                               "Debate Abierto",                "Concurso: ¿Quién Sabe Más?",
                               "Informe Especial",              "Viajes por España",
                               "Tenis: Abierto de Primavera",   "La Hora del Cuento"};
constexpr std::string_view kProgrammeNotes[] = {"Emisión en alta definición.", "Con la participación del público.",
                                   "Los mejores momentos del día.", "Contenido apto para toda la familia.",
                                   "Edición especial con invitados.", "En directo desde nuestros estudios."};

// The last name uses the hash shifted by eight bits. Both lists hold 14 entries, so with the same
// bits each first name would come with one fixed last name.
std::string person(uint64_t h) {
    return std::string(pick(kFirstNames, h)) + " " + std::string(pick(kLastNames, h >> 8));
}

// Three names drawn from different parts of one hash. Nothing stops two of them from being equal.
std::string cast(uint64_t h) {
    return person(h) + ", " + person(h >> 16) + ", " + person(h >> 32);
}

std::string plot(uint64_t h) {
    std::string text = "Cuando ";
    text += pick(kPlotHeroes, h);
    text += " ";
    text += pick(kPlotEvents, h >> 8);
    text += ", todo se complica. ";
    text += pick(kPlotEndings, h >> 16);
    return text;
}

// Builds an eleven-character id that has the form of a video id but names no chosen video. The
// alphabet has 64 characters, so h % 64 can reach each of them.
std::string trailerId(uint64_t h) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string id;
    // The hash is mixed again after each character, with i already incremented, so the characters
    // do not come from one value that runs out of bits.
    for (int i = 0; i < 11; ++i, h = mix(h, i))
        id += alphabet[h % 64];
    return id;
}

// Formats a duration, not a time of day: 3725 seconds become "01:02:05". Hours are not wrapped at
// 24.
std::string clock(int64_t seconds) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                  int(seconds % 60));
    return buf;
}

} // namespace

// Uses gmtime_r so that the text does not depend on the machine's time zone. xmltvTime strips this
// layout down to its digits and xmltv cuts the date out of its first ten characters, so a change
// of format reaches both.
std::string utcText(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

namespace {

// Writes the key in either case. The base address is put in front only when there is a path, so an
// item without a picture gives null or an empty string and not a bare base. The catalogue's paths
// begin with a slash, so the two are joined as they are.
void image(JsonOut& out, std::string_view key, uint16_t shape, const std::string& base,
           const std::string& path) {
    out.key(key);
    if (path.empty()) {
        if (shape & kImageNull)
            out.null();
        else
            out.str("");
    } else {
        out.str(base + path);
    }
}

// The padded form has one space in front and two behind, so a client that trims one side or a
// single character still sees a difference.
void name(JsonOut& out, const std::string& value, uint16_t shape) {
    out.key("name");
    if (shape & kNamePadded)
        out.str(" " + value + "  ");
    else
        out.str(value);
}

// The id is kept as text in the catalogue and read back as a number here. An item without a
// category has an empty id, which atoll turns into 0. The shape affects category_id alone;
// category_ids holds the number in either form.
void categoryIds(JsonOut& out, const std::string& categoryId, uint16_t shape) {
    int64_t id = std::atoll(categoryId.c_str());
    out.key("category_id").numOrText(id, !(shape & kCatNumber));
    out.key("category_ids").beginArray().num(id).endArray();
}

// Slot 0 of the shape decides how the rating is written, for films and series alike. The other
// slots mean different things for the two kinds, so a slot number has to be read together with the
// element it belongs to.
void rating(JsonOut& out, const std::string& value, uint16_t shape) {
    out.key("rating");
    switch (form(shape, 0)) {
    case kRatingNumber: out.real(std::atof(value.c_str())); break;
    case kRatingEmpty: out.str(""); break;
    case kRatingNull: out.null(); break;
    default: out.str(value.empty() ? std::string_view("0") : value); break;
    }
    // Halves the ten-point rating and cuts it to one decimal without rounding: "7.3" times 5 is
    // 36.5, truncated to 36, then divided by 10 to give 3.6. This follows the stored rating, not
    // the form chosen above.
    out.key("rating_5based").real(value.empty() ? 0.0 : double(int(std::atof(value.c_str()) * 5)) / 10);
}

// One address can go out as plain text, as an empty list or as a list of one. The empty form drops
// the url altogether.
void backdrop(JsonOut& out, int slotForm, const std::string& url) {
    out.key("backdrop_path");
    switch (slotForm) {
    case kBackdropText: out.str(url); break;
    case kBackdropEmpty: out.beginArray().endArray(); break;
    default: out.beginArray().str(url).endArray(); break;
    }
}

// Varies which of the two spellings carries the date. In the kReleaseCamelNull form the null comes
// first, so a reader that stops at the first key present finds no date although release_date has
// one.
void releaseDates(JsonOut& out, int slotForm, const std::string& date) {
    switch (slotForm) {
    case kReleaseCamelNull: out.key("releaseDate").null().field("release_date", date); break;
    case kReleaseSnakeOnly: out.field("release_date", date); break;
    case kReleaseCamelOnly: out.field("releaseDate", date); break;
    default: out.field("releaseDate", date).field("release_date", date); break;
    }
}

// Writes one channel of the live list. The shape bits are read field by field, so one channel can
// mix numbers and text; kNumText governs num and both archive fields together, while kIdText
// governs the stream id alone.
void liveElement(JsonOut& out, const Channel& c, const std::string& base) {
    out.beginObject();
    out.key("num").numOrText(c.num, c.shape & kNumText);
    name(out, c.name, c.shape);
    out.field("stream_type", "live");
    out.key("stream_id").numOrText(c.streamId, c.shape & kIdText);
    image(out, "stream_icon", c.shape, base, c.logo);
    out.key("epg_channel_id");
    if (c.epgChannelId.empty() && (c.shape & kEpgIdNull))
        out.null();
    else
        out.str(c.epgChannelId);
    // Derived from the stream id so that later channels look newer by a second each: stream 1001
    // gives the text 1690001001.
    out.textField("added", 1690000000 + c.streamId);
    out.field("is_adult", "0");
    categoryIds(out, c.categoryId, c.shape);
    out.field("custom_sid", "");
    // tv_archive is a yes or no, while tv_archive_duration below carries the number of days. Both
    // come from archiveDays, so they cannot contradict each other.
    out.key("tv_archive").numOrText(c.archiveDays > 0 ? 1 : 0, c.shape & kNumText);
    out.field("direct_source", "");
    out.key("tv_archive_duration").numOrText(c.archiveDays, c.shape & kNumText);
    out.endObject();
}

// Writes one film of the list. Slot 0 of its shape sets the rating, slot 1 the container extension
// and slot 2 the tmdb fields; the remaining differences are single bits.
void movieElement(JsonOut& out, const Movie& m, const std::string& base) {
    out.beginObject();
    out.key("num").numOrText(m.num, m.shape & kNumText);
    name(out, m.name, m.shape);
    out.field("stream_type", "movie");
    out.key("stream_id").numOrText(m.streamId, m.shape & kIdText);
    image(out, "stream_icon", m.shape, base, m.poster);
    rating(out, m.rating, m.shape);
    out.key("added").numOrText(m.added, !(m.shape & kTimeNumber));
    out.field("is_adult", "0");
    categoryIds(out, m.categoryId, m.shape);
    // An empty extension and a missing key are separate cases for a client. vodInfoJson writes the
    // film's extension in both of them, so the detail answer can fill the gap.
    switch (form(m.shape, 1)) {
    case kExtEmpty: out.field("container_extension", ""); break;
    case kExtMissing: break;
    default: out.field("container_extension", m.extension); break;
    }
    out.field("custom_sid", "").field("direct_source", "");
    // Used by the kTmdbIdEmpty form, for which generate leaves tmdbId blank, so a number is made
    // from the stream id: 100001 gives 110001.
    int64_t tmdb = 10000 + m.streamId % 900000;
    switch (form(m.shape, 2)) {
    case kTmdbOnly: out.field("tmdb", m.tmdbId); break;
    case kTmdbIdNull: out.key("tmdb_id").null().key("tmdb").num(std::atoll(m.tmdbId.c_str())); break;
    case kTmdbIdEmpty: out.field("tmdb_id", "").textField("tmdb", tmdb); break;
    // The plain form adds the second spelling for even stream ids, so a list without quirks still
    // holds films with one key and films with both.
    default:
        out.field("tmdb_id", m.tmdbId);
        if (m.streamId % 2 == 0)
            out.field("tmdb", m.tmdbId);
        break;
    }
    out.endObject();
}

void seriesElement(JsonOut& out, const Series& s, const std::string& base, uint64_t seed) {
    // The tag 5 and the series id must match the hash in seriesInfoJson. Plot, cast, director,
    // trailer and running time are computed in both places from it, with the same shifts, and the
    // list and the detail answer would disagree if one side changed.
    uint64_t h = mix(seed, 5, s.seriesId);
    out.beginObject();
    out.key("num").numOrText(s.num, s.shape & kNumText);
    name(out, s.name, s.shape);
    out.key("series_id").numOrText(s.seriesId, s.shape & kIdText);
    image(out, "cover", s.shape, base, s.cover);
    out.field("plot", plot(h)).field("cast", cast(h >> 3)).field("director", person(h >> 5));
    out.field("genre", s.genre);
    releaseDates(out, form(s.shape, 1), s.releaseDate);
    out.key("last_modified").numOrText(s.lastModified, !(s.shape & kTimeNumber));
    rating(out, s.rating, s.shape);
    backdrop(out, form(s.shape, 2), base + "/img/backdrop/s" + std::to_string(s.seriesId) + ".png");
    // Two of the three remainders give a trailer; a hash divisible by three leaves the field
    // empty.
    out.field("youtube_trailer", h % 3 ? trailerId(h) : "");
    out.textField("episode_run_time", 20 + int(h % 40));
    categoryIds(out, s.categoryId, s.shape);
    out.endObject();
}

} // namespace

// Lists categories in catalogue order. With quirks on, indexes 2, 5, 8 and so on have a numeric id
// and indexes 3, 8, 13 and so on a name with spaces around it, so index 8 shows both at once.
std::string categoriesJson(const std::vector<Category>& categories, bool quirks) {
    JsonOut out;
    out.beginArray();
    for (size_t i = 0; i < categories.size(); ++i) {
        const Category& c = categories[i];
        out.beginObject();
        out.key("category_id").numOrText(std::atoll(c.id.c_str()), !(quirks && i % 3 == 2));
        out.field("category_name", quirks && i % 5 == 3 ? " " + c.name + " " : c.name);
        out.field("parent_id", 0);
        out.endObject();
    }
    out.endArray();
    // The returned value is a member of a local object, which the language does not move by
    // itself. Without std::move the whole text would be copied.
    return std::move(out.s);
}

// Each element carries its own shape, chosen when the catalogue was made.
std::string streamsJson(const Catalogue& catalogue, ListKind kind, const std::string& base,
                        bool /*quirks*/, const std::string& categoryFilter, bool strayElements) {
    JsonOut out;
    // Picks the length of the one list that kind selects; the switch inside the loop must index
    // that same list.
    size_t count = kind == ListKind::Live  ? catalogue.channels.size()
                   : kind == ListKind::Vod ? catalogue.movies.size()
                                           : catalogue.series.size();
    // A rough size per element, larger for series because of their plot and cast, to spare the
    // string repeated growth on long lists. It is a hint and limits nothing.
    out.s.reserve(count * (kind == ListKind::Series ? 900 : 420));
    out.beginArray();
    // The stray text is written in addition to the elements, before index 3 or before the last
    // element of a shorter list: with two items, min(3, 1) puts it before the second. It appears
    // only in the unfiltered list. An empty list never enters the loop, so count - 1 is not
    // evaluated at zero.
    for (size_t i = 0; i < count; ++i) {
        // Some panels slip a stray non-object into the list.
        if (strayElements && categoryFilter.empty() && i == std::min<size_t>(3, count - 1))
            out.str("sin datos");
        // The filter compares category ids as exact text, and an empty filter lets everything
        // through. A category that matches nothing gives an empty array, not an error.
        switch (kind) {
        case ListKind::Live:
            if (categoryFilter.empty() || catalogue.channels[i].categoryId == categoryFilter)
                liveElement(out, catalogue.channels[i], base);
            break;
        case ListKind::Vod:
            if (categoryFilter.empty() || catalogue.movies[i].categoryId == categoryFilter)
                movieElement(out, catalogue.movies[i], base);
            break;
        case ListKind::Series:
            if (categoryFilter.empty() || catalogue.series[i].categoryId == categoryFilter)
                seriesElement(out, catalogue.series[i], base, catalogue.seed);
            break;
        }
    }
    out.endArray();
    return std::move(out.s);
}

// The detail answer for one film. An id outside the catalogue gets two empty arrays where a known
// film has objects, so the type of info also tells a client whether the film was found.
std::string vodInfoJson(const Catalogue& catalogue, int streamId, const std::string& base, bool quirks) {
    const Movie* m = catalogue.movie(streamId);
    if (!m)
        return R"({"info":[],"movie_data":[]})";
    // The film's index in the catalogue, or -1 without quirks. The variants below are chosen by
    // remainders of this index and not by the film's shape, and -1 selects the plain form in each
    // of them.
    int i = quirks ? streamId - 100001 : -1;
    // The tag 6 keeps these texts apart from those of a series, which uses 5, even when the two
    // ids are equal.
    uint64_t h = mix(catalogue.seed, 6, streamId);
    std::string poster = m->poster.empty() ? "" : base + m->poster;
    std::string backdropUrl = base + "/img/backdrop/" + std::to_string(streamId) + ".png";
    // Month and day are built around fixed leading digits, so the month stays in 01 to 09 and the
    // day in 10 to 19. With h = 25 and year 1999, 25 % 9 is 7 and 25 % 10 is 5, which gives
    // "1999-08-15".
    std::string date = std::to_string(m->year) + "-0" + std::to_string(1 + h % 9) + "-1" + std::to_string(h % 10);
    std::string description = plot(h);

    JsonOut out;
    out.beginObject().key("info").beginObject();
    out.field("tmdb_id", std::atoll(m->tmdbId.c_str()));
    out.field("name", m->name).field("o_name", m->name);
    out.field("cover_big", poster);
    if (i >= 0 && i % 6 == 5)
        out.key("movie_image").null();
    else
        out.field("movie_image", poster);
    // Index remainder 1 is the awkward case: the full date is under releasedate while releaseDate
    // holds the year alone. The two differ only in one capital letter, so a reader that ignores
    // case meets both.
    switch (i < 0 ? 0 : i % 4) {
    case 1: out.field("releasedate", date).field("releaseDate", std::to_string(m->year)); break;
    case 2: out.field("release_date", date); break;
    case 3: out.field("releaseDate", date); break;
    default: out.field("releasedate", date); break;
    }
    out.field("episode_run_time", 0);
    out.field("youtube_trailer", h % 3 ? trailerId(h) : "");
    out.field("director", person(h >> 4));
    std::string actors = cast(h >> 7);
    out.field("actors", actors);
    // Index remainder 1 leaves cast out, but actors still carries the same names.
    if (i < 0 || i % 5 != 1)
        out.field("cast", actors);
    out.field("description", description);
    // A null plot is paired with a filled description, so the text can still be found under the
    // other key.
    if (i >= 0 && i % 4 == 0)
        out.key("plot").null();
    else
        out.field("plot", description);
    out.field("age", "").field("mpaa_rating", "");
    out.field("country", pick(kCountries, h >> 20));
    out.field("genre", m->genre);
    // The order of the tests matters where remainders overlap: index 10 has 10 % 7 = 3 and 10 % 3
    // = 1, and the empty list wins over plain text.
    backdrop(out, i < 0 ? kBackdropList : i % 7 == 3 ? kBackdropEmpty : i % 3 == 1 ? kBackdropText : kBackdropList,
             backdropUrl);
    out.field("duration_secs", m->durationSecs).field("duration", clock(m->durationSecs));
    out.field("bitrate", 0);
    // The stored text as it is, without the list's rating forms, so it is empty for films whose
    // rating is empty in the catalogue.
    out.field("rating", m->rating);
    out.endObject();
    out.key("movie_data").beginObject();
    // The name goes out without the padding that the list may have added, so the two answers can
    // differ by spaces.
    out.field("stream_id", m->streamId).field("name", m->name).textField("added", m->added);
    out.field("category_id", m->categoryId).field("container_extension", m->extension);
    out.field("custom_sid", "").field("direct_source", "");
    out.endObject().endObject();
    return std::move(out.s);
}

// The detail answer for one series: its seasons, its info and its episodes, in that order. The
// seasons quirk, the info quirk and the episodes form are decided separately, so a client can meet
// them in combination.
std::string seriesInfoJson(const Catalogue& catalogue, int seriesId, const std::string& base, bool quirks) {
    const Series* s = catalogue.show(seriesId);
    if (!s)
        return R"({"seasons":[],"info":[],"episodes":[]})";
    uint64_t h = mix(catalogue.seed, 5, s->seriesId);
    // The catalogue does not store episodes; they are computed again on each request, with the
    // same result for the same seed and series.
    std::vector<Episode> episodes = catalogue.episodes(*s);
    std::string cover = s->cover.empty() ? "" : base + s->cover;

    JsonOut out;
    out.beginObject();
    const SeasonsList listed = quirks ? seasonsListOf(s->seriesId) : SeasonsList::Listed;
    // OneTooMany announces a season for which no episode exists. The loop below then counts 0
    // episodes for it, and the episodes part, which runs to s->seasons, has no entry for it.
    const int seasonsListed = listed == SeasonsList::Empty        ? 0
                              : listed == SeasonsList::OneTooMany ? s->seasons + 1
                                                                  : s->seasons;
    if (listed != SeasonsList::Missing)
        out.key("seasons").beginArray();
    // Missing has to be tested here as well, because seasonsListed then still holds the real
    // number and the objects would be written without an array around them.
    for (int season = 1; listed != SeasonsList::Missing && season <= seasonsListed; ++season) {
        int count = 0;
        for (const Episode& e : episodes)
            count += e.season == season;
        out.beginObject();
        out.field("air_date", s->releaseDate).field("episode_count", count);
        // Ten ids are set apart per series, enough for the four generated seasons and the extra
        // one: series 12, season 3 has id 123.
        out.field("id", s->seriesId * 10 + season).field("name", "Temporada " + std::to_string(season));
        out.field("overview", "").field("season_number", season);
        out.field("cover", cover).field("cover_big", cover);
        out.endObject();
    }
    if (listed != SeasonsList::Missing)
        out.endArray();

    if (quirks && infoAsList(s->seriesId)) {
        out.key("info").beginArray().endArray();
    } else {
        // Repeats the fields of the list element from the same hash and the same shape slots. A
        // change to one belongs in seriesElement too.
        out.key("info").beginObject();
        out.field("name", s->name).field("cover", cover);
        out.field("plot", plot(h)).field("cast", cast(h >> 3)).field("director", person(h >> 5));
        out.field("genre", s->genre);
        releaseDates(out, form(s->shape, 1), s->releaseDate);
        out.key("last_modified").numOrText(s->lastModified, !(s->shape & kTimeNumber));
        rating(out, s->rating, s->shape);
        backdrop(out, form(s->shape, 2), base + "/img/backdrop/s" + std::to_string(s->seriesId) + ".png");
        out.field("youtube_trailer", h % 3 ? trailerId(h) : "");
        out.textField("episode_run_time", 20 + int(h % 40));
        out.field("category_id", s->categoryId);
        out.endObject();
    }

    const bool withoutSeason = quirks && episodesWithoutSeason(s->seriesId);
    // Writes one episode for both layouts below. The caller decides whether the season is named;
    // everything else is captured by reference, so the lambda must be used before this function
    // returns.
    auto episode = [&](const Episode& e, bool saySeason) {
        out.beginObject();
        out.textField("id", e.id);
        out.key("episode_num").numOrText(e.episodeNum, quirks && episodeNumText(e.id));
        out.field("title", e.title);
        // This condition mirrors the one in Catalogue::episodes. Where the extension is held back
        // here, the catalogue has settled on mp4 for the same episode id; if the two tests drifted
        // apart, the episode's real extension could no longer be foretold.
        if (!quirks || episodeExtensionServed(e.id) || showcaseSeries(s->seriesId))
            out.field("container_extension", e.extension);
        else
            out.field("container_extension", "");
        out.key("info").beginObject();
        out.field("movie_image", base + "/img/backdrop/e" + std::to_string(e.id) + ".png");
        // Mixing in the episode id gives each episode its own plot, while the rating below is the
        // series' own.
        out.field("plot", plot(mix(h, e.id))).field("duration_secs", e.durationSecs);
        out.field("duration", clock(e.durationSecs)).field("rating", s->rating);
        out.endObject();
        out.field("custom_sid", "").textField("added", s->lastModified);
        if (saySeason)
            out.field("season", e.season);
        out.field("direct_source", "");
        out.endObject();
    };
    out.key("episodes");
    int shapeForm = form(s->shape, 3);
    // In this layout the position in the outer array stands for the season: index 0 is season 1.
    // It is also the one layout that may omit the season field, leaving the position as the sole
    // clue.
    if (shapeForm == kEpisodesLists) {
        out.beginArray();
        for (int season = 1; season <= s->seasons; ++season) {
            out.beginArray();
            for (const Episode& e : episodes)
                if (e.season == season)
                    episode(e, !withoutSeason);
            out.endArray();
        }
        out.endArray();
    } else {
        // Turns the order of the keys around, not the order of the episodes: with three seasons k
        // = 0, 1, 2 writes the keys 3, 2, 1. The catalogue gives this form at least two seasons,
        // since with one there would be nothing to reverse.
        bool backwards = shapeForm == kEpisodesObjectBackwards;
        out.beginObject();
        for (int k = 0; k < s->seasons; ++k) {
            int season = backwards ? s->seasons - k : k + 1;
            out.key(std::to_string(season)).beginArray();
            for (const Episode& e : episodes)
                if (e.season == season)
                    episode(e, true);
            out.endArray();
        }
        out.endObject();
    }
    out.endObject();
    return std::move(out.s);
}

namespace {

// A channel's guide: a fixed grid of programmes of 30 to 90 minutes from
// yesterday's midnight, so that repeated requests and both guide answers agree.
struct Guide {
    int streamId;
    int64_t day0;

    // Integer division cuts now to midnight UTC, then a day is taken off: 1700000000 becomes
    // 1699920000 and then 1699833600. The programmes are hashed with this value, so answers agree
    // within one UTC day and the grid is drawn afresh on the next.
    Guide(int streamId, int64_t now) : streamId(streamId), day0(now / 86400 * 86400 - 86400) {}

    // The length in seconds, from 1800 to 5400. It is never zero, which is what lets the loops
    // that step through the grid come to an end.
    [[nodiscard]] int64_t length(int k) const {
        static constexpr int kMinutes[] = {30, 45, 60, 90};
        return 60 * kMinutes[mix(streamId, day0, k) % 4];
    }
    // Programme k is [start, start + length(k)); `first` moves to the one on air at `at`.
    void first(int64_t at, int64_t& start, int& k) const {
        // The walk begins at programme 0, since lengths vary and a position cannot be computed
        // directly. A programme that ends exactly at `at` is passed over. A time before day0
        // leaves the result at programme 0.
        start = day0;
        k = 0;
        while (start + length(k) <= at)
            start += length(k++);
    }
};

// Writes one guide entry. The caller must pass a k and a start that belong together, since start
// is not checked against the grid.
void programme(JsonOut& out, const Channel& c, const Guide& guide, int k, int64_t start, int64_t now,
               bool tableFields) {
    const int64_t end = start + guide.length(k);
    // The same hash that Guide::length uses. With 16 titles and 4 lengths a title keeps one
    // length: h % 16 = 5 means h % 4 = 1, so 45 minutes. A list whose size is not a multiple of
    // four would end that pairing.
    uint64_t h = mix(c.streamId, guide.day0, k);
    std::string title(pick(kProgrammes, h));
    std::string note = title + ". " + std::string(pick(kProgrammeNotes, h >> 8));
    out.beginObject();
    // Widened before multiplying, so the product is not limited to an int. Ids stay distinct
    // between channels while k is below 1000; the table covers less than three days, at most 144
    // programmes of half an hour.
    out.textField("id", int64_t(c.streamId) * 1000 + k);
    out.textField("epg_id", 1);
    out.field("title", base64(title));
    out.field("lang", "es");
    out.field("start", utcText(start)).field("end", utcText(end));
    out.field("description", base64(note));
    out.field("channel_id", c.epgChannelId);
    out.textField("start_timestamp", start).textField("stop_timestamp", end);
    out.textField("stream_id", c.streamId);
    // The table alone carries these two flags. A programme counts as playing from its start up to
    // but not including its end. It is in the archive once it has ended and if it began within
    // archiveDays: with one day, a start 25 hours ago gives 0.
    if (tableFields)
        out.field("now_playing", start <= now && now < end ? 1 : 0)
            .field("has_archive", c.archiveDays > 0 && end <= now && start >= now - int64_t(c.archiveDays) * 86400 ? 1 : 0);
    out.endObject();
}

// Treats an unknown channel and one without a guide alike, so both guide answers reply with an
// empty listing in either case.
const Channel* guided(const Catalogue& catalogue, int streamId) {
    const Channel* c = catalogue.channel(streamId);
    return c && c->hasEpg ? c : nullptr;
}

} // namespace

// Lists up to limit programmes, with no closing time. A limit of zero or less gives an empty
// listing.
std::string shortEpgJson(const Catalogue& catalogue, int streamId, int limit, int64_t now) {
    JsonOut out;
    out.beginObject().key("epg_listings").beginArray();
    if (const Channel* c = guided(catalogue, streamId); c && limit > 0) {
        const Guide guide(streamId, now);
        int64_t start = 0;
        int k = 0;
        // Begins with the programme that was on air an hour ago, so the current one need not be
        // the first entry and a client has to compare times.
        guide.first(now - 3600, start, k);
        for (int n = 0; n < limit; ++n, start += guide.length(k++))
            programme(out, *c, guide, k, start, now, false);
    }
    out.endArray().endObject();
    return std::move(out.s);
}

// Lists the day before and the day after now. A last programme that starts inside the window is
// written whole, even when it ends beyond it.
std::string epgTableJson(const Catalogue& catalogue, int streamId, int64_t now) {
    JsonOut out;
    out.beginObject().key("epg_listings").beginArray();
    if (const Channel* c = guided(catalogue, streamId)) {
        const Guide guide(streamId, now);
        int64_t start = 0;
        int k = 0;
        // A day before now is never earlier than day0, and equals it exactly at midnight UTC. This
        // is why the grid has to begin with yesterday.
        guide.first(now - 86400, start, k);
        for (; start < now + 86400; start += guide.length(k++))
            programme(out, *c, guide, k, start, now, true);
    }
    out.endArray().endObject();
    return std::move(out.s);
}

namespace {

// Appends to out instead of returning a new string. Apostrophes pass unchanged, which is enough
// because the attributes here are in double quotes. The bytes of accented UTF-8 letters match no
// case and are copied as they are.
void xmlEscaped(std::string& out, std::string_view text) {
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
}

// "YYYYMMDDhhmmss +0000"
std::string xmltvTime(int64_t t) {
    // Keeping the digits alone turns "2023-11-14 22:13:20" into "20231114221320". The fixed offset
    // is right because utcText works in UTC.
    const std::string text = utcText(t); // "YYYY-MM-DD HH:MM:SS"
    std::string out;
    for (char ch : text)
        if (ch >= '0' && ch <= '9')
            out += ch;
    return out + " +0000";
}

} // namespace

// Produces the guide of the whole catalogue in pieces, channels first and programmes after them,
// so that memory stays near one piece however large the catalogue is. When write returns false the
// work ends at once and the closing tag is not sent.
void xmltv(const Catalogue& catalogue, int64_t now, const std::function<bool(const std::string&)>& write,
           const XmltvShape& shape) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                      "<tv generator-info-name=\"fakeline\">\n";
    // Hands over the buffer once it reaches 262144 bytes, or at the end whatever its size. Calls
    // come after a finished element, so no piece ends in the middle of one. The buffer is emptied
    // even when write fails.
    const auto flush = [&](bool always) {
        if (!always && out.size() < (256u << 10))
            return true;
        const bool ok = write(out);
        out.clear();
        return ok;
    };
    int listed = 0;
    for (const Channel& c : catalogue.channels) {
        // Channels without a guide are skipped before the counter moves, so shape.channels limits
        // the listed channels and not the ones looked at. A limit of 2 stops at the third that
        // qualifies; 0 means no limit.
        if (!c.hasEpg || c.epgChannelId.empty())
            continue;
        if (shape.channels > 0 && listed++ >= shape.channels)
            break;
        out += "<channel id=\"";
        xmlEscaped(out, c.epgChannelId);
        out += "\"><display-name lang=\"es\">";
        xmlEscaped(out, c.name);
        out += "</display-name></channel>\n";
        if (!flush(false))
            return;
    }
    // The same programmes as the other guide answers, from yesterday's midnight to half a day ahead.
    int guided = 0;
    // The skip and the limit must be the same as in the first loop, or programmes would refer to
    // channels that were not declared.
    for (const Channel& c : catalogue.channels) {
        if (!c.hasEpg || c.epgChannelId.empty())
            continue;
        if (shape.channels > 0 && guided++ >= shape.channels)
            break;
        const Guide guide(c.streamId, now);
        int64_t start = guide.day0;
        // A number of days is counted from yesterday's midnight: 1 covers yesterday alone, 3
        // reaches the end of tomorrow. The last programme may run past this end, as only its start
        // is compared.
        const int64_t end = shape.days > 0 ? guide.day0 + int64_t(shape.days) * 86400 : now + 43200;
        for (int k = 0; start < end; start += guide.length(k++)) {
            // Same inputs as in programme(), so title and note match the JSON guide for the same
            // channel and day.
            const uint64_t h = mix(c.streamId, guide.day0, k);
            out += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + guide.length(k)) +
                   "\" channel=\"";
            xmlEscaped(out, c.epgChannelId);
            out += "\"><title lang=\"es\">";
            xmlEscaped(out, pick(kProgrammes, h));
            out += "</title><desc lang=\"es\">";
            xmlEscaped(out, pick(kProgrammeNotes, h >> 8));
            if (shape.uniqueDescriptions) {
                // About 300 bytes no other programme shares.
                out += " Capítulo " + std::to_string(k + 1) + " de la emisión " + std::to_string(c.streamId) +
                       ", del " + utcText(start).substr(0, 10) + ". ";
                // Adding i to day0 only varies the hash input and moves no date. Even rounds join
                // a person and a note with " y ", odd ones with " conversa con ".
                for (int i = 0; i < 5; ++i) {
                    const uint64_t w = mix(c.streamId, guide.day0 + i, k);
                    out += person(w);
                    out += i % 2 ? " conversa con " : " y ";
                    out += pick(kProgrammeNotes, w >> 16);
                    out += ' ';
                }
                out += std::to_string(h);
            }
            out += "</desc></programme>\n";
            if (!flush(false))
                return;
        }
    }
    out += "</tv>\n";
    // The result is not needed here, as nothing follows the last piece.
    flush(true);
}

// Standard base64 with padding. An empty input skips the loop and both tail cases and gives an
// empty string.
std::string base64(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size and not as i < size - 2, because size is unsigned and the
    // subtraction would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter for accented text: where char is signed, a byte such as 0xC3 would be
        // extended with ones and spoil the upper bits of v.
        uint32_t v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
        out += table[v >> 18];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    // One byte left over gives two characters and two signs of padding: "M" becomes "TQ==". Two
    // bytes left over give three and one: "Ma" becomes "TWE=".
    if (i + 1 == bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out += table[v >> 18];
        out += table[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8;
        out += table[v >> 18];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Works on its own copy of the text. An empty `from` would be found again at each new position and
// the loop would not end, hence the early return.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty())
        return text;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "a" to "aa" turns "ba" into "baa".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace fakeline::detail
