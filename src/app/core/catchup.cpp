/*
 * Turns a UTC start and a length into the address of a past programme, for servers that read times
 * on their own wall clock. A ServerClock holds either a zone or a fixed offset, and the zone wins
 * when both could apply. catchupUrl gets the start text from it first and returns an empty string
 * if there is none, before laying out either form. The form is the caller's choice, read from and
 * stored in Prefs separately.
 */
#include "core/catchup.h"

#include "core/platform/prefs.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

ServerClock ServerClock::fixedOffset(int seconds)
{
    ServerClock clock;
    clock._offsetSeconds = seconds;
    return clock;
}

ServerClock ServerClock::zone(const QByteArray& ianaName)
{
    ServerClock clock;
    // An unknown name leaves the zone unset, which fromServerInfo takes as the cue to try the
    // offset; used directly, such a clock reads as UTC.
    if (QTimeZone::isTimeZoneIdAvailable(ianaName))
        clock._zone = QTimeZone(ianaName);
    return clock;
}

ServerClock ServerClock::fromServerInfo(const Json& serverInfo)
{
    const QByteArray name = asStr(field(serverInfo, "timezone")).trimmed().toUtf8();
    if (!name.isEmpty()) {
        ServerClock clock = zone(name);
        if (clock._zone)
            return clock;
    }
    // "time_now" is the server's wall clock as text; its distance from the
    // Unix time it sends alongside is the offset, to the quarter hour.
    const QString now = asStr(field(serverInfo, "time_now")).trimmed();
    const long long stamp = asInt(field(serverInfo, "timestamp_now"));
    const QDateTime wall = QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (stamp > 0 && wall.isValid()) {
        // The parsed text counts as this machine's local time, so its digits are relabelled as
        // UTC, not converted; otherwise the local offset would slip into the difference.
        QDateTime asUtc = wall;
        asUtc.setTimeSpec(Qt::UTC);
        const double seconds = double(asUtc.toSecsSinceEpoch() - stamp);
        // Rounding absorbs clock drift: 7203 seconds gives 8 quarters, so 7200. Beyond 14 hours
        // either way the pair is disbelieved and UTC is used.
        const int quarterHours = int(std::lround(seconds / 900.0));
        if (std::abs(quarterHours) <= 14 * 4)
            return fixedOffset(quarterHours * 900);
    }
    return {};
}

int ServerClock::offsetSecondsAt(qint64 utcMs) const
{
    // Asked for the moment itself, since daylight saving can give a past programme another offset
    // than now.
    if (_zone)
        return _zone->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
    return _offsetSeconds;
}

// The last minute a four-digit year names, in UTC (the zone may move it by
// hours at most).
constexpr qint64 kLastCatchupMs = 253'402'300'740'000; // 9999-12-31 23:59 UTC

QString ServerClock::startText(qint64 utcMs) const
{
    if (utcMs < 0 || utcMs > kLastCatchupMs)
        return {};
    const QDateTime wall =
        QDateTime::fromMSecsSinceEpoch(utcMs + qint64(offsetSecondsAt(utcMs)) * 1000, Qt::UTC);
    // The offset can cross a limit the UTC check passed: 0 ms at minus one hour falls in 1969.
    if (!wall.isValid() || wall.date().year() < 1970 || wall.date().year() > 9999)
        return {};
    return wall.toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
}

bool catchupAsHls(const QStringList& allowedOutputFormats)
{
    return !allowedOutputFormats.isEmpty() && !allowedOutputFormats.contains(QLatin1String("ts"));
}

QString catchupUrl(const CatchupRequest& r, const ServerClock& clock, CatchupForm form)
{
    const QString start = clock.startText(r.startUtcMs);
    if (start.isEmpty())
        return {};
    const QString minutes = QString::number(std::max(1, r.minutes));
    if (form == CatchupForm::Path) {
        const auto segment = [](const QString& text) {
            return QString::fromLatin1(QUrl::toPercentEncoding(text));
        };
        return r.base + QStringLiteral("/timeshift/") + segment(r.user) + u'/' + segment(r.password) + u'/' + minutes +
               u'/' + start + u'/' + QString::number(r.streamId) + (r.hls ? QStringLiteral(".m3u8") : QStringLiteral(".ts"));
    }
    QUrlQuery query;
    // A colon is plain in a query, and the start reads as servers print it.
    const auto add = [&](const char* key, const QString& value, const QByteArray& plain = {}) {
        // Escaped beforehand because QUrlQuery leaves a plus sign as it is, and servers commonly
        // read that as a blank.
        query.addQueryItem(QString::fromLatin1(key), QString::fromLatin1(QUrl::toPercentEncoding(value, plain)));
    };
    add("username", r.user);
    add("password", r.password);
    add("stream", QString::number(r.streamId));
    add("start", start, ":");
    add("duration", minutes);
    if (r.hls)
        add("extension", QStringLiteral("m3u8"));
    return r.base + QStringLiteral("/streaming/timeshift.php?") + query.query(QUrl::FullyEncoded);
}

QString catchupFormKey(const QString& accountId)
{
    return QStringLiteral("catchup_form_") + accountId;
}

CatchupForm rememberedCatchupForm(const Prefs& prefs, const QString& key)
{
    // An unset or unrecognised value also means the path form.
    return prefs.getString(key) == QLatin1String("script") ? CatchupForm::Script : CatchupForm::Path;
}

void rememberCatchupForm(Prefs& prefs, const QString& key, CatchupForm form)
{
    prefs.setString(key, form == CatchupForm::Script ? QStringLiteral("script") : QStringLiteral("path"));
}
