/*
 * Formats durations and ratings as short display text.
 */
#include "core/display_text.h"

#include <QtGlobal>

#include <cmath>

QString fmtDuration(std::chrono::milliseconds duration)
{
    // Negative durations count as zero and part minutes are dropped: 3,930,000 ms is 65 minutes,
    // shown as "1h 5min".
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
