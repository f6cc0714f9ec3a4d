// The catalogue's download and disk cache against a fake line: the first load
// with its steps, loads from disk without requests, stale caches refreshed in
// the background, failures of each list, answers that are no list, accounts
// kept apart, and reset.
#include "test_support.h"

#include "core/catalog.h"
#include "core/catalog_data.h"
#include "core/session.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <nlohmann/json.hpp>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// File stems of the cache, in the same order as kActions: index k names one list in both arrays,
// and firstLoadDownloadsStepByStepAndCaches relies on that when it pairs file with answer.
const char* const kKeys[] = {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"};
// The order is part of the check: a load must ask for the lists in this sequence, and the "list"
// column of failedListChangesNothing_data is an index into it.
const char* const kActions[] = {"get_live_categories", "get_live_streams",      "get_vod_categories",
                                "get_vod_streams",     "get_series_categories", "get_series"};
// In milliseconds, the unit of ManualClock::nowMs and of the stamps in meta.json.
constexpr qint64 kHour = 3600 * 1000;

// A signed-in line with its catalogue, the way the app holds them; the lists
// carry the stray text some panels send.
struct App {
    // Session and Catalog are built on references to line, clock and secrets, so those members
    // have to be declared before them.
    explicit App(fakeline::Options options =
                     [] {
                         fakeline::Options o;
                         o.strayElements = true;
                         return o;
                     }())
        : line(std::move(options)), session(nullptr, line.http, *line.prefs, secrets),
          catalog(session, clock, line.dir.path())
    {}

    // Runs the login to its end. A second call with other credentials moves the same session to
    // that account, and cacheDir() moves with it.
    bool signIn(const char* user = fakeline::kDemoUser, const char* pass = fakeline::kDemoPass)
    {
        return runTask(session.login(QString::fromLatin1(user), QString::fromLatin1(pass), line.base())).ok();
    }

    // Follows the session's present account. A test that needs the directory of an earlier account
    // must keep the path before it signs in again.
    [[nodiscard]] QString cacheDir() const { return line.dir.filePath(QStringLiteral("cache/") + session.cacheId()); }

    // Adds up the six list actions, so one complete download counts 6 and two would count 12.
    // Other requests, such as the login, are left out.
    [[nodiscard]] int listRequests() const
    {
        int n = 0;
        for (const char* action : kActions)
            n += line.server.count("/player_api.php", action);
        return n;
    }

    // The actions in the order the server received them. Requests without an action are skipped,
    // so the result can be compared directly with allActions().
    [[nodiscard]] QStringList actionsAsked() const
    {
        QStringList out;
        for (const auto& r : line.server.requests()) {
            if (!r.param("action").empty())
                out << QString::fromStdString(r.param("action"));
        }
        return out;
    }

    void failList(const char* action, int status = 500)
    {
        fakeline::Fault f;
        f.path = "/player_api.php";
        f.action = action;
        f.status = status;
        line.server.setFault(f);
    }

    // Declaration order is construction order here, and destruction runs the other way: the
    // catalogue goes first, then the session, then what they refer to.
    LineFixture line;
    ManualClock clock;
    MemorySecretStore secrets;
    Session session;
    Catalog catalog;
};

// A file that can't be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in the cache directory, by file name.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    // A directory that doesn't exist gives an empty map as well, so isEmpty() on the result means
    // "nothing was written", whether or not the directory was made.
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files))
        out.insert(name, readFile(dir + u'/' + name));
    return out;
}

// kActions as a list, for comparing with actionsAsked() and for cutting off after a failing list
// with mid().
QStringList allActions()
{
    QStringList out;
    for (const char* a : kActions)
        out << QString::fromLatin1(a);
    return out;
}

// One text for each list, in the order of kActions, and a seventh for the work after the last
// answer.
QStringList stepTexts()
{
    return {QStringLiteral("Cargando categorías de TV..."),
            QStringLiteral("Cargando canales..."),
            QStringLiteral("Cargando categorías de películas..."),
            QStringLiteral("Cargando películas..."),
            QStringLiteral("Cargando categorías de series..."),
            QStringLiteral("Cargando series..."),
            QStringLiteral("Organizando...")};
}

} // namespace

