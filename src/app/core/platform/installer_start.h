#pragma once
#include <QString>
#include <QStringList>

// Starts a downloaded installer on its own, outliving the app, and returns
// once it runs; the reason in the user's words when it could not start.
[[nodiscard]] QString startInstaller(const QString& file, const QStringList& args);
