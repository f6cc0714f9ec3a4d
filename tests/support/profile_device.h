#pragma once
// One device signed in to the demo line of a fake panel: its own preferences
// file, clock, session and profile store. Two of them on one server are two devices
// of the same line.
#include "test_support.h"

#include "core/profiles.h"
#include "core/session.h"

#include <QTemporaryDir>

struct ProfileDevice {
    explicit ProfileDevice(fakeline::Server& server, const QString& prefsPath = {})
        : prefs(prefsPath.isEmpty() ? dir.filePath(QStringLiteral("prefs.ini")) : prefsPath),
          session(nullptr, http, prefs, secrets),
          store(session, http, prefs, QString::fromStdString(server.baseUrl()) + QStringLiteral("/panel"), clock)
    {
        prefs.setString(QStringLiteral("user"), QString::fromLatin1(fakeline::kDemoUser));
        prefs.setString(QStringLiteral("dns"), QString::fromStdString(server.baseUrl()));
        secrets.values.insert(QString::fromLatin1(Session::passwordEntry), QString::fromLatin1(fakeline::kDemoPass));
        runTask(session.init());
    }
    ~ProfileDevice() { http.clearConnectionCache(); }

    [[nodiscard]] std::string account() const { return session.account().value_or(QString()).toStdString(); }
    // The key under which the library of the line is kept on this device.
    [[nodiscard]] QString libraryKey() const
    {
        return QStringLiteral("lib_") + session.account().value_or(QStringLiteral("none")).left(16);
    }

    QTemporaryDir dir;
    ManualClock clock; // each device keeps its own time
    Http http;
    Prefs prefs;
    MemorySecretStore secrets;
    Session session;
    ProfileStore store;
};