class TstCatalog : public QObject {
    Q_OBJECT

private slots:
    void firstLoadDownloadsStepByStepAndCaches()
    {
        App app;
        QVERIFY(app.signIn());
        app.line.server.clearRequests();
        QStringList steps;
        QList<CatalogStatus> statuses;
        // Serves both signals. A step is noted when its text differs from the last one, since
        // status and progress notices may carry the same text; statuses are noted at each notice
        // and may repeat, which is why just the first and last are checked.
        const auto seen = [&] {
            if (steps.isEmpty() || steps.last() != app.catalog.progressText())
                steps << app.catalog.progressText();
            statuses << app.catalog.status();
        };
        connect(&app.catalog, &Catalog::statusChanged, this, seen);
        connect(&app.catalog, &Catalog::progressChanged, this, seen);

        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QCOMPARE(statuses.first(), CatalogStatus::Loading);
        QCOMPARE(statuses.last(), CatalogStatus::Ready);
        QCOMPARE(steps.mid(1), stepTexts()); // after the first notice, with no step yet
        QCOMPARE(app.catalog.progressText(), QStringLiteral("Organizando..."));
        // The log was cleared after the login, so equality here means six requests, one per list,
        // in order and with no repeats.
        QCOMPARE(app.actionsAsked(), allActions());
        QCOMPARE(app.catalog.loadedFor().value_or(QString()), app.session.cacheId());

        // The records are what the line sent, in its order.
        const fakeline::Catalogue& served = app.line.server.catalogue();
        // The counts are compared with the line's own records rather than with the raw answers, so
        // stray text among the elements must not turn up as a record.
        QCOMPARE(app.catalog.allLiveCategories().size(), qsizetype(served.liveCategories.size()));
        QCOMPARE(app.catalog.allMovieCategories().size(), qsizetype(served.vodCategories.size()));
        QCOMPARE(app.catalog.allSeriesCategories().size(), qsizetype(served.seriesCategories.size()));
        QCOMPARE(app.catalog.live().size(), qsizetype(served.channels.size()));
        QCOMPARE(app.catalog.movies().size(), qsizetype(served.movies.size()));
        QCOMPARE(app.catalog.series().size(), qsizetype(served.series.size()));
        for (qsizetype i = 0; i < app.catalog.movies().size(); ++i) {
            const Movie& m = app.catalog.movies()[i];
            QCOMPARE(m.streamId(), served.movies[size_t(i)].streamId);
            QCOMPARE(m.name().toString(), QString::fromStdString(served.movies[size_t(i)].name));
        }

        // The cache holds the answers as sent, and when they came.
        const QString dir = app.cacheDir();
        // The last part of the path is the session's cacheId, which is 16 characters long.
        QCOMPARE(dir.section(u'/', -1).size(), 16);
        // Asks the line for each list once more and compares the bytes, which shows that the file
        // holds the answer itself and not a list written back from parsed records.
        for (size_t k = 0; k < 6; ++k) {
            const auto answer = runTask(app.session.xtream().getText({{QStringLiteral("action"), allActions()[k]}}));
            QVERIFY(answer.ok());
            QCOMPARE(readFile(dir + u'/' + QLatin1String(kKeys[k]) + QStringLiteral(".json")), answer.value->toUtf8());
        }
        // There are two stamps for the six lists, one for live and one for vod. The manual clock
        // has not moved since the load, so they must match exactly.
        const Json meta = parseJson(readFile(dir + QStringLiteral("/meta.json")));
        QCOMPARE(asInt(field(meta, "live")), app.clock.nowMs());
        QCOMPARE(asInt(field(meta, "vod")), app.clock.nowMs());
        // A temporary file left over would mean that a write was not finished by its rename.
        QVERIFY(QDir(dir).entryList({QStringLiteral("*.tmp")}).isEmpty());
    }

