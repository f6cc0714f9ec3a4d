#pragma once
// When the account's expiry is worth a word: an upcoming notice from a number
// of days before the expiry day (once a day), and an expired notice at every
// start once it has passed or the account is no longer active. The panel's
// "vencimiento" section switches them off, sets the days and the number.
#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct UserInfo;

struct ExpiryNoticeText {
    bool expired = false;
    int daysLeft = 0; // for the upcoming notice
    QString title;
    QString text;
};

// What is due at `now` (local time), before the once-a-day rule; none when
// nothing is. `phone`: the support number, digits only.
[[nodiscard]] std::optional<ExpiryNoticeText> expiryNoticeDue(const UserInfo& account, const Json& vencimiento,
                                                              const QString& phone, const QDateTime& now);

// The day an upcoming notice counts for, as stored under "expiry_shown".
[[nodiscard]] QString expiryDayKey(const QDateTime& now);
