// The panel's events service: for the channel names posted, today's matches
// on those channels, timed from the moment of the request so that there are
// always finished, live and coming matches: two hours and a half ago
// (finished, with a score), forty minutes ago (live, minute and score), in
// half an hour and in two hours (coming). Logos are the line's own images.
#include "detail.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace fakeline::detail {
namespace {

struct Fixture {
    const char* league; // "" stands for a match without a league
    const char* home;
    const char* away;
};

constexpr Fixture kFixtures[] = {
    {"LaLiga", "Real Madrid", "FC Barcelona"},
    {"Premier League", "Liverpool", "Manchester City"},
    {"Liga MX", "Club América", "Chivas"},
    {"Copa Libertadores", "Boca Juniors", "River Plate"},
    {"LaLiga", "Atlético de Madrid", "Sevilla"},
    {"Serie A", "Juventus", "Inter"},
    {"", "Deportivo Árabe Unido", "Plaza Amador"},
    {"Liga MX", "Cruz Azul", "Pumas"},
};

// Minutes from now to the start, and what the match is by then.
struct Slot {
    int minutes;
    const char* state;
};
constexpr Slot kSlots[] = {{-150, "post"}, {-40, "in"}, {30, "pre"}, {120, "pre"}};

std::string hhmm(std::time_t at)
{
    std::tm local{};
    localtime_r(&at, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

std::string logo(const std::string& base, int id)
{
    return base + "/img/logo/" + std::to_string(id) + ".png";
}

} // namespace

Reply eventsService(State&, const Request& request, const std::string& base)
{
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("names") || !body["names"].is_array())
        return Reply::json(R"({"events":[]})");
    std::vector<std::string> names;
    for (const auto& n : body["names"])
        if (n.is_string())
            names.push_back(n.get<std::string>());

    const std::time_t now = std::time(nullptr);
    nlohmann::json events = nlohmann::json::array();
    // One match per fixture, their times spread so that each league has more than one state.
    const size_t count = std::min(names.size(), std::size(kFixtures));
    for (size_t i = 0; i < count; ++i) {
        const Fixture& f = kFixtures[i];
        const Slot& slot = kSlots[(i + i / 4) % std::size(kSlots)];
        nlohmann::json e;
        e["channel"] = names[i];
        e["time"] = hhmm(now + slot.minutes * 60);
        e["league"] = f.league;
        e["league_logo"] = *f.league ? logo(base, 9100 + int(i % std::size(kFixtures))) : "";
        e["home"] = {{"name", f.home}, {"logo", logo(base, 9200 + int(2 * i))}};
        e["away"] = {{"name", f.away}, {"logo", logo(base, 9201 + int(2 * i))}};
        e["state"] = slot.state;
        if (std::string(slot.state) == "in") {
            e["detail"] = std::to_string(-slot.minutes) + "'";
            e["score"] = {std::to_string(i % 3), std::to_string((i + 1) % 2)};
        } else if (std::string(slot.state) == "post") {
            e["detail"] = "";
            e["score"] = {std::to_string((i + 2) % 4), std::to_string(i % 3)};
        }
        events.push_back(std::move(e));
    }
    nlohmann::json answer;
    answer["events"] = std::move(events);
    return Reply::json(answer.dump());
}

} // namespace fakeline::detail
