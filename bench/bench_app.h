#pragma once
// The services a section reads, built the way the entry builds them, for the
// benchmarks: the catalogue from the large line written as its cache (for the
// signed-out session's account key), time on a clock the bench moves, images
// from wherever the lists point.
#include "core/catalog.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/fallas.h"
#include "core/http.h"
#include "core/image_cache.h"
#include "core/platform/prefs.h"
#include "core/platform/secret_store.h"
#include "core/platform/url_opener.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "frame/services.h"
#include "large_line.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdio>

namespace bench {

class NoSecrets final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString) override { co_return SecretRead{SecretRead::Status::Missing, {}}; }
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

class NoUrls final : public UrlOpener {
public:
    bool open(const QUrl&) override { return true; }
};

// The services the sections read, the catalogue from a cache directory whose
// account key is the signed-out session's, time on a clock the bench moves.
struct App {
    App()
        : clock(QDateTime::currentMSecsSinceEpoch()), prefs(home.filePath(QStringLiteral("prefs.ini"))),
          config(http, prefs, QStringLiteral("http://127.0.0.1:9/panel"), QStringLiteral("0"), clock),
          session(&config, http, prefs, secrets), catalog(session, clock, home.path()),
          profiles(session, http, prefs, QStringLiteral("http://127.0.0.1:9/panel"), clock),
          images(http, home.filePath(QStringLiteral("images"))), fallas(http, QString(), clock, QString(), QString()),
          services{config, session, catalog, profiles, http, prefs, clock, urls, fallas, Settings::builtIn(), {}}
    {
        services.images = &images;
    }

    QTemporaryDir home;
    ManualClock clock;
    Http http;
    Prefs prefs;
    NoSecrets secrets;
    NoUrls urls;
    RemoteConfig config;
    Session session;
    Catalog catalog;
    ProfileStore profiles;
    ImageCache images;
    Fallas fallas;
    Services services;
};

// Loads the catalogue from the cache the session's account has.
inline bool loadCatalog(App& app)
{
    QEventLoop loop;
    QObject::connect(&app.catalog, &Catalog::statusChanged, &loop, [&] {
        if (app.catalog.status() != CatalogStatus::Loading)
            loop.quit();
    });
    app.catalog.ensureLoaded();
    if (app.catalog.status() == CatalogStatus::Loading)
        loop.exec();
    if (app.catalog.status() != CatalogStatus::Ready)
        return std::fprintf(stderr, "the cache did not load\n"), false;
    return true;
}

// Writes the large line as the cache (its images at `imageBase`) and loads it.
inline bool loadLargeLine(App& app, const std::string& imageBase)
{
    const QString dir = app.home.filePath(QStringLiteral("cache/") + app.session.cacheId());
    if (!QDir().mkpath(dir) || !writeLargeLine(dir, imageBase))
        return std::fprintf(stderr, "cannot write the large line to %s\n", qPrintable(dir)), false;
    return loadCatalog(app);
}

// An evening's library: films left half-way, favourites of each kind, so the
// home section has every row to show.
inline void fillLibrary(App& app)
{
    const Items<Movie> movies = app.catalog.movies();
    const Items<Series> series = app.catalog.series();
    const Items<LiveChannel> live = app.catalog.live();
    for (int i = 0; i < 12; ++i) {
        app.profiles.saveMovieProgress(movies[i * 997], std::chrono::minutes(20), std::chrono::minutes(100));
        app.profiles.toggleFavMovie(movies[i * 389 + 5].name().toString());
        app.profiles.toggleFavSeries(series[i * 131 + 3].name().toString());
        app.profiles.toggleFavLive(live[i * 211].streamId());
    }
}

} // namespace bench
