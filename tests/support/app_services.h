#pragma once
// Every service the screens use, real, against a fake line on this machine:
// what the entry builds, with a manual clock and in-memory secrets.
#include "test_support.h"

#include "core/catalog.h"
#include "core/fallas.h"
#include "core/image_cache.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "frame/services.h"

struct AppServices {
    explicit AppServices(fakeline::Options options = {}, qint64 clockStartMs = ManualClock::defaultStartMs)
        : line(std::move(options)), clock(clockStartMs),
          config(line.http, *line.prefs, line.panel(), QStringLiteral("5215550001111"), clock),
          session(&config, line.http, *line.prefs, secrets),
          catalog(session, clock, line.dir.filePath(QStringLiteral("support"))),
          profiles(session, line.http, *line.prefs, line.panel(), clock),
          images(line.http, line.dir.filePath(QStringLiteral("images"))),
          fallas(line.http, line.panel(), clock, QStringLiteral("1.0.10"), QStringLiteral("Linux de prueba")),
          services{config, session, catalog, profiles, line.http, *line.prefs, clock, urls, fallas, Settings::builtIn(),
                   {}}
    {
        services.images = &images;
    }

    // The demo line's sign-in as a previous run stored it; the session reads
    // it in init().
    void storeSignIn()
    {
        line.prefs->setString(QStringLiteral("user"), QString::fromLatin1(fakeline::kDemoUser));
        line.prefs->setString(QStringLiteral("dns"), line.base());
        secrets.values.insert(QString::fromLatin1(Session::passwordEntry), QString::fromLatin1(fakeline::kDemoPass));
    }

    [[nodiscard]] std::string account() const { return session.account().value_or(QString()).toStdString(); }

    // A profile of the line on the panel; returns its id.
    int64_t addProfile(const char* name, bool kid = false, const char* avatar = "")
    {
        fakeline::PanelProfile p;
        p.name = name;
        p.kid = kid;
        p.avatar = avatar;
        return line.server.profiles().add(account(), p);
    }

    // Sign-ins and account refreshes reach the API without an action.
    [[nodiscard]] int signIns() const { return line.server.count("/player_api.php", {}, true); }

    LineFixture line;
    ManualClock clock;
    MemorySecretStore secrets;
    RecordingUrlOpener urls;
    RemoteConfig config;
    Session session;
    Catalog catalog;
    ProfileStore profiles;
    ImageCache images;
    Fallas fallas;
    Services services;
};
