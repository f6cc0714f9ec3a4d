/*
 * Builds the channels, films, series and episodes that the fake server offers, from a size, a seed
 * and two switches, so that the same inputs give the same catalogue. Each item takes its
 * random-looking values from a hash of the seed, a tag for its kind and its index, while the word
 * tables, Titles and Namer turn these into distinct names. Ids run without gaps in list order, and
 * the lookups at the end depend on it by turning an id straight into an index. The signal tests
 * are appended to a finished catalogue and continue the same numbering. Episodes are not stored
 * but worked out from the seed when asked for.
 */
#include "catalogue_shape.h"
#include "detail.h"

#include <iterator>
#include <map>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace fakeline {

using detail::mix;

// The braces fill the fields in the order of their declaration, so reordering the struct would
// change these sizes without a compile error. A value outside the three named sizes falls through
// to the default at the end.
CatalogueSize CatalogueSize::preset(Size size) {
    switch (size) {
    case Size::Small: return {3, 12, 3, 20, 2, 6};
    case Size::Demo: return {20, 320, 20, 1500, 12, 300};
    case Size::Large: return {200, 30000, 150, 120000, 80, 25000};
    }
    return {};
}

namespace {

// Decides which name list a channel draws from. Categories of the same kind share a list, and
// generate keeps a running position per kind to avoid repeats.
enum class Kind { National, Events, Kids, Sports, News, Music, Docs, Movies };

// A National entry must begin with a two-letter code and a colon: generate takes the first two
// characters as the country, and channelName puts what stands before the colon in front of the
// station's name.
struct LiveCat {
    const char* name;
    Kind kind;
};

// The first entries of each table are what the small catalogue gets, so a
// test always has an event category and a kids category to work with.
constexpr LiveCat kLiveCats[] = {
    {"ES: NACIONALES", Kind::National}, {"EVENTOS PPV", Kind::Events},
    {"INFANTIL", Kind::Kids},           {"DEPORTES", Kind::Sports},
    {"NOTICIAS", Kind::News},           {"MX: NACIONALES", Kind::National},
    {"KIDS", Kind::Kids},               {"Eventos Deportivos", Kind::Events},
    {"CINE Y SERIES", Kind::Movies},    {"MÚSICA", Kind::Music},
    {"DOCUMENTALES", Kind::Docs},       {"AR: NACIONALES", Kind::National},
    {"CO: NACIONALES", Kind::National}, {"CL: NACIONALES", Kind::National},
    {"DEPORTES PREMIUM", Kind::Sports}, {"US: LATINO", Kind::National},
    {"24/7 CANALES", Kind::Movies},     {"CULTURA", Kind::Docs},
    {"PE: NACIONALES", Kind::National}, {"RADIOS", Kind::Music},
};

// The genre is copied into each film or series of the category, while kids chooses the title
// tables. The two are independent.
struct VodCat {
    const char* name;
    const char* genre;
    bool kids;
};

constexpr VodCat kVodCats[] = {
    {"ACCIÓN", "Acción", false},
    {"COMEDIA", "Comedia", false},
    {"FAMILIA", "Familiar", true},
    {"TERROR", "Terror", false},
    {"DRAMA", "Drama", false},
    {"INFANTIL", "Animación", true},
    {"CIENCIA FICCIÓN", "Ciencia ficción", false},
    {"ESTRENOS 4K", "Acción", false},
    {"ANIMACIÓN", "Animación", true},
    {"DOCUMENTALES", "Documental", false},
    {"ROMANCE", "Romance", false},
    {"SUSPENSO", "Suspenso", false},
    {"KIDS", "Animación", true},
    {"CLÁSICOS", "Drama", false},
    {"CINE LATINO", "Comedia", false},
    {"CASTELLANO", "Drama", false},
    {"NAVIDAD", "Familiar", true},
    {"AVENTURA", "Aventura", false},
    {"BÉLICAS", "Bélico", false},
    {"CRIMEN", "Crimen", false},
};

// ANIME shares its genre with the children's categories but is not marked as one, so its series
// get general titles.
constexpr VodCat kSeriesCats[] = {
    {"DRAMA", "Drama", false},
    {"INFANTIL", "Animación", true},
    {"COMEDIA", "Comedia", false},
    {"ANIME", "Animación", false},
    {"NOVELAS", "Telenovela", false},
    {"DOCUSERIES", "Documental", false},
    {"ACCIÓN", "Acción", false},
    {"CRIMEN", "Crimen", false},
    {"KIDS", "Animación", true},
    {"CIENCIA FICCIÓN", "Ciencia ficción", false},
    {"TURCAS", "Drama", false},
    {"REALITY", "Reality", false},
};

// Gives the length of a table at compile time, so generate follows when entries are added.
template <class T, size_t N>
constexpr size_t countOf(const T (&)[N]) {
    return N;
}

// Also accepts a list written in braces at the call. The returned view points at the string
// literal and not at the temporary array, so it stays valid after that array is gone.
template <size_t N>
std::string_view pick(const std::string_view (&words)[N], uint64_t h) {
    return words[h % N];
}

constexpr std::string_view kStations[] = {"Canal Sol",   "Tele Norte",  "Antena Azul", "Canal Estrella",
                             "Onda Viva",   "Tele Río",    "Canal Faro",  "Cadena Mar",
                             "Visión 7",    "Canal Once",  "Tele Valle",  "Imagen Sur",
                             "Canal Ñandú", "Telemontaña", "Canal Plaza", "Tele Centro"};
constexpr std::string_view kKidsChannels[] = {"Mundo Peque", "Canal Chispas", "Dibus TV",  "Pequeñín",
                                 "Cuentacuentos", "Risas TV",    "Animalia Kids", "Burbujas"};
constexpr std::string_view kSportsChannels[] = {"Arena Deportes", "Gol Total",  "Estadio TV", "Deporte Máx",
                                   "Fútbol Plus",    "Motor Pista", "Tenis Pro", "Canal Cancha"};
constexpr std::string_view kNewsChannels[] = {"Noticias 24", "Info Hoy",   "Canal Noticias", "Actualidad TV",
                                 "Informa Más", "Economía al Día", "Mundo Noticias"};
constexpr std::string_view kMusicChannels[] = {"Ritmo TV",    "Música Viva", "Canal Cumbia", "Rock Estación",
                                  "Éxitos 80s", "Salsa y Son", "Clásica FM"};
constexpr std::string_view kDocsChannels[] = {"Planeta Natural", "Historia Viva", "Ciencia Hoy",
                                 "Mundo Salvaje",  "Viajeros TV",   "Cocina Fácil"};
constexpr std::string_view kMovieChannels[] = {"Cine Clásico", "Cine Acción", "Pantalla Grande", "Cinemanía",
                                  "Series Plus",  "Cine Latino", "Maratón 24/7"};

// Forty beginnings and forty endings make 1600 titles, which is why generate adds subtitles to
// catalogues of more than 2000 films.
constexpr std::string_view kTitleStart[] = {
    "El Último Tren", "La Noche",     "El Secreto",  "La Casa",      "El Regreso",  "La Sombra",
    "El Camino",      "La Ciudad",    "El Jardín",   "La Isla",      "El Guardián", "La Promesa",
    "El Silencio",    "La Huida",     "El Misterio", "La Leyenda",   "El Viaje",    "La Venganza",
    "El Juego",       "La Frontera",  "El Corazón",  "La Tormenta",  "El Código",   "La Reina",
    "El Cazador",     "La Herencia",  "El Tesoro",   "La Máscara",   "El Destino",  "La Memoria",
    "La Carta",       "El Puente",    "La Mentira",  "El Refugio",   "La Apuesta",  "El Laberinto",
    "La Travesía",    "El Testigo",   "La Conspiración", "El Mapa"};
constexpr std::string_view kTitleEnd[] = {
    "del Dragón",  "de los Ángeles", "sin Nombre",   "de Papel",      "del Río",      "en Llamas",
    "del Norte",   "de Acero",       "del Tiempo",   "de Cristal",    "del Desierto", "de Medianoche",
    "del Océano",  "de Fuego",       "de la Montaña", "del Pasado",   "de Invierno",  "de las Estrellas",
    "del Lobo",    "de Sangre",      "de Oro",       "sin Retorno",   "en la Niebla", "bajo la Lluvia",
    "de la Selva", "del Faro",       "en París",     "de Madrid",     "en el Espejo", "de Otoño",
    "de Marfil",   "del Sur",        "sin Fin",      "de Humo",       "del Abismo",   "en Tokio",
    "de Plata",    "de la Costa",    "del Volcán",   "del Eclipse"};
constexpr std::string_view kSubtitles[] = {"El Comienzo", "La Revancha", "Origen", "El Regreso",
                                         "Parte II", "La Última Batalla", "Renacer", "Sin Salida"};
// Used for both films and series for children: 10 by 16 gives 160 titles before they repeat.
constexpr std::string_view kKidsStart[] = {
    "Las Aventuras de", "La Navidad de",     "El Gran Día de",  "Los Amigos de",  "El Verano de",
    "La Magia de",      "Las Travesuras de", "El Cumpleaños de", "El Tesoro de", "La Gran Carrera de"};
constexpr std::string_view kKidsEnd[] = {
    "Pipo",          "Lulú",           "Coco y Tina",    "Capitán Nube",     "Don Búho",     "la Osita Mía",
    "Tito el Dragón", "los Pingüinos", "Ramón el Ratón", "Mila y Max",       "la Abeja Rita", "Pancho Pingüino",
    "Nico el Cohete", "Sami la Ardilla", "Bruno y Bela", "la Jirafa Jacinta"};
constexpr std::string_view kSeriesStart[] = {"Los Hijos de", "Crónicas de",   "Secretos de",   "Historias de",
                                "La Familia de", "Los Reyes de", "Amor en",       "Misterios de",
                                "El Hotel de",  "Las Chicas de", "Detectives de", "La Escuela de",
                                "Médicos de",   "Vecinos de",    "Leyendas de"};
constexpr std::string_view kSeriesEnd[] = {"la Costa",   "Medianoche", "Sevilla",      "la Colonia",  "Valle Verde",
                              "Puerto Azul", "la Sierra", "Buenos Aires", "San Telmo",   "la Capital",
                              "Monterrey",  "Cartagena",  "la Frontera",  "Barrio Sur",  "Isla Bonita",
                              "Santa Fe",   "Sierra Alta", "Castilla",    "Tierra Caliente", "la Luna"};

// Walks the start x end combinations in a scrambled order, so that titles
// only repeat once every combination has been used.
class Titles {
public:
    // Keeps pointers to the tables and copies nothing, so the arrays must outlive the object;
    // those used here are constants at namespace scope. The seed only chooses where the walk
    // begins.
    template <size_t A, size_t B>
    Titles(const std::string_view (&starts)[A], const std::string_view (&ends)[B], uint32_t seed)
        : starts_(starts), ends_(ends), a_(A), total_(A * B), next_(seed % (A * B)) {}

