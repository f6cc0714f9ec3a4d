#pragma once
// How every screen writes times, dates, numbers, counts and the account's
// state, so one kind of text reads the same wherever it appears.
#include <QString>
#include <QStringView>

#include <chrono>

class QDate;
class QDateTime;
class QTime;

// A resume position: "45min", "1h 5min".
[[nodiscard]] QString fmtDuration(std::chrono::milliseconds duration);
// A rating with one decimal when it reads as a number above 0 ("7.4"); else empty.
[[nodiscard]] QString ratingText(QStringView rating);

// A whole number grouped in thousands with points: "120.002", "-1.500", "999".
[[nodiscard]] QString numberText(qint64 n);
// A grouped number and its noun, singular for exactly one: "1 título", "120.002 títulos".
[[nodiscard]] QString countText(qint64 n, QStringView one, QStringView many);

// The time of day, 12-hour with the Spanish marker: "2:15 p. m.", "12:05 a. m.".
// The markers keep a no-break space inside, so they never split across lines.
[[nodiscard]] QString clockText(int hour, int minute);
[[nodiscard]] QString clockText(const QTime& time);
// The local time of day of a moment.
[[nodiscard]] QString clockText(const QDateTime& moment);
// A service's "HH:mm" (or "H:mm"), rewritten as clockText; returned as given when it is not one.
[[nodiscard]] QString clockTextOf(QStringView hhmm);

// A moment in full, in local time: "5 de marzo de 2027, 6:30 p. m.".
[[nodiscard]] QString dateTimeText(const QDateTime& moment);
// "3 de enero", with " de 2026" when the date is not in today's year.
[[nodiscard]] QString dayMonthText(const QDate& date, const QDate& today);

// The account's state as the panel names it, in Spanish: "Activa", "Vencida",
// "Desactivada", "Suspendida"; an empty state is an active account; others are shown as sent.
[[nodiscard]] QString accountStatusText(QStringView status);
