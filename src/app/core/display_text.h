#pragma once
// Times and ratings as the pages show them.
#include <QString>
#include <QStringView>

#include <chrono>

// A resume position: "45min", "1h 5min".
[[nodiscard]] QString fmtDuration(std::chrono::milliseconds duration);
// A rating with one decimal when it reads as a number above 0 ("7.4"); else empty.
[[nodiscard]] QString ratingText(QStringView rating);