    void freshCacheLoadsWithoutRequests()
    {
        App app;
        QVERIFY(app.signIn());
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        app.line.server.clearRequests();

        // The next start, two hours later.
        app.clock.advance(2 * kHour);
        // A second catalogue on the same session, clock and directory stands for a restarted app:
        // it has nothing in memory and must find everything on disk.
        Catalog next(app.session, app.clock, app.line.dir.path());
        QVERIFY(runTask(next.ensureLoaded()).ok());
        QCOMPARE(next.status(), CatalogStatus::Ready);
        QVERIFY(!next.refreshing());
        QCOMPARE(next.movies().size(), app.catalog.movies().size());
        // The search has to give the same number of hits whether the lists came from the line or
        // from the cache.
        QCOMPARE(next.search(QStringLiteral("el")).movies.size(),
                 app.catalog.search(QStringLiteral("el")).movies.size());
        QCOMPARE(app.line.server.requests().size(), size_t(0));

        // Ready for the same account: nothing to do.
        QVERIFY(runTask(next.ensureLoaded()).ok());
        QCOMPARE(app.line.server.requests().size(), size_t(0));
    }

    void staleCacheRefreshesInTheBackground_data()
    {
        // How far the clock moves after the first load. With an empty "meta" the stamps of that
        // load stay, so this is also the age of the cache.
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QByteArray>("meta"); // replaces meta.json; "-" removes it
        QTest::addColumn<bool>("stale");

        QTest::newRow("5 h") << 5 * kHour << QByteArray() << false;
        // The limit itself still counts as fresh; the live stamp has to be older than six hours to
        // set off a refresh.
        QTest::newRow("exactly 6 h") << 6 * kHour << QByteArray() << false;
        QTest::newRow("7 h: live too old") << 7 * kHour << QByteArray() << true;
        // The live stamp is new and the vod stamp 13 hours old: one old stamp is enough to
        // refresh.
        QTest::newRow("vod too old") << kHour << QByteArray("{\"live\": NOW, \"vod\": OLD}") << true;
        // Without readable stamps the age is unknown, and the cache counts as stale even though it
        // was written an hour ago. The damaged file in the next row is treated alike.
        QTest::newRow("meta missing") << kHour << QByteArray("-") << true;
        QTest::newRow("meta damaged") << kHour << QByteArray("{\"live\": ") << true;
        // NOW is replaced inside the quotes, so the stamps arrive as digits in a string. They must
        // be read as numbers, or this cache would look stale.
        QTest::newRow("meta stamps as text") << kHour << QByteArray("{\"live\": \"NOW\", \"vod\": \"NOW\"}") << false;
    }

