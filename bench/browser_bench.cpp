// The movies section over the large fake line (120,000 films), the way a user
// meets it: searches typed and erased letter by letter in the browser's field.
// For each keystroke, the UI thread's processor time of the filter alone (the
// cards' source for that text) and of the whole keystroke (filter, header,
// grid relaid and painted).
//
//   browser_bench [--rounds N]
//
// Prints key=value figures: browser_filter_p50_ms, browser_filter_p90_ms,
// browser_keystroke_p50_ms, browser_keystroke_p90_ms, and the same for the
// A - Z order (browser_az_*).
#include "core/catalog.h"
#include "core/clock.h"
#include "core/fallas.h"
#include "core/http.h"
#include "core/image_cache.h"
#include "core/platform/prefs.h"
#include "core/platform/secret_store.h"
#include "core/platform/url_opener.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "detail.h"
#include "fakeline.h"
#include "frame/services.h"
#include "large_line.h"
#include "sections/movies/movies_screen.h"
#include "ui/brand_theme.h"
#include "ui/browser.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double at(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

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

// The services the section reads, the catalogue from a cache directory whose
// account key is the signed-out session's.
struct App {
    App()
        : prefs(home.filePath(QStringLiteral("prefs.ini"))),
          config(http, prefs, QStringLiteral("http://127.0.0.1:9/panel"), QStringLiteral("0"), Clock::system()),
          session(&config, http, prefs, secrets), catalog(session, Clock::system(), home.path()),
          profiles(session, http, prefs, QStringLiteral("http://127.0.0.1:9/panel"), Clock::system()),
          fallas(http, QString(), Clock::system(), QString(), QString()),
          services{config, session, catalog, profiles, http, prefs, Clock::system(), urls, fallas, Settings::builtIn(),
                   {}}
    {}

    QTemporaryDir home;
    Http http;
    Prefs prefs;
    NoSecrets secrets;
    NoUrls urls;
    RemoteConfig config;
    Session session;
    Catalog catalog;
    ProfileStore profiles;
    Fallas fallas;
    Services services;
};

struct Run {
    std::vector<double> filter, keystroke;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication qapp(argc, argv);
    applyBrandTheme(qapp);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));

    App app;
    const QString dir = app.home.filePath(QStringLiteral("cache/") + app.session.cacheId());
    if (!QDir().mkpath(dir) || !writeLargeLine(dir))
        return std::fprintf(stderr, "cannot write the large line to %s\n", qPrintable(dir)), 1;
    QEventLoop loop;
    QObject::connect(&app.catalog, &Catalog::statusChanged, &loop, [&] {
        if (app.catalog.status() != CatalogStatus::Loading)
            loop.quit();
    });
    app.catalog.ensureLoaded();
    if (app.catalog.status() == CatalogStatus::Loading)
        loop.exec();
    if (app.catalog.status() != CatalogStatus::Ready)
        return std::fprintf(stderr, "the cache did not load\n"), 1;
    std::printf("large line: %lld films\n", qlonglong(app.catalog.movies().size()));

    MoviesScreen screen(app.services);
    screen.resize(1360, 820);
    screen.show();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    CatalogBrowser* browser = screen.browser();
    TextField* field = browser->searchField();

    const QStringList words = {QStringLiteral("la noche"), QStringLiteral("el secreto del rio"),
                               QStringLiteral("capitan nube"), QStringLiteral("dragon"), QStringLiteral("zzzz")};
    const auto typeAndErase = [&](BrowserSort sort, Run& run) {
        browser->setSort(sort);
        const auto keystroke = [&](const QString& text) {
            const double filter0 = threadMs();
            const Items<Movie> picked = filterSort(
                app.catalog.movies(), text, sort, [](const Movie& m) { return m.added(); },
                [](const Movie& m) { return m.rating(); });
            run.filter.push_back(threadMs() - filter0);
            const double key0 = threadMs();
            field->setText(text);
            QPainter p(&frame);
            screen.render(&p);
            p.end();
            run.keystroke.push_back(threadMs() - key0);
            (void)picked;
        };
        for (int r = 0; r < rounds; ++r) {
            for (const QString& word : words) {
                for (qsizetype n = 1; n <= word.size(); ++n)
                    keystroke(word.left(n));
                for (qsizetype n = word.size() - 1; n >= 0; --n)
                    keystroke(word.left(n));
            }
        }
    };
    Run server, az;
    typeAndErase(BrowserSort::server, server);
    typeAndErase(BrowserSort::az, az);

    std::printf("keystrokes=%zu\n", server.filter.size());
    std::printf("browser_filter_p50_ms=%.2f\nbrowser_filter_p90_ms=%.2f\n", at(server.filter, 0.5),
                at(server.filter, 0.9));
    std::printf("browser_keystroke_p50_ms=%.2f\nbrowser_keystroke_p90_ms=%.2f\n", at(server.keystroke, 0.5),
                at(server.keystroke, 0.9));
    std::printf("browser_az_filter_p50_ms=%.2f\nbrowser_az_filter_p90_ms=%.2f\n", at(az.filter, 0.5),
                at(az.filter, 0.9));
    std::printf("browser_az_keystroke_p90_ms=%.2f\n", at(az.keystroke, 0.9));
    std::printf("budget 4 ms (filter p90): %s\n", at(server.filter, 0.9) < 4 ? "met" : "MISSED");
    return 0;
}