    // The step 7919 is prime and divides none of the totals in use (1600, 160 and 300), so the
    // walk meets each combination once before it returns to its start. From 0 in the film tables
    // the next index is 7919 % 1600 = 1519, which is beginning 39 and ending 37: "El Mapa de la
    // Costa".
    std::string next() {
        size_t i = next_;
        next_ = (next_ + 7919) % total_;
        return std::string(starts_[i % a_]) + " " + std::string(ends_[i / a_]);
    }

private:
    const std::string_view* starts_;
    const std::string_view* ends_;
    size_t a_, total_, next_;
};

// Two is a minimum width: 7 gives "07" and 100 gives "100".
std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Tenths run from 40 to 94, and a full number is raised by one: 70 becomes "7.1". The results
// therefore lie between "4.1" and "9.4".
std::string ratingText(uint64_t h) {
    int tenths = 40 + static_cast<int>(h % 55);
    if (tenths % 10 == 0)
        ++tenths; // keep one decimal so a number and its text read the same
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The day stops at 28 so that the date exists in each month, February included.
std::string dateText(int year, uint64_t h) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, 1 + static_cast<int>(h % 12),
                  1 + static_cast<int>((h >> 8) % 28));
    return buf;
}

// Repeated names get a sequel number; tests look items up by name.
class Namer {
public:
    // The first use of a name comes back unchanged and is recorded with 2 as its next number.
    // Candidates are recorded as well, so a sequel cannot clash with a title that already looks
    // like one: after "A" and a literal "A 2", a second "A" finds "A 2" taken and becomes "A 3".
    std::string operator()(std::string name) {
        auto [it, fresh] = next_.try_emplace(name, 2);
        if (fresh)
            return name;
        // The loop inserts into the same map while this reference is held. That works because
        // inserting into an unordered_map leaves references to its elements valid, even when it
        // rehashes; iterators would not survive that.
        int& counter = it->second;
        for (;;) {
            std::string candidate = name + " " + std::to_string(counter++);
            if (next_.try_emplace(candidate, 2).second)
                return candidate;
        }
    }

private:
    std::unordered_map<std::string, int> next_;
};

