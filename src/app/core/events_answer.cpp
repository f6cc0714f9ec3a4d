// The events service's answer, read apart from the store and its requests
// (so the readers can be fuzzed on their own).
#include "core/events.h"

#include <nlohmann/json.hpp>

namespace {

QString text(const Json& o, const char* key)
{
    return asStr(field(o, key));
}

} // namespace

EventItem EventItem::fromJson(const Json& o)
{
    EventItem e;
    e.channel = text(o, "channel");
    e.time = text(o, "time");
    e.league = text(o, "league");
    e.leagueLogo = text(o, "league_logo");
    // A missing or non-object team reads as one without name or logo.
    const Json& home = field(o, "home");
    const Json& away = field(o, "away");
    e.homeName = text(home, "name");
    e.homeLogo = text(home, "logo");
    e.awayName = text(away, "name");
    e.awayLogo = text(away, "logo");
    const QString state = text(o, "state");
    e.state = state.isEmpty() ? QStringLiteral("pre") : state;
    e.detail = text(o, "detail");
    const Json& score = field(o, "score");
    if (score.is_array() && score.size() == 2)
        e.score = std::make_pair(asStr(score[0]), asStr(score[1]));
    return e;
}

QList<EventItem> eventsFrom(const Json& answer)
{
    QList<EventItem> out;
    const Json& list = field(answer, "events");
    if (!list.is_array())
        return out;
    for (const Json& element : list)
        if (element.is_object())
            out << EventItem::fromJson(element);
    return out;
}
