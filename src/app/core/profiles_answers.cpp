// What the profiles service answers, read without the requests.
#include "core/profiles_answers.h"

#include <nlohmann/json.hpp>

#include <QSet>

#include <algorithm>

// The panel's "updated" counter. A value no counter reaches (past 2^53, or
// below zero) is no stamp: kept, it would hold back every later change.
qint64 stampOf(const Json& answer)
{
    const long long stamp = asInt(field(answer, "updated"));
    return stamp < 0 || stamp > (1LL << 53) ? 0 : stamp;
}

// Members of an incoming "data" object as text; one that is not a string (a
// nested list, an object) yields no list. Of the keys the app does not keep,
// all that matters is that the panel holds one (the copy is then not the
// app's own) and whether any holds something; the first that holds something,
// or else the first, stands for them all, in its place. So a copy bloated
// with foreign keys is not carried around nor freed on the UI thread.
LibraryDoc documentFrom(const Json& data, const QStringList& keptKeys)
{
    if (!data.is_object())
        return {};
    QSet<QByteArray> kept;
    for (const QString& key : keptKeys)
        kept.insert(key.toUtf8());
    const auto text = [](const Json& v) { return v.is_array() || v.is_object() ? QString() : asStr(v); };
    const auto foreign = [&kept](const std::string& key) {
        return !kept.contains(QByteArray::fromRawData(key.data(), qsizetype(key.size())));
    };
    auto standIn = data.end();
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (!foreign(it.key()))
            continue;
        if (standIn == data.end())
            standIn = it;
        if (!text(it.value()).isEmpty()) {
            standIn = it;
            break;
        }
    }
    QList<LibraryDoc::Entry> entries;
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it == standIn || !foreign(it.key()))
            entries.append({QString::fromStdString(it.key()), text(it.value())});
    return LibraryDoc(std::move(entries));
}

QList<Profile> profilesFrom(const Json& list)
{
    QList<Profile> profiles;
    if (!list.is_array())
        return profiles;
    for (const Json& element : list) {
        if (!element.is_object())
            throw PanelException(QStringLiteral("Respuesta no válida del servidor"));
        profiles << Profile::fromJson(element);
    }
    return profiles;
}

QList<AvatarInfo> avatarsFrom(const Json& list)
{
    QList<AvatarInfo> avatars;
    if (!list.is_array())
        return avatars;
    for (const Json& element : list) {
        const QString id = asStr(field(element, "id"));
        if (element.is_object() && !id.isEmpty())
            avatars << AvatarInfo{id, asStr(field(element, "name"))};
    }
    return avatars;
}

Listing listingFrom(const Json& answer)
{
    Listing out;
    // A new line's panel sends no list (or null) until a profile is made:
    // that is an empty one. A list of another kind is no listing.
    const Json& list = field(answer, "profiles");
    if (!list.is_array() && !list.is_null())
        return out;
    try {
        out.profiles = profilesFrom(list);
    } catch (const PanelException&) {
        return out;
    }
    out.valid = true;
    const Json& colors = field(answer, "colors");
    if (colors.is_array())
        for (const Json& c : colors)
            out.colors << asStr(c);
    out.max = int(std::clamp<long long>(asInt(field(answer, "max"), ProfileStore::defaultMaxProfiles), 1,
                                        ProfileStore::maxProfilesCap));
    out.avatarBase = asStr(field(answer, "avatar_base"));
    return out;
}

Pulled pulledFrom(const Json& answer, const QStringList& keptKeys)
{
    return {documentFrom(field(answer, "data"), keptKeys), stampOf(answer)};
}
