// The panel's events service: for the channel names posted, today's matches
// on those channels. Their kick-off times are set once, from the server's
// start, so that a run begins with finished, live and coming matches and
// keeps them at the same times on every request: two hours and a half before
// the start (finished, with a score), half an hour before (live, minute and
// score), half an hour after and two hours after (coming). From then on each
// match goes live at its time and ends when a match would. Logos are the
// line's own images.
#include "detail.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <optional>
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

// Minutes from the server's start to the kick-off.
constexpr int kSlots[] = {-150, -30, 30, 120};
// Two halves, the break and a few minutes added on.
constexpr int kMatchMinutes = 45 + 15 + 45 + 6; // 90+6' is the last live minute

struct Score {
    int home, away;
};

// What the match is `minutes` after its kick-off: "pre", "in" or "post", the
// live detail and, once begun, the score (goals come in evenly towards the
// final one).
struct Progress {
    const char* state = "pre";
    std::string detail;
    std::optional<Score> score;
};

Progress progressOf(int minutes, Score final)
{
    Progress p;
    if (minutes < 0)
        return p;
    if (minutes >= kMatchMinutes) {
        p.state = "post";
        p.score = final;
        return p;
    }
    p.state = "in";
    // The minute of play: the break stops the clock, added time counts on from 90.
    const int played = minutes <= 45 ? std::max(minutes, 1) : minutes < 60 ? 45 : minutes - 14;
    if (minutes > 45 && minutes < 60)
        p.detail = "Descanso";
    else if (played > 90)
        p.detail = "90+" + std::to_string(played - 90) + "'";
    else
        p.detail = std::to_string(played) + "'";
    const int upTo = std::min(played, 90);
    p.score = Score{final.home * upTo / 90, final.away * upTo / 90};
    return p;
}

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

Reply eventsService(State& state, const Request& request, const std::string& base)
{
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("names") || !body["names"].is_array())
        return Reply::json(R"({"events":[]})");
    std::vector<std::string> names;
    for (const auto& n : body["names"])
        if (n.is_string())
            names.push_back(n.get<std::string>());

    const int64_t now = state.eventsNow();
    nlohmann::json events = nlohmann::json::array();
    // One match per fixture, their times spread so that each league has more than one state.
    const size_t count = std::min(names.size(), std::size(kFixtures));
    for (size_t i = 0; i < count; ++i) {
        const Fixture& f = kFixtures[i];
        const int64_t kickOff = state.eventsAnchor + int64_t(kSlots[(i + i / 4) % std::size(kSlots)]) * 60;
        const Score final{int((i + 2) % 4), int(i % 3)};
        // Seconds before the kick-off are no minute of play.
        const Progress progress = progressOf(now < kickOff ? -1 : int((now - kickOff) / 60), final);
        nlohmann::json e;
        e["channel"] = names[i];
        e["time"] = hhmm(std::time_t(kickOff));
        e["league"] = f.league;
        e["league_logo"] = *f.league ? logo(base, 9100 + int(i % std::size(kFixtures))) : "";
        e["home"] = {{"name", f.home}, {"logo", logo(base, 9200 + int(2 * i))}};
        e["away"] = {{"name", f.away}, {"logo", logo(base, 9201 + int(2 * i))}};
        e["state"] = progress.state;
        if (progress.score) {
            e["detail"] = progress.detail;
            e["score"] = {std::to_string(progress.score->home), std::to_string(progress.score->away)};
        }
        events.push_back(std::move(e));
    }
    nlohmann::json answer;
    answer["events"] = std::move(events);
    return Reply::json(answer.dump());
}

} // namespace fakeline::detail