// When there are more categories than table entries, the table is gone through again with a
// number: index 20 of a table of 20 becomes "ES: NACIONALES 2".
std::string categoryName(const char* base, size_t index, size_t tableSize) {
    std::string name = base;
    if (index >= tableSize)
        name += " " + std::to_string(index / tableSize + 1);
    return name;
}

// Names a channel by its position within the name list, not within the whole catalogue. The result
// may still repeat, so the caller passes it through Namer.
std::string channelName(const LiveCat& cat, int position, uint64_t h, bool demoNames) {
    std::string name;
    // Past the end of the list the names start over with a number: with 16 stations, position 16
    // gives "Canal Sol 2".
    auto fromList = [&](const auto& words) {
        const int n = static_cast<int>(std::size(words));
        name = std::string(words[position % n]);
        if (position >= n)
            name += " " + std::to_string(position / n + 1);
    };
    switch (cat.kind) {
    // Returns at once, so event channels get no quality suffix even in the demo: position 0 is
    // "EVENTOS 01".
    case Kind::Events: return "EVENTOS " + twoDigits(position + 1);
    case Kind::National: {
        fromList(kStations);
        std::string_view catName = cat.name;
        name = std::string(catName.substr(0, catName.find(':'))) + ": " + name;
        break;
    }
    case Kind::Kids: fromList(kKidsChannels); break;
    case Kind::Sports: fromList(kSportsChannels); break;
    case Kind::News: fromList(kNewsChannels); break;
    case Kind::Music: fromList(kMusicChannels); break;
    case Kind::Docs: fromList(kDocsChannels); break;
    case Kind::Movies: fromList(kMovieChannels); break;
    }
    // Added after the number, as in "Canal Sol 2 HD". The blank entry leaves some names without a
    // suffix, and " HD" is listed twice so that it turns up more often.
    if (demoNames)
        name += pick({" HD", " FHD", "", " 4K", " SD", " HD"}, h >> 20);
    return name;
}

