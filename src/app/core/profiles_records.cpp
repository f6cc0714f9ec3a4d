/*
 * Turns JSON objects into the profile, resume and last-episode records and two of them back again,
 * and keeps a library as a list of key and text pairs. The writers fix the order of the keys,
 * which shows in the text that is stored, hashed and compared, so reordering their lines makes
 * unchanged data look changed.
 */
#include "core/profiles.h"

#include <nlohmann/json.hpp>

PanelException::PanelException(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}

Profile Profile::fromJson(const Json& o)
{
    Profile p;
    p.id = asInt(field(o, "id"));
    p.name = asStr(field(o, "name"));
    p.color = asStr(field(o, "color"));
    const Json& kid = field(o, "kid");
    // The flag may come as a boolean or as a number: true and 1 both set it, 2 does not.
    p.kid = (kid.is_boolean() && kid.get<bool>()) || asInt(kid) == 1;
    p.avatar = asStr(field(o, "avatar"));
    return p;
}

ResumeEntry ResumeEntry::fromJson(const Json& o)
{
    ResumeEntry e;
    e.name = asStr(field(o, "name"));
    e.lastPosition = asInt(field(o, "last_position"));
    e.pro = int(asInt(field(o, "pro")));
    e.tmdbId = asStr(field(o, "tmdb_id"));
    return e;
}

Json ResumeEntry::toJson() const
{
    Json o = Json::object();
    o["last_position"] = lastPosition;
    o["name"] = name.toStdString();
    o["pro"] = pro;
    o["tmdb_id"] = tmdbId.toStdString();
    return o;
}

LastEpisode LastEpisode::fromJson(const Json& o)
{
    LastEpisode e;
    e.seriesId = asInt(field(o, "series_id"));
    const QString seriesName = asStr(field(o, "series_name"));
    // An element that carries just "name" still gets its series; toSyncJson writes the same text
    // under both keys.
    e.seriesName = seriesName.isEmpty() ? asStr(field(o, "name")) : seriesName;
    e.cover = asStr(field(o, "cover"));
    e.season = asStr(field(o, "season"));
    e.episodeId = asInt(field(o, "episode_id"));
    e.episodeNum = asInt(field(o, "episode_num"));
    e.title = asStr(field(o, "title"));
    e.ext = asStr(field(o, "ext"));
    e.key = asStr(field(o, "key"));
    const Json& done = field(o, "done");
    e.done = done.is_boolean() && done.get<bool>();
    return e;
}

namespace {

void putFields(Json& o, const LastEpisode& e)
{
    o["series_id"] = e.seriesId;
    o["series_name"] = e.seriesName.toStdString();
    o["cover"] = e.cover.toStdString();
    o["season"] = e.season.toStdString();
    o["episode_id"] = e.episodeId;
    o["episode_num"] = e.episodeNum;
    o["title"] = e.title.toStdString();
    o["ext"] = e.ext.toStdString();
    o["key"] = e.key.toStdString();
}

} // namespace

Json LastEpisode::toJson() const
{
    Json o = Json::object();
    putFields(o, *this);
    return o;
}

Json LastEpisode::toSyncJson(bool isDone, qint64 nowMs) const
{
    Json o = Json::object();
    // The lists are searched by "name", so a synced element needs it besides series_name. The
    // local form from toJson has neither this key nor done and ts.
    o["name"] = seriesName.toStdString();
    putFields(o, *this);
    o["done"] = isDone;
    o["ts"] = nowMs;
    return o;
}

bool LibraryDoc::contains(const QString& key) const
{
    for (const Entry& e : _entries)
        if (e.first == key)
            return true;
    return false;
}

QString LibraryDoc::value(const QString& key) const
{
    for (const Entry& e : _entries)
        if (e.first == key)
            return e.second;
    // A missing key and an empty text look the same here; hashOf asks contains first to tell them
    // apart.
    return {};
}

void LibraryDoc::set(const QString& key, const QString& text)
{
    // Replacing in place keeps the keys distinct and in their order, which asObject relies on when
    // it adds members without a search.
    for (Entry& e : _entries) {
        if (e.first == key) {
            e.second = text;
            return;
        }
    }
    _entries.append({key, text});
}