    void staleCacheRefreshesInTheBackground()
    {
        QFETCH(qint64, age);
        QFETCH(QByteArray, meta);
        QFETCH(bool, stale);
        App app;
        QVERIFY(app.signIn());
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        const QString dir = app.cacheDir();
        // A cache that differs from the line, to see whether a refresh replaced it.
        QFile live(dir + QStringLiteral("/live.json"));
        // One channel instead of the line's full list: a count of 1 later means the disk was read,
        // and the full count means the refresh has replaced it.
        QVERIFY(live.open(QIODevice::WriteOnly | QIODevice::Truncate));
        live.write(R"([{"stream_id": 1, "name": "Solo uno"}])");
        live.close();
        // The clock has to move before NOW and OLD are filled in, since both are reckoned from the
        // time at which the second catalogue starts.
        app.clock.advance(age);
        if (meta == "-") {
            QVERIFY(QFile::remove(dir + QStringLiteral("/meta.json")));
        } else if (!meta.isEmpty()) {
            // Turns the placeholders into stamps. OLD is 13 hours before the moved clock, so with
            // an age of one hour it lies before the first load.
            meta.replace("NOW", QByteArray::number(app.clock.nowMs()));
            meta.replace("OLD", QByteArray::number(app.clock.nowMs() - 13 * kHour));
            // The file is closed at the end of this block, which puts its content on disk before
            // the next catalogue reads it.
            QFile f(dir + QStringLiteral("/meta.json"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(meta);
        }
        app.line.server.clearRequests();

        Catalog next(app.session, app.clock, app.line.dir.path());
        QVERIFY(runTask(next.ensureLoaded()).ok());
        QCOMPARE(next.status(), CatalogStatus::Ready);
        QCOMPARE(next.live().size(), 1); // from disk at once
        // Must be read right after the load, before the event loop runs again: the refresh is
        // still under way at this point and the lists shown are the old ones.
        QCOMPARE(next.refreshing(), stale);
        if (!stale) {
            // Gives an unwanted refresh time to reach the server; a count taken at once could be
            // zero just because the request had not left yet.
            QTest::qWait(50);
            QCOMPARE(app.listRequests(), 0);
            return;
        }
        // If this call started a download of its own, the count below would be 12 instead of 6.
        runTask(next.refresh()); // one refresh at a time: this one does nothing
        QVERIFY(QTest::qWaitFor([&] { return !next.refreshing(); }, 10000));
        QCOMPARE(app.listRequests(), 6);
        QCOMPARE(next.status(), CatalogStatus::Ready);
        // A refresh behind loaded lists reports no steps, so the text of this new catalogue is
        // still empty.
        QCOMPARE(next.progressText(), QString());
        QCOMPARE(next.live().size(), qsizetype(app.line.server.catalogue().channels.size()));
        // The stamp is renewed along with the lists; otherwise the next start would find the cache
        // stale again.
        QCOMPARE(asInt(field(parseJson(readFile(dir + QStringLiteral("/meta.json"))), "live")), app.clock.nowMs());
    }

    // A refresh that brings the lists the catalogue holds leaves its content
    // as it is (no notice, the same lists handed out), also after a start
    // from the cache; one that brings other lists changes it once.
    void refreshChangesContentOnlyWhenTheListsDo()
    {
        App app;
        QVERIFY(app.signIn());
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        // The two catalogues got the same lists by different ways, one from the line and one from
        // disk. The comparison with a new download has to work for both.
        Catalog next(app.session, app.clock, app.line.dir.path());
        QVERIFY(runTask(next.ensureLoaded()).ok());

        for (Catalog* catalog : {&app.catalog, &next}) {
            // Holding this list keeps its records alive, so a rebuilt list could not land at the
            // same address and pass the pointer check below by chance.
            const Items<Movie> held = catalog->movies();
            QSignalSpy content(catalog, &Catalog::contentChanged);
            QSignalSpy status(catalog, &Catalog::statusChanged);
            QVERIFY(runTask(catalog->refresh()).ok());
            QCOMPARE(content.size(), 0);
            // One notice when refreshing begins and one when it ends, even though the content
            // stays.
            QCOMPARE(status.size(), 2);
            // Compares addresses, not values: the catalogue must go on handing out the same
            // records instead of an equal copy.
            QCOMPARE(&catalog->movies().first(), &held.first());
        }

        // Changes the answer for channels alone; the other five lists stay as they are, and one
        // changed list is enough for a notice.
        fakeline::Fault other;
        other.path = "/player_api.php";
        other.action = "get_live_streams";
        other.body = R"([{"stream_id": 1, "num": 1, "name": "Solo uno", "category_id": "1"}])";
        app.line.server.setFault(other);
        QSignalSpy content(&next, &Catalog::contentChanged);
        QVERIFY(runTask(next.refresh()).ok());
        QCOMPARE(content.size(), 1);
        QCOMPARE(next.live().size(), 1);
        // The altered list comes a second time. It is compared with what the catalogue holds now,
        // not with the first load, so the count stays at 1.
        QVERIFY(runTask(next.refresh()).ok());
        QCOMPARE(content.size(), 1);
        app.line.server.clearFaults();
        QVERIFY(runTask(next.refresh()).ok());
        QCOMPARE(content.size(), 2);
        // The first catalogue was not refreshed after the fault was set and still holds the full
        // list, which makes it the measure here.
        QCOMPARE(next.live().size(), app.catalog.live().size());
    }

    // A failure on any list: a first load ends in error with nothing written; a
    // refresh of a loaded catalogue changes nothing, in memory or on disk. An
    // answer that is no JSON array is such a failure too.
    void failedListChangesNothing_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("status"); // 0: the answer breaks off half-way
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("asked"); // lists asked for; 0: up to the failing one

        for (int k = 0; k < 6; ++k)
            QTest::addRow("%s", kActions[k])
                << k << 500 << QByteArray() << QStringLiteral("El servidor respondió 500") << 0;
        QTest::newRow("movies cut off") << 3 << 0 << QByteArray()
                                        << QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet.")
                                        << 0;
        QTest::newRow("series refused") << 5 << 403 << QByteArray()
                                        << QStringLiteral(
                                               "Usuario o contraseña incorrectos, o la cuenta está suspendida.")
                                        << 0;
    }

    void failedListChangesNothing()
    {
        QFETCH(int, list);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, asked);
        App app;
        QVERIFY(app.signIn());
        fakeline::Fault fault;
        fault.path = "/player_api.php";
        fault.action = kActions[list];
        fault.status = status;
        fault.closeMidBody = status == 0;
        app.line.server.setFault(fault);
        app.line.server.clearRequests();

        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Error);
        QCOMPARE(app.catalog.errorText().value_or(QString()), error);
        QVERIFY(app.catalog.live().isEmpty() && app.catalog.allLiveCategories().isEmpty());
        QCOMPARE(app.actionsAsked(), allActions().mid(0, asked ? asked : list + 1)); // nothing asked after the failure
        QVERIFY(snapshot(app.cacheDir()).isEmpty());

