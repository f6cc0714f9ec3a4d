#pragma once
#include <QString>

// The application's own version, as the host's version resource states it
// ("1.0.10+11": name 1.0.10, build 11), and the operating system's version text.
struct AppVersion {
    QString name;
    int build = 0;

    [[nodiscard]] QString full() const { return name + u'+' + QString::number(build); }
    [[nodiscard]] static AppVersion current();
    [[nodiscard]] static QString osText();
};
