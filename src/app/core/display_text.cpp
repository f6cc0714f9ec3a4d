/*
 * Builds the Spanish display text for durations, ratings, counts, times, dates and account states.
 * The functions keep no state between calls beyond constant locales and a lookup table, so they
 * can be called in any order. The time-of-day forms all end in clockText(int, int), which settles
 * the 12-hour wording, and countText builds on numberText. Invalid times and dates give an empty
 * string, while clockTextOf and accountStatusText hand back text they don't recognise.
 */
#include "core/display_text.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

QString fmtDuration(std::chrono::milliseconds duration)
{
    // A negative duration counts as zero, and seconds are cut, not rounded: 3'900'000 ms is 65
    // minutes, "1h 5min", while 59'999 ms is "0min".
    const qint64 minutes = qMax<qint64>(0, duration.count()) / 60'000;
    const qint64 h = minutes / 60;
    const qint64 m = minutes % 60;
    if (h == 0)
        return QStringLiteral("%1min").arg(m);
    return QStringLiteral("%1h %2min").arg(h).arg(m);
}

QString ratingText(QStringView rating)
{
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return {};
    return QString::number(value, 'f', 1);
}

// Grouped by hand: the locale's own grouping leaves four-digit heads ungrouped
// ("1234.567") on some Qt versions, and the app must read the same on all.
QString numberText(qint64 n)
{
    // Negated as unsigned because the lowest qint64 has no positive counterpart, and negating it
    // as signed would overflow.
    const QString digits = QString::number(n < 0 ? -quint64(n) : quint64(n));
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (n < 0)
        out += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A point goes in where the digits still to write are a multiple of three: 1234567 gets
        // one at i = 1 (6 left) and i = 4 (3 left), "1.234.567". Without i > 0, 120002 would begin
        // with a point.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u'.';
        out += digits.at(i);
    }
    return out;
}

QString countText(qint64 n, QStringView one, QStringView many)
{
    QString out = numberText(n);
    out += u' ';
    out += n == 1 ? one : many;
    return out;
}

QString clockText(int hour, int minute)
{
    // C++ keeps the sign in %, so -1 % 24 is -1; adding 24 and reducing again gives 23. Hour 24
    // wraps to 0, but minutes are taken as given.
    hour = ((hour % 24) + 24) % 24;
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    QString out = QString::number(h12) + u':';
    if (minute < 10)
        out += u'0';
    out += QString::number(minute);
    out += hour < 12 ? QStringLiteral(" a.\u00a0m.") : QStringLiteral(" p.\u00a0m.");
    return out;
}

QString clockText(const QTime& time)
{
    return time.isValid() ? clockText(time.hour(), time.minute()) : QString();
}

QString clockText(const QDateTime& moment)
{
    return moment.isValid() ? clockText(moment.toLocalTime().time()) : QString();
}

QString clockTextOf(QStringView hhmm)
{
    const QStringView text = hhmm.trimmed();
    const qsizetype colon = text.indexOf(u':');
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // The colon test comes first because the iterators below depend on it. "7:05" passes; "7:5"
    // and "07:05:00" fail on length, and the digit test rejects signs such as "+7:05", which toInt
    // would take.
    const bool shape = (colon == 1 || colon == 2) && text.size() == colon + 3 &&
                       std::all_of(text.begin(), text.begin() + colon, digit) &&
                       std::all_of(text.begin() + colon + 1, text.end(), digit);
    const int h = shape ? text.left(colon).toInt() : -1;
    const int m = shape ? text.mid(colon + 1).toInt() : -1;
    // The range is checked here because clockText would wrap the hour: "24:10" must come back as
    // sent, not as 12:10 a. m.
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return hhmm.toString();
    return clockText(h, m);
}

QString dateTimeText(const QDateTime& moment)
{
    // Fixed to Spanish so month names don't follow the system language.
    static const QLocale spanish(QLocale::Spanish);
    if (!moment.isValid())
        return {};
    const QDateTime local = moment.toLocalTime();
    return spanish.toString(local.date(), QStringLiteral("d 'de' MMMM 'de' yyyy")) + QStringLiteral(", ") +
           clockText(local.time());
}

QString dayMonthText(const QDate& date, const QDate& today)
{
    static const QLocale spanish(QLocale::Spanish);
    if (!date.isValid())
        return {};
    return spanish.toString(date, date.year() == today.year() ? QStringLiteral("d 'de' MMMM")
                                                              : QStringLiteral("d 'de' MMMM 'de' yyyy"));
}

QString accountStatusText(QStringView status)
{
    struct Known {
        QLatin1String sent;
        const char16_t* shown;
    };
    static const Known known[] = {
        {QLatin1String("active"), u"Activa"},
        {QLatin1String("expired"), u"Vencida"},
        {QLatin1String("disabled"), u"Desactivada"},
        {QLatin1String("banned"), u"Suspendida"},
    };
    const QStringView s = status.trimmed();
    if (s.isEmpty())
        return QStringLiteral("Activa");
    for (const Known& k : known)
        if (s.compare(k.sent, Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(k.shown);
    return status.toString();
}
