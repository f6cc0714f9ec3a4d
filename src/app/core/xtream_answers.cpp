// What the player API's answers hold, read without any of the requests: the
// short guide and the sign-in.
#include "core/xtream.h"

#include "core/entities.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Base64 then strict UTF-8, trimmed; the text as served when either step fails.
QString decodeGuideText(const QString& served)
{
    const auto decoded = QByteArray::fromBase64Encoding(served.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    bool latin = true;
    for (const QChar c : served)
        latin = latin && c.unicode() < 128;
    if (!latin || !decoded)
        return served;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return served;
    return text.trimmed();
}

// Panels say yes as 1, "1", 1.0, true or "true".
bool authorised(const Json& auth)
{
    if (auth.is_boolean())
        return auth.get<bool>();
    if (auth.is_string() && fold(asStr(auth).trimmed()) == u"true")
        return true;
    return asInt(auth) == 1;
}

// Panels mark it as 1, "1" or true.
bool archiveFlag(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    return asInt(value) == 1;
}

} // namespace

// Of the sign-in answer only the two parts the app reads are kept, so a
// bloated answer is dropped on the worker.
Json signInParts(const Json& answer)
{
    Json kept = Json::object();
    if (!answer.is_object())
        return kept;
    for (const char* part : {"user_info", "server_info"}) {
        const Json& value = field(answer, part);
        if (!value.is_null())
            kept[part] = value;
    }
    return kept;
}

bool signInAccepted(const Json& answer)
{
    const Json& info = field(answer, "user_info");
    return info.is_object() && authorised(field(info, "auth"));
}

double EpgEntry::progress(const QDateTime& now) const
{
    const qint64 length = start.secsTo(stop);
    if (length < 1)
        return 0;
    return std::clamp(double(start.secsTo(now)) / double(length), 0.0, 1.0);
}

QList<EpgEntry> EpgEntry::listFrom(const Json& value)
{
    QList<EpgEntry> out;
    const Json& listings = field(value, "epg_listings");
    if (!listings.is_array())
        return out;
    for (const Json& e : listings) {
        if (!e.is_object())
            continue;
        const long long start = asInt(field(e, "start_timestamp"));
        const long long stop = asInt(field(e, "stop_timestamp"));
        if (start < 1 || stop < 1)
            continue;
        // Times past what a date can hold would be invalid dates: no programme.
        const QDateTime from = QDateTime::fromSecsSinceEpoch(start);
        const QDateTime to = QDateTime::fromSecsSinceEpoch(stop);
        if (!from.isValid() || !to.isValid())
            continue;
        out.append({decodeEntities(decodeGuideText(asStr(field(e, "title")))),
                    decodeEntities(decodeGuideText(asStr(field(e, "description")))), from, to});
    }
    std::stable_sort(out.begin(), out.end(), [](const EpgEntry& a, const EpgEntry& b) { return a.start < b.start; });
    return out;
}

QList<EpgListing> EpgListing::listFrom(const Json& value)
{
    QList<EpgListing> out;
    const Json& listings = field(value, "epg_listings");
    if (!listings.is_array())
        return out;
    out.reserve(qsizetype(listings.size()));
    // Each entry goes through the short guide's reader, so both guides accept
    // the same entries and decode their texts alike.
    Json one = Json::object();
    Json& slot = one["epg_listings"] = Json::array({Json()});
    for (const Json& e : listings) {
        slot[0] = e;
        const QList<EpgEntry> read = EpgEntry::listFrom(one);
        if (read.isEmpty())
            continue;
        const EpgEntry& entry = read.front();
        out.append({entry.start.toMSecsSinceEpoch(), entry.stop.toMSecsSinceEpoch(), entry.title, entry.description,
                    archiveFlag(field(e, "has_archive"))});
    }
    return out;
}
