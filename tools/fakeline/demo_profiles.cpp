// The profiles a new demo panel starts with, so that a newcomer meets the app
// as a subscriber of some time does: an adult profile and a kids profile,
// each with favourite films and series and a film left half-way.
#include "detail.h"

#include <nlohmann/json.hpp>

#include <set>

namespace fakeline::detail {
namespace {

using ojson = nlohmann::ordered_json;

// Category names the demo configuration's kids rules let through
// (demoPanelConfig's "infantil"), so the kids profile's library shows there.
const std::set<std::string> kKidsFilms = {"INFANTIL", "FAMILIA", "KIDS"};
const std::set<std::string> kKidsSeries = {"INFANTIL", "KIDS"};
// Films for children the rules above leave out; no adult favourites either.
const std::set<std::string> kOtherChildrensFilms = {"ANIMACIÓN", "NAVIDAD"};

std::set<std::string> categoryIds(const std::vector<Category>& categories, const std::set<std::string>& names)
{
    std::set<std::string> ids;
    for (const Category& c : categories)
        if (names.count(c.name))
            ids.insert(c.id);
    return ids;
}

// `count` items spread over the list, so the picks come from different
// categories; fewer when the list is short.
template <class T> std::vector<const T*> spread(const std::vector<const T*>& from, size_t count)
{
    std::vector<const T*> out;
    for (size_t i = 0; i < count && i < from.size(); ++i) {
        const T* item = from[(i * from.size()) / count + from.size() / (2 * count)];
        if (out.empty() || out.back() != item)
            out.push_back(item);
    }
    return out;
}

// The library lists hold JSON texts, as the app sends them.
struct Library {
    ojson data = ojson::object();

    void resume(const Movie& movie, int percent, int movieSeconds)
    {
        const int64_t length = int64_t(movieSeconds) * 1000;
        data["vod_resume_model"] = ojson::array({{{"last_position", length * percent / 100},
                                                  {"name", movie.name},
                                                  {"pro", percent},
                                                  {"tmdb_id", movie.tmdbId}}})
                                       .dump();
    }
    template <class T> void favourites(const char* key, const std::vector<const T*>& items)
    {
        ojson names = ojson::array();
        for (const T* item : items)
            names.push_back(item->name);
        if (!names.empty())
            data[key] = names.dump();
    }
};

struct Picks {
    std::vector<const Movie*> movies;
    std::vector<const Series*> series;
};

Picks picks(const Catalogue& catalogue, bool kids)
{
    const std::set<std::string> kidsFilms = categoryIds(catalogue.vodCategories, kKidsFilms);
    const std::set<std::string> otherFilms = categoryIds(catalogue.vodCategories, kOtherChildrensFilms);
    const std::set<std::string> kidsSeries = categoryIds(catalogue.seriesCategories, kKidsSeries);
    Picks out;
    for (const Movie& m : catalogue.movies) {
        // Films that fail on purpose and ones without a poster make a poor first sight.
        if (!m.trouble.empty() || m.poster.empty() || m.categoryId.empty())
            continue;
        if (kids ? kidsFilms.count(m.categoryId) > 0 : !kidsFilms.count(m.categoryId) && !otherFilms.count(m.categoryId))
            out.movies.push_back(&m);
    }
    for (const Series& s : catalogue.series)
        if (!s.cover.empty() && !s.categoryId.empty() && (kidsSeries.count(s.categoryId) > 0) == kids)
            out.series.push_back(&s);
    return out;
}

ojson libraryFor(const Catalogue& catalogue, bool kids, int movieSeconds)
{
    const Picks p = picks(catalogue, kids);
    Library library;
    // One more film than the favourites: the first is the one left half-way.
    const std::vector<const Movie*> films = spread(p.movies, kids ? 3 : 5);
    if (!films.empty())
        library.resume(*films.front(), kids ? 30 : 50, movieSeconds);
    library.favourites("vod_fav_names", std::vector<const Movie*>(films.begin() + (films.empty() ? 0 : 1), films.end()));
    library.favourites("series_fav_names", spread(p.series, kids ? 2 : 3));
    return library.data;
}

// The account identifier every device of the line computes: the SHA-256 of
// the server's host, the user and the password.
std::string accountOf(const std::string& host, const Account& account)
{
    return sha256Hex(host + "|" + account.username + "|" + account.password);
}

} // namespace

void seedDemoProfiles(PanelProfiles& profiles, const Catalogue& catalogue, const std::vector<Account>& accounts,
                      int movieSeconds)
{
    const Account* demo = nullptr;
    for (const Account& a : accounts)
        if (a.username == kDemoUser)
            demo = &a;
    if (!demo)
        return;
    const std::string adult = libraryFor(catalogue, false, movieSeconds).dump();
    const std::string kids = libraryFor(catalogue, true, movieSeconds).dump();
    // The line's address as the app reads it: the panel names this server,
    // reached on loopback by either name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const std::string account = accountOf(host, *demo);
        PanelProfile ana;
        ana.name = "Ana";
        ana.color = "#1E88E5";
        ana.avatar = "zorro";
        profiles.setData(account, profiles.add(account, ana), adult);
        PanelProfile children;
        children.name = "Niños";
        children.color = "#43A047";
        children.kid = true;
        children.avatar = "panda";
        profiles.setData(account, profiles.add(account, children), kids);
    }
}

} // namespace fakeline::detail
