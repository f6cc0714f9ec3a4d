/*
 * Decides whether an account's expiry calls for a notice at a given moment, and words it. An
 * expired or inactive account is handled first, then an expiry within the configured number of
 * days. Nothing is remembered here: expiryDayKey gives the local day by which a caller can limit
 * the upcoming notice to once a day.
 */
#include "core/expiry.h"

#include "core/display_text.h"
#include "core/session.h"
#include "core/whatsapp.h"

#include <QLocale>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

const QString brand = QStringLiteral("Miral TV");

} // namespace

QString expiryDayKey(const QDateTime& now)
{
    return now.toLocalTime().date().toString(QStringLiteral("yyyyMMdd"));
}

std::optional<ExpiryNoticeText> expiryNoticeDue(const UserInfo& account, const Json& vencimiento,
                                                const QString& phone, const QDateTime& now)
{
    const Json& active = field(vencimiento, "activo");
    // Only an explicit false switches the notices off; a missing or non-boolean value leaves them
    // on.
    if (active.is_boolean() && !active.get<bool>())
        return std::nullopt;
    const long long days = std::clamp(asInt(field(vencimiento, "dias"), 5), -100'000ll, 100'000ll);
    const QString pretty = prettyPhone(phone);
    const QDateTime local = now.toLocalTime();

    const std::optional<QDateTime>& expiry = account.expDate;
    // An inactive account counts as expired even with a future date, and so does an expiry equal
    // to now.
    const bool expired = !account.active() || (expiry && !(expiry->toLocalTime() > local));
    if (expired) {
        ExpiryNoticeText t;
        t.expired = true;
        t.title = QStringLiteral("Su cuenta venció");
        t.text = QStringLiteral("Su cuenta venció. Para seguir disfrutando de %1 contacte al %2.").arg(brand, pretty);
        return t;
    }
    // An active account without an expiry date has nothing to announce.
    if (!expiry)
        return std::nullopt;

    // Calendar days between today and the expiry day, whatever the clock
    // changes between them.
    const QDateTime expiryLocal = expiry->toLocalTime();
    // Dates are compared, not hours: at 23:00 on the 4th, an expiry at 01:00 on the 5th is 1 day
    // away and reads "mañana".
    const int daysLeft = int(local.date().daysTo(expiryLocal.date()));
    if (daysLeft > days)
        return std::nullopt;
    const QLocale spanish(QLocale::Spanish);
    ExpiryNoticeText t;
    t.daysLeft = daysLeft;
    if (daysLeft > 0) {
        t.title = daysLeft == 1 ? QStringLiteral("Su cuenta vence mañana")
                                : QStringLiteral("Su cuenta vence en %1 días").arg(daysLeft);
        t.text = QStringLiteral("Su cuenta vence el %1. Renueve a tiempo contactando al %2.")
                     .arg(spanish.toString(expiryLocal.date(), QStringLiteral("dddd d 'de' MMMM")), pretty);
    } else {
        // Zero days left means later today, since a moment already past was handled as expired;
        // hence the hour in the text.
        t.title = QStringLiteral("Su cuenta vence hoy");
        t.text = QStringLiteral("Su cuenta vence hoy a las %1. Renueve para no perder el servicio contactando al %2.")
                     .arg(clockText(expiryLocal.time()), pretty);
    }
    return t;
}