// Keeps ASCII letters and digits and drops the rest, including both bytes of an accented letter:
// "ES: Telemontaña HD" becomes "estelemontaahd".
std::string slug(std::string_view name) {
    std::string out;
    for (char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
        else if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Adds a language prefix, a year and a version tag, each decided from a different shift of the
// hash so that they combine freely. Two remainders of 20 give a prefix, one of 4 the year and five
// of 25 a tag.
std::string decorate(std::string title, int year, uint64_t h) {
    switch (h % 20) {
    case 0: title = "ES: " + title; break;
    case 1: title = "LAT: " + title; break;
    default: break;
    }
    if ((h >> 8) % 4 == 0)
        title += " (" + std::to_string(year) + ")";
    switch ((h >> 16) % 25) {
    case 0:
    case 1: title += " [4K]"; break;
    case 2: title += " 1080p"; break;
    case 3: title += " - Latino"; break;
    case 4: title += " (Subtitulado)"; break;
    default: break;
    }
    return title;
}

} // namespace

// Fills categories first, since items copy their ids from them. Changing a tag given to mix, or
// the bits a field reads, changes the catalogue that a given seed produces.
Catalogue Catalogue::generate(const CatalogueSize& size, uint32_t seed, bool demoNames, bool quirks) {
    Catalogue c;
    c.seed = seed;
    c.quirks = quirks;
    const uint64_t s = seed;

    // The three kinds of category count from 1, 1001 and 2001, so equal names such as INFANTIL in
    // different tables still have ids of their own at these sizes.
    for (int i = 0; i < size.liveCategories; ++i) {
        size_t n = countOf(kLiveCats);
        c.liveCategories.push_back({std::to_string(1 + i), categoryName(kLiveCats[i % n].name, i, n)});
    }
    for (int i = 0; i < size.vodCategories; ++i) {
        size_t n = countOf(kVodCats);
        c.vodCategories.push_back({std::to_string(1001 + i), categoryName(kVodCats[i % n].name, i, n)});
    }
    for (int i = 0; i < size.seriesCategories; ++i) {
        size_t n = countOf(kSeriesCats);
        c.seriesCategories.push_back(
            {std::to_string(2001 + i), categoryName(kSeriesCats[i % n].name, i, n)});
    }

    // Items come grouped by category, in even blocks, as most panels list them.
    auto blockOf = [](int index, int count, int categories) {
        // Spreads the items evenly: with 12 items and 3 categories, index 4 gives 4 * 3 / 12 = 1,
        // so each block has four. The product is widened before it can overflow. Without
        // categories the result is -1, and items get an empty category id and the first table
        // entry as their model.
        return categories > 0 ? static_cast<int>(int64_t(index) * categories / count) : -1;
    };

    c.channels.reserve(size.channels);
    std::map<std::string, int> used; // per name list, so that lists shared by categories do not repeat
    Namer channelNames;
    for (int i = 0; i < size.channels; ++i) {
        uint64_t h = mix(s, 1, i);
        int cat = blockOf(i, size.channels, size.liveCategories);
        const LiveCat& def = cat >= 0 ? kLiveCats[cat % countOf(kLiveCats)] : kLiveCats[0];
        // National lists are counted per country, because the country code in front already tells
        // their names apart. The other kinds share one count, so CINE Y SERIES and 24/7 CANALES go
        // on through the same list.
        std::string_view country = def.kind == Kind::National ? std::string_view(def.name).substr(0, 2) : "";
        int position = used[std::to_string(int(def.kind)) + std::string(country)]++;
        Channel ch;
        // Id and index stay a fixed distance apart. channel() relies on that, so no channel may be
        // skipped or reordered here.
        ch.streamId = 1001 + i;
        ch.num = 1 + i;
        ch.name = channelNames(channelName(def, position, h, demoNames));
        ch.categoryId = cat >= 0 ? c.liveCategories[cat].id : "";
        // The index alone decides the shape, so the seed does not change which channels have which
        // quirk. It must be set before the logo, which depends on it.
        ch.shape = quirks ? detail::channelShape(i) : 0;
        ch.logo = (ch.shape & detail::kNoImage) ? "" : "/img/logo/" + std::to_string(ch.streamId) + ".png";
        // Each ninth channel, starting with index 8, has no guide. Its guide id stays empty too,
        // and the XML guide leaves it out.
        ch.hasEpg = i % 9 != 8;
        // Taken from the final name, after Namer has made it distinct, so that repeated stations
        // do not share a guide id.
        ch.epgChannelId = ch.hasEpg ? slug(ch.name) + ".es" : "";
        // A third of the guided channels keep their past: a day, or three.
        ch.archiveDays = ch.hasEpg && i % 3 == 0 ? (i % 2 ? 3 : 1) : 0;
        c.channels.push_back(std::move(ch));
    }

    c.movies.reserve(size.movies);
    Namer movieNames;
    Titles movieTitles(kTitleStart, kTitleEnd, seed), kidsMovies(kKidsStart, kKidsEnd, seed);
    std::string previousBase;
    for (int i = 0; i < size.movies; ++i) {
        uint64_t h = mix(s, 2, i);
        int cat = blockOf(i, size.movies, size.vodCategories);
        const VodCat& def = cat >= 0 ? kVodCats[cat % countOf(kVodCats)] : kVodCats[0];
        Movie m;
        m.streamId = 100001 + i;
        m.num = 1 + i;
        m.year = 1985 + static_cast<int>((h >> 40) % 40);
        // A title is drawn even for a film that will be named as another version of the one before
        // it, so the walk through the titles moves one step per film.
        std::string base = def.kids ? kidsMovies.next() : movieTitles.next();
        // Needed because 1600 plain titles do not suffice for a list of this length; otherwise
        // Namer would have to number a large part of them.
        if (size.movies > 2000 && (h >> 44) % 2)
            base += ": " + std::string(pick(kSubtitles, h >> 46));
        // Now and then the same film again in another version, as real lists have.
        if (demoNames && i % 37 == 36 && !previousBase.empty())
            m.name = movieNames(previousBase + std::string(pick({" [4K]", " 1080p", " - Latino"}, h >> 24)));
        else
            m.name = movieNames(demoNames ? decorate(base, m.year, h >> 12) : base);
        previousBase = base;
        m.categoryId = cat >= 0 ? c.vodCategories[cat].id : "";
        m.genre = def.genre;
        // Has to come before poster, rating, extension and tmdbId, which are left blank or fixed
        // where the shape will not serve them.
        m.shape = quirks ? detail::movieShape(i) : 0;
        m.poster = (m.shape & detail::kNoImage) ? "" : "/img/poster/" + std::to_string(m.streamId) + ".png";
        m.rating = detail::ratingServedEmpty(m.shape) ? "" : ratingText(h >> 4);
        // Where the list will not give an extension the film is made an mp4, so a client that has
        // to assume one can be checked against a known value. In the drawn list mp4 stands twice
        // and is twice as likely.
        m.extension = detail::extensionServed(m.shape) ? std::string(pick({"mkv", "mp4", "avi", "mp4"}, h >> 28)) : "mp4";
        // Spreads the dates over the three years before a fixed moment, not before today, so the
        // answers do not change with the clock.
        m.added = 1700000000 - static_cast<int64_t>((h >> 32) % (3 * 365 * 86400ull));
        m.tmdbId = detail::tmdbIdEmpty(m.shape) ? "" : std::to_string(10000 + (h >> 36) % 900000);
        m.durationSecs = 60 * (80 + static_cast<int>((h >> 50) % 70));
        c.movies.push_back(std::move(m));
    }

    c.series.reserve(size.series);
    Namer seriesNames;
    // The children's tables are shared with the films, so the offset makes the series start at
    // another title than the films do.
    Titles seriesTitles(kSeriesStart, kSeriesEnd, seed), kidsSeries(kKidsStart, kKidsEnd, seed + 17);
    for (int i = 0; i < size.series; ++i) {
        uint64_t h = mix(s, 3, i);
        int cat = blockOf(i, size.series, size.seriesCategories);
        const VodCat& def = cat >= 0 ? kSeriesCats[cat % countOf(kSeriesCats)] : kSeriesCats[0];
        Series sr;
        sr.seriesId = 1 + i;
        sr.num = 1 + i;
        std::string base = def.kids ? kidsSeries.next() : seriesTitles.next();
        int year = 1995 + static_cast<int>((h >> 40) % 30);
        if (demoNames && (h >> 16) % 6 == 0)
            base += " (" + std::to_string(year) + ")";
        // The year is added before the name goes through Namer, so two series of the same title
        // but different years need no number.
        sr.name = seriesNames(base);
        sr.categoryId = cat >= 0 ? c.seriesCategories[cat].id : "";
        sr.shape = quirks ? detail::seriesShape(i) : 0;
        sr.cover = (sr.shape & detail::kNoImage) ? "" : "/img/poster/s" + std::to_string(sr.seriesId) + ".png";
        sr.rating = detail::ratingServedEmpty(sr.shape) ? "" : ratingText(h >> 4);
        sr.genre = def.genre;
        sr.releaseDate = dateText(year, h >> 24);
        sr.lastModified = 1700000000 - static_cast<int64_t>((h >> 32) % (2 * 365 * 86400ull));
        // Gives 1 to 4 seasons. The episode ids leave room for four per series, so a larger range
        // would make the ids of neighbouring series collide.
        sr.seasons = 1 + static_cast<int>((h >> 52) % 4);
        // A reversed order can only be seen with two seasons or more.
        if (detail::form(sr.shape, 3) == detail::kEpisodesObjectBackwards && sr.seasons < 2)
            sr.seasons = 2;
        // Comes last so that a showcase series has three seasons whatever was drawn above.
        if (detail::showcaseSeries(sr.seriesId))
            sr.seasons = 3;
        c.series.push_back(std::move(sr));
    }
    return c;
}

// Appends channels and films that carry a named trouble, in categories of their own. It has to run
// on a filled catalogue, since new ids follow from the current sizes. Growing the lists can move
// their elements, so pointers obtained earlier from channel() or movie() must not be kept across
// this call.
void Catalogue::addSignalTests() {
    const std::string live = std::to_string(1 + liveCategories.size());
    liveCategories.push_back({live, "PRUEBAS DE SEÑAL"});
    const struct {
        const char* name;
        const char* trouble;
    } channelTests[] = {
        {"Canal de prueba: caído", "caido"},
        {"Canal de prueba: sin respuesta", "sin_respuesta"},
        {"Canal de prueba: se congela", "se_congela"},
        {"Canal de prueba: se corta", "se_corta"},
        {"Canal de prueba: no es video", "no_es_video"},
    };
    for (const auto& test : channelTests) {
        Channel ch;
        // Read before the push, so the id fits the place the channel is about to take and
        // channel() finds it.
        ch.streamId = 1001 + static_cast<int>(channels.size());
        ch.num = 1 + static_cast<int>(channels.size());
        ch.name = test.name;
        ch.categoryId = live;
        ch.hasEpg = false;
        ch.trouble = test.trouble;
        channels.push_back(std::move(ch));
    }
    const std::string vod = std::to_string(1001 + vodCategories.size());
    vodCategories.push_back({vod, "PRUEBAS DE SEÑAL"});
    const struct {
        const char* name;
        const char* trouble;
    } filmTests[] = {
        {"Película de prueba: no carga", "caido"},
        {"Película de prueba: se corta", "se_corta"},
    };
    for (const auto& test : filmTests) {
        Movie m;
        m.streamId = 100001 + static_cast<int>(movies.size());
        m.num = 1 + static_cast<int>(movies.size());
        m.name = test.name;
        m.categoryId = vod;
        m.extension = "mp4";
        m.genre = "Prueba";
        m.year = 2026;
        // Older than every other film, so lists of what is new never open
        // with streams that fail on purpose.
        m.added = 1700000000 - 4 * 365 * 86400;
        m.durationSecs = 60 * 95;
        m.trouble = test.trouble;
        movies.push_back(std::move(m));
    }
}

// Works out the episodes in order of season and number. Nothing is cached, and the result belongs
// to the caller. The series should come from this catalogue, since the seed and the quirks switch
// are taken from here.
std::vector<Episode> Catalogue::episodes(const Series& series) const {
    std::vector<Episode> out;
    for (int season = 1; season <= series.seasons; ++season) {
        // Multiplying by 8 keeps the input distinct for each pair of series and season while
        // seasons stay below 8.
        uint64_t h = mix(seed, 4, uint64_t(series.seriesId) * 8 + season);
        // Between 3 and 10 episodes, within the 16 ids set apart for a season.
        int count = 3 + static_cast<int>(h % 8);
        for (int n = 1; n <= count; ++n) {
            Episode e;
            // Each series has a block of 64 ids, split into four seasons of 16. Series 3, season
            // 2, episode 5 is 1000000 + 128 + 16 + 4 = 1000148.
            e.id = 1000000 + (series.seriesId - 1) * 64 + (season - 1) * 16 + (n - 1);
            e.season = season;
            e.episodeNum = n;
            // The hash belongs to the season, so its episodes share one style of title while
            // another season of the same series may use the other.
            if ((h >> 8) % 2)
                e.title = series.name + " - S" + twoDigits(season) + "E" + twoDigits(n);
            else
                e.title = "Episodio " + std::to_string(n);
            if (detail::showcaseSeries(series.seriesId))
                e.extension = "mkv";
            else
                e.extension = !quirks || detail::episodeExtensionServed(e.id) ? (n % 3 ? "mkv" : "mp4") : "mp4";
            e.durationSecs = 60 * (22 + static_cast<int>(mix(h, n) % 40));
            out.push_back(std::move(e));
        }
    }
    return out;
}

// Turns the id into an index without a search. An id below 1001 wraps to a huge index, but the
// comparison on the id comes first and returns null. The pointer refers into the catalogue and
// lasts as long as its channel list is unchanged.
const Channel* Catalogue::channel(int streamId) const {
    size_t i = static_cast<size_t>(streamId - 1001);
    return streamId >= 1001 && i < channels.size() ? &channels[i] : nullptr;
}

// Works like channel(), with film ids from 100001. The signal test films are found as well,
// because they continue the numbering.
const Movie* Catalogue::movie(int streamId) const {
    size_t i = static_cast<size_t>(streamId - 100001);
    return streamId >= 100001 && i < movies.size() ? &movies[i] : nullptr;
}

// Series ids start at 1, so 0 and negative ids give null, as does an id past the last series.
const Series* Catalogue::show(int seriesId) const {
    size_t i = static_cast<size_t>(seriesId - 1);
    return seriesId >= 1 && i < series.size() ? &series[i] : nullptr;
}

} // namespace fakeline