        // The retry of the error view, with the line working again.
        app.line.server.clearFaults();
        app.catalog.reset();
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QVERIFY(!app.catalog.errorText());
        const auto before = snapshot(app.cacheDir());
        const QStringList movies = [&] {
            QStringList names;
            for (const Movie& m : app.catalog.movies())
                names << m.name().toString();
            return names;
        }();

        app.line.server.setFault(fault);
        app.clock.advance(kHour);
        QSignalSpy statusSpy(&app.catalog, &Catalog::statusChanged);
        QSignalSpy contentSpy(&app.catalog, &Catalog::contentChanged);
        QVERIFY(runTask(app.catalog.refresh()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QVERIFY(!app.catalog.errorText());
        QVERIFY(!app.catalog.refreshing());
        QCOMPARE(app.catalog.progressText(), QString());
        QCOMPARE(statusSpy.size(), 2); // refreshing, then not
        QCOMPARE(contentSpy.size(), 0);
        QCOMPARE(app.catalog.movies().size(), qsizetype(movies.size()));
        for (qsizetype i = 0; i < movies.size(); ++i)
            QCOMPARE(app.catalog.movies()[i].name().toString(), movies[i]);
        QCOMPARE(snapshot(app.cacheDir()), before);
    }

    void aListThatIsNoListLeavesTheRest_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("told");
        QTest::newRow("movies: a proxy's web page")
            << 3 << QByteArray("<!DOCTYPE html><html><body>Bad gateway</body></html>")
            << QStringLiteral("No se pudieron cargar las películas.");
        QTest::newRow("live categories: an error object")
            << 0 << QByteArray(R"({"user_info":{"auth":0}})")
            << QStringLiteral("No se pudieron cargar las categorías de TV.");
        QTest::newRow("channels: cut inside an element")
            << 1 << QByteArray("[{\"stream_id\":1,\"name\":\"Uno\"},{\"stream_id\":2,\"na")
            << QStringLiteral("No se pudieron cargar los canales.");
        QTest::newRow("series: blank") << 5 << QByteArray(" \r\n") << QStringLiteral("No se pudieron cargar las series.");
    }

    // A new line whose panel sends one list as something else: the first load
    // shows the rest and says which part is missing; a refresh with the same
    // fault keeps what is held, and one with the list mended brings it in.
    void aListThatIsNoListLeavesTheRest()
    {
        QFETCH(int, list);
        QFETCH(QByteArray, body);
        QFETCH(QString, told);
        App app;
        QVERIFY(app.signIn());
        fakeline::Fault fault;
        fault.path = "/player_api.php";
        fault.action = kActions[list];
        fault.body = body.toStdString();
        app.line.server.setFault(fault);
        app.line.server.clearRequests();

        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QCOMPARE(app.catalog.unreadableText(), told);
        QCOMPARE(app.actionsAsked(), allActions());
        const fakeline::Catalogue& served = app.line.server.catalogue();
        QCOMPARE(app.catalog.allLiveCategories().size(), list == 0 ? 0 : qsizetype(served.liveCategories.size()));
        QCOMPARE(app.catalog.allLive().size(), list == 1 ? 0 : qsizetype(served.channels.size()));
        QCOMPARE(app.catalog.allMovies().size(), list == 3 ? 0 : qsizetype(served.movies.size()));
        QCOMPARE(app.catalog.allSeries().size(), list == 5 ? 0 : qsizetype(served.series.size()));
        // Kept as sent: the next start reads it as no list and asks again at once.
        QCOMPARE(readFile(app.cacheDir() + u'/' + QLatin1String(kKeys[list]) + QStringLiteral(".json")), body);

        // Held content beats an empty list: a refresh with the fault changes
        // nothing (the same bytes as held may renew the stamps).
        const auto lists = [&] {
            auto files = snapshot(app.cacheDir());
            files.remove(QStringLiteral("meta.json"));
            return files;
        };
        const auto before = lists();
        app.clock.advance(kHour);
        QVERIFY(runTask(app.catalog.refresh()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QCOMPARE(app.catalog.unreadableText(), told);
        QCOMPARE(lists(), before);

        app.line.server.clearFaults();
        QVERIFY(runTask(app.catalog.refresh()).ok());
        QCOMPARE(app.catalog.unreadableText(), QString());
        QCOMPARE(app.catalog.allLive().size(), qsizetype(served.channels.size()));
        QCOMPARE(app.catalog.allMovies().size(), qsizetype(served.movies.size()));
        QCOMPARE(app.catalog.allSeries().size(), qsizetype(served.series.size()));
        QCOMPARE(app.catalog.allLiveCategories().size(), qsizetype(served.liveCategories.size()));
    }

    // Without channels, films or series there is nothing to show: the load
    // fails as a whole, and several lists are named in one sentence.
    void noContentListIsNoCatalogue()
    {
        App app;
        QVERIFY(app.signIn());
        for (const int k : {1, 3, 5}) {
            fakeline::Fault fault;
            fault.path = "/player_api.php";
            fault.action = kActions[k];
            fault.body = R"({"error":"mantenimiento"})";
            app.line.server.setFault(fault);
        }
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Error);
        QCOMPARE(app.catalog.errorText().value_or(QString()), QStringLiteral("Respuesta inválida del servidor"));
        QVERIFY(snapshot(app.cacheDir()).isEmpty());
        QCOMPARE(unreadableListsText({false, true, false, true, false, true}),
                 QStringLiteral("No se pudieron cargar los canales, las películas y las series."));
        QCOMPARE(unreadableListsText({false, false, false, false, true, true}),
                 QStringLiteral("No se pudieron cargar las categorías de series y las series."));
    }

    // A real empty list is a list; a cached file that holds no list is read as
    // empty and fetched again at once, however fresh the cache.
    void emptyListAndDamagedCacheFile()
    {
        App app;
        QVERIFY(app.signIn());
        fakeline::Fault empty;
        empty.path = "/player_api.php";
        empty.action = "get_series";
        // Blanks around the brackets are allowed. This is a valid list with nothing in it, unlike
        // the blank answer in the data of failedListChangesNothing.
        empty.body = " []\n";
        app.line.server.setFault(empty);
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QVERIFY(app.catalog.allSeries().isEmpty());
        QVERIFY(!app.catalog.allMovies().isEmpty());
        app.line.server.clearFaults();

        const qsizetype movies = app.catalog.allMovies().size();
        // The three kinds of damage are no JSON at all, JSON that is no array, and an array that
        // breaks off. The refresh in each round repairs the file, so the next round starts from a
        // good one.
        for (const char* damage : {"<html>", "{\"a\":1}", "[{\"stream_id\":1,"}) {
            QFile file(app.cacheDir() + QStringLiteral("/vod.json"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damage);
            file.close();
            app.line.server.clearRequests();
            // The clock has not moved since the stamps were written, so the refresh can't come
            // from the age of the cache, just from the damaged file.
            Catalog next(app.session, app.clock, app.line.dir.path());
            QVERIFY(runTask(next.ensureLoaded()).ok());
            QCOMPARE(next.status(), CatalogStatus::Ready);
            // The damage stays with its own list: channels are there from disk while the movies
            // are still being fetched.
            QVERIFY(!next.allLive().isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(next.allMovies().size(), movies, 10000);
            // The file is looked at after the refresh has ended, since the lists in memory alone
            // don't tell that the writing is done.
            QTRY_VERIFY(!next.refreshing());
            QCOMPARE(app.line.server.count("/player_api.php", "get_vod_streams"), 1);
            QVERIFY(readFile(app.cacheDir() + QStringLiteral("/vod.json")).startsWith('['));
        }
    }

    // Every cache file is replaced whole (written aside, then renamed over the
    // old one): a kill mid-write leaves the old file or the new one.
    void cacheFilesAreReplacedWhole()
    {
#ifndef Q_OS_UNIX
        QSKIP("inodes are a Unix notion");
#else
        App app;
        QVERIFY(app.signIn());
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        // The inode number of a cache file, or 0 if it can't be read.
        const auto inode = [&](const char* name) {
            struct stat st {};
            const QByteArray path = QFile::encodeName(app.cacheDir() + u'/' + QLatin1String(name));
            return ::stat(path.constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t meta = inode("meta.json");
        const ino_t vod = inode("vod.json");
        // Rules out the 0 of a missing file, which would let the comparisons below pass without
        // any file having been replaced.
        QVERIFY(meta && vod);
        app.clock.advance(kHour);
        QVERIFY(runTask(app.catalog.refresh()).ok());
        // The old file still exists while the new one is written beside it, so the two can't share
        // an inode. The same number would mean the file was overwritten in place.
        QVERIFY(inode("meta.json") != meta);
        // The line sends the same movies as before, and the file is replaced all the same:
        // unchanged content spares the notice, not the writing.
        QVERIFY(inode("vod.json") != vod);
        QVERIFY(QDir(app.cacheDir()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
#endif
    }

    void accountsKeepTheirOwnCaches()
    {
        App app;
        QVERIFY(app.signIn());
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        // Kept now, because cacheDir() points to the other account after the next sign-in.
        const QString first = app.cacheDir();

        // The login screen resets before another line signs in.
        app.catalog.reset();
        QVERIFY(app.signIn(fakeline::kExpiredUser, fakeline::kExpiredPass));
        app.line.server.clearRequests();
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QVERIFY(app.cacheDir() != first);
        QCOMPARE(app.catalog.loadedFor().value_or(QString()), app.session.cacheId());
        // Six requests show that the second account did not take the first one's cache, though it
        // is fresh and lies beside its own.
        QCOMPARE(app.listRequests(), 6);
        // Seven files: the six lists and meta.json. The first account's directory must still hold
        // its seven as well.
        QCOMPARE(snapshot(app.cacheDir()).size(), 7);
        QCOMPARE(snapshot(first).size(), 7);
    }

    void resetForgetsUntilTheNextLoad()
    {
        App app;
        QVERIFY(app.signIn());
        // Two loads asked for at once make one.
        app.catalog.ensureLoaded();
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        // Waits for the status by itself, so the test doesn't depend on which of the two tasks
        // ends with the load.
        QVERIFY(QTest::qWaitFor([&] { return app.catalog.status() == CatalogStatus::Ready; }));
        QCOMPARE(app.line.server.count("/player_api.php", "get_vod_streams"), 1);
        QCOMPARE(app.listRequests(), 6);

        // The spies are made after the load, so they count nothing but what reset() sends, which
        // must be no signal at all. A caller has to update its own view.
        QSignalSpy status(&app.catalog, &Catalog::statusChanged);
        QSignalSpy progress(&app.catalog, &Catalog::progressChanged);
        QSignalSpy content(&app.catalog, &Catalog::contentChanged);
        app.catalog.reset();
        QCOMPARE(status.size() + progress.size() + content.size(), 0);
        QCOMPARE(app.catalog.status(), CatalogStatus::Idle);
        QVERIFY(!app.catalog.loadedFor());
        QCOMPARE(app.catalog.progressText(), QStringLiteral("Organizando...")); // left as it was
        QVERIFY(app.catalog.allLive().isEmpty() && app.catalog.allMovieCategories().isEmpty());
        // The derived lists must go together with the full ones, or records of the old account
        // could still be reached through them.
        QVERIFY(app.catalog.live().isEmpty() && app.catalog.recentMovies().isEmpty());
        QVERIFY(app.catalog.eventChannels().isEmpty() && app.catalog.liveWithoutEvents().isEmpty());
        QVERIFY(app.catalog.search(QStringLiteral("el")).isEmpty());

        // The same account loads again, from its cache.
        app.line.server.clearRequests();
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
        QVERIFY(!app.catalog.live().isEmpty());
        // reset() clears memory and leaves the disk alone, and with the clock unmoved the cache is
        // still fresh.
        QCOMPARE(app.listRequests(), 0);
    }

    // A load still under way when the catalogue is reset (a sign-out, then a
    // sign-in to another line) must not show up in the catalogue, nor in any cache.
    void loadOutlivedByAResetTouchesNothing()
    {
        App app;
        QVERIFY(app.signIn());
        const QString first = app.cacheDir();
        fakeline::Fault slow;
        slow.path = "/player_api.php";
        // The last list of a load. Delaying it leaves five answers already received when the reset
        // comes, the point at which most could leak through.
        slow.action = "get_series";
        slow.delayMs = 400;
        app.line.server.setFault(slow);
        app.catalog.ensureLoaded();
        // Waits until the delayed request has reached the server. An earlier reset would catch the
        // load before it held anything worth dropping.
        QVERIFY(QTest::qWaitFor([&] { return app.line.server.count("/player_api.php", "get_series") == 1; }));

        app.catalog.reset();
        QVERIFY(app.signIn(fakeline::kExpiredUser, fakeline::kExpiredPass));
        // Recorded from after the sign-in, so a Ready sent by the abandoned load would be counted
        // too and make two.
        QList<CatalogStatus> seen;
        connect(&app.catalog, &Catalog::statusChanged, this, [&] { seen << app.catalog.status(); });
        // This load's last list is answered after the first load's.
        QVERIFY(runTask(app.catalog.ensureLoaded()).ok());
        QCOMPARE(seen.count(CatalogStatus::Ready), 1);
        QCOMPARE(seen.last(), CatalogStatus::Ready);
        QCOMPARE(app.catalog.loadedFor().value_or(QString()), app.session.cacheId());
        // The abandoned load had the first account's lists nearly complete, and none of them may
        // reach that account's directory or the new one's.
        QVERIFY(snapshot(first).isEmpty());
        QCOMPARE(snapshot(app.cacheDir()).size(), 7);
    }
};

// Supplies main() with an application object, which the event loop behind the tasks and waits
// needs. The moc output follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstCatalog)
#include "tst_catalog.moc"
