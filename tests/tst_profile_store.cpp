// The profile store on one device: binding to the line, the rules that decide
// what the library keeps, and the exact texts other devices read.
#include "profile_device.h"

#include "core/models.h"
#include "core/profiles_json.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Goes through Movie::fromJson, so the tests use a film read from JSON instead of one filled field
// by field. The default tmdb_id is the one kTwoResumes gives to "Película", so a film of that name
// matches the stored entry in both fields.
Movie movie(const QString& name, const QString& tmdbId = QStringLiteral("603"))
{
    return Movie::fromJson(Json{{"name", name.toStdString()}, {"tmdb_id", tmdbId.toStdString()}});
}

// Every series built here has id 7 unless told otherwise. S0 to S30 still count as separate
// entries in listsKeepTheirNewestEntries(), so the name tells series apart, not the id.
Series series(const QString& name, int id = 7)
{
    return Series::fromJson(Json{{"series_id", id},
                                 {"num", 3},
                                 {"name", name.toStdString()},
                                 {"cover", "http://img/c.png"},
                                 {"last_modified", "1700000000"}});
}

// Leaves `done` and `ts` alone: the store fills them in when it saves. Ids and season are the same
// for every series, so only seriesName and title vary the key; "Serie", "1" and "Piloto" give
// "Serie1Piloto".
LastEpisode episode(const QString& seriesName, const QString& title = QStringLiteral("Piloto"))
{
    LastEpisode e;
    e.seriesId = 7;
    e.seriesName = seriesName;
    e.cover = QStringLiteral("http://img/c.png");
    e.season = QStringLiteral("1");
    e.episodeId = 1000001;
    e.episodeNum = 1;
    e.title = title;
    e.ext = QStringLiteral("mkv");
    e.key = ProfileStore::episodeKey(seriesName, e.season, title);
    return e;
}

// The exact text, byte for byte, that the resume list must still have when a save changes nothing:
// no spaces, the same key order, non-ASCII letters unescaped. "Película" comes first and is the
// entry the tests overwrite or finish; "Otra" is the bystander.
const QString kTwoResumes = QStringLiteral(R"([{"last_position":1234567,"name":"Película","pro":17,"tmdb_id":"603"},)"
                                           R"({"last_position":70000,"name":"Otra","pro":5,"tmdb_id":""}])");

// Numbers and escapes written the way JavaScript writes them.
constexpr const char* kNumbersAndTexts =
    "[1.0,1e21,1.5e-7,0.000001,123456789012345678901,-0.0,1e-7,100,2.5,\"\u00e9\\u0001\\n\\\"\\\\/\u2028\","
    "{\"b\":1,\"a\":2},true,null,0.1,1e300,-12.5e-3,9007199254740993]";
// What kNumbersAndTexts must become. 1.0 loses its fraction, 1e21 gains a plus sign, -0.0 becomes
// 0, and 123456789012345678901 keeps only the digits a double needs, then zeros. 9007199254740993
// is 2^53 + 1, which a double cannot hold, so it ends in 2. The keys stay in the order b, a, and
// U+2028 stays unescaped.
constexpr const char* kAsJavaScriptWritesThem =
    "[1,1e+21,1.5e-7,0.000001,123456789012345680000,0,1e-7,100,2.5,\"\u00e9\\u0001\\n\\\"\\\\/\u2028\","
    "{\"b\":1,\"a\":2},true,null,0.1,1e+300,-0.0125,9007199254740992]";
// A list as it is stored, already JSON text with its own escapes. As a value in a library document
// it is a string, so its quotes and backslashes are escaped once more when the whole document is
// written.
constexpr const char* kFavouritesWithQuotes = "[\"\u00d1and\u00fa \\\"2\\\"\",\"Tab\\there\"]";

} // namespace

class TestProfileStore : public QObject {
    Q_OBJECT

private:
    // One server serves every test of the class. It is declared before `_device`, so it is
    // destroyed after it and outlives any device that uses it.
    fakeline::Server _server;
    // Null until open() or a test creates it, and null again after each test.
    std::unique_ptr<ProfileDevice> _device;

    // These two dereference `_device` without a check, so a test must create the device before it
    // calls them.
    ProfileStore& store() { return _device->store; }
    Prefs& prefs() { return _device->prefs; }

    // A device of the demo line with a library stored before the store binds.
    void open(const QMap<QString, QString>& library = {})
    {
        // The device comes first because both the preferences and the key the library is stored
        // under belong to it.
        _device = std::make_unique<ProfileDevice>(_server);
        if (!library.isEmpty()) {
            // Each value is put in as text, not as a parsed list: the library is an object whose
            // values are strings that themselves hold JSON. A real list here would make the store
            // read the whole library as empty, as unreadableStoredTextsReadAsEmpty() shows.
            Json doc = Json::object();
            for (auto it = library.begin(); it != library.end(); ++it)
                doc[it.key().toStdString()] = it.value().toStdString();
            // Must happen before attach(), which is what reads the stored library. Once the line
            // is bound, another attach() changes nothing, and a text written then would go unread
            // until clear() and a new attach().
            prefs().setString(_device->libraryKey(), profiles_json::stringifyText(doc));
        }
        QVERIFY(runTask(store().attach()).ok());
    }

    // The raw text of one list, so the tests can compare exact bytes. A list that was never
    // written gives an empty text, which differs from "[]", a list that was written and is empty.
    [[nodiscard]] QString list(const char* key) { return store().library().value(QString::fromLatin1(key)); }

private slots:
    void initTestCase() { QVERIFY(_server.start(0)); }
    // Qt Test calls this after every test function and after every data row, so each row starts
    // with a new device while the server keeps running.
    void cleanup() { _device.reset(); }

    void movieResumeRules_data()
    {
        // The values streamed into a row must have exactly the column's type, and qint64 is long
        // long. Hence the LL on each number, even on 0LL: a plain 0 is an int and Qt Test would
        // stop on the mismatch.
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("expected");
        // The entry no row touches. It must come back unchanged, behind the new entry when the
        // film is still being watched and alone when the film is finished.
        const QString otra = QStringLiteral(R"({"last_position":70000,"name":"Otra","pro":5,"tmdb_id":""})");
        // 45 s of 7200 s is 0.6 %. The position is too early to count, so the stored 1234567 ms
        // survives instead of being replaced by a smaller one.
        QTest::newRow("45 s of a 2 h film keeps the old entry") << 45'000LL << 7'200'000LL << kTwoResumes;
        QTest::newRow("half way goes first")
            << 3'600'000LL << 7'200'000LL
            << QStringLiteral(R"([{"last_position":3600000,"name":"Película","pro":50,"tmdb_id":"603"},)") + otra +
                   u']';
        // 6984 s of 7200 s is exactly 97 %, with 216 s left: still a resume point. The 98 % row
        // below has 144 s left and removes the entry, so the two rows pin the limit from both
        // sides.
        QTest::newRow("97 % is not the end yet")
            << 6'984'000LL << 7'200'000LL
            << QStringLiteral(R"([{"last_position":6984000,"name":"Película","pro":97,"tmdb_id":"603"},)") + otra +
                   u']';
        QTest::newRow("9 s left finishes it") << 7'191'000LL << 7'200'000LL << u'[' + otra + u']';
        QTest::newRow("98 % finishes it") << 7'056'000LL << 7'200'000LL << u'[' + otra + u']';
        // With a duration of 0 there is no percentage to work out, so even a position of an hour
        // leaves the list as it was.
        QTest::newRow("unknown duration writes nothing") << 3'600'000LL << 0LL << kTwoResumes;
    }

    void movieResumeRules()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(QString, expected);
        // Starting with two entries lets one comparison tell apart the three outcomes: nothing
        // changed, "Película" replaced at the front, or "Película" removed.
        open({{QStringLiteral("vod_resume_model"), kTwoResumes}});
        store().saveMovieProgress(movie(QStringLiteral("Película")), milliseconds(position), milliseconds(duration));
        QCOMPARE(list("vod_resume_model"), expected);
        // Written at once, and an upload asked for only when something changed.
        const QString stored = prefs().getString(_device->libraryKey());
        // The list sits inside the library as a string, so the expected text is first wrapped and
        // escaped as JSON and then searched for. `contains` leaves the other keys of the library
        // out of the check.
        QVERIFY(stored.contains(profiles_json::stringifyText(Json(expected.toStdString()))));
        // The timer is the delayed upload. Finishing a film counts as a change too, since removing
        // the entry has to reach the other devices; a row whose list stays equal to kTwoResumes
        // must leave no timer.
        QCOMPARE(_device->clock.pendingTimers(), expected == kTwoResumes ? 0 : 1);
    }

    void episodeProgress_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("resume"); // the episode resume list, "" when never written
        QTest::addColumn<QString>("done");   // "done" of its last-episode entry, "" for none
        // 1880 s of 2000 s is 94 % with 120 s left, still unfinished, so the resume entry stays
        // and `done` is false.
        QTest::newRow("2 min left at 94 %")
            << 1'880'000LL << 2'000'000LL
            << QStringLiteral(R"([{"last_position":1880000,"name":"Serie1Piloto","pro":94}])")
            << QStringLiteral("false");
        // 89 s before the end the episode counts as seen. The resume list is then written as "[]"
        // although it never had an entry, while the last-episode entry stays and is marked done.
        QTest::newRow("89 s left") << 2'911'000LL << 3'000'000LL << QStringLiteral("[]") << QStringLiteral("true");
        QTest::newRow("unknown duration") << 600'000LL << 0LL << QString() << QString();
    }

    void episodeProgress()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(QString, resume);
        QFETCH(QString, done);
        // Opens with no library, so a key found afterwards can only come from this one save.
        open();
        const LastEpisode e = episode(QStringLiteral("Serie"));
        store().saveEpisodeProgress(e, milliseconds(position), milliseconds(duration));

        QCOMPARE(list("episode_resume_model"), resume);
        if (done.isEmpty()) {
            // Asks whether the key exists and not whether its text is empty: with an unknown
            // duration the shared library must not gain the list at all.
            QVERIFY(!store().library().contains(QStringLiteral("series_last_models")));
        } else {
            // Read after the save and still equal to the entry's `ts`, because the device's clock
            // stands still while the test runs.
            const QString ts = QString::number(_device->clock.nowMs());
            QCOMPARE(
                list("series_last_models"),
                QStringLiteral(R"([{"name":"Serie","series_id":7,"series_name":"Serie","cover":"http://img/c.png",)"
                               R"("season":"1","episode_id":1000001,"episode_num":1,"title":"Piloto","ext":"mkv",)"
                               R"("key":"Serie1Piloto","done":%1,"ts":%2}])")
                    .arg(done, ts));
        }
        // The device always remembers the episode, with or without a duration.
        QCOMPARE(store().lastEpisodeOf(QStringLiteral("Serie"))->key, QStringLiteral("Serie1Piloto"));
        // The device's own record has a key built from the library key: its first four characters
        // are dropped, `lastep_` goes before and `_0` after. A change to the library key's prefix
        // breaks this line and the `livefav_` check in favouriteToggles().
        const QString local =
            prefs().getString(QStringLiteral("lastep_") + _device->libraryKey().mid(4) + QStringLiteral("_0"));
        // Unlike the shared list, the local record is an object keyed by series name, which gives
        // each series a single last episode.
        QVERIFY(local.startsWith(QStringLiteral(R"({"Serie":{"series_id":7,"series_name":"Serie",)")));
    }

    void listsKeepTheirNewestEntries()
    {
        open();
        // `<=` saves one film more than fits: P0 to P150 for a limit of 150, so P0, the oldest,
        // drops out. All share one tmdb_id and still count as different films. 120 s of 7200 s is
        // under 2 % but already enough to be kept.
        for (int i = 0; i <= ProfileStore::resumeLimit; ++i)
            store().saveMovieProgress(movie(QStringLiteral("P%1").arg(i)), 120s, 7200s);
        for (int i = 0; i <= ProfileStore::seriesLimit; ++i) {
            store().addRecentSeries(series(QStringLiteral("S%1").arg(i)));
            store().saveEpisodeProgress(episode(QStringLiteral("S%1").arg(i)), 120s, 2400s);
        }
        const QList<ResumeEntry> resumes = store().movieResumes();
        QCOMPARE(resumes.size(), ProfileStore::resumeLimit);
        QCOMPARE(resumes.first().name, QStringLiteral("P150"));
        QCOMPARE(resumes.last().name, QStringLiteral("P1"));
        QCOMPARE(store().recentSeriesNames().size(), ProfileStore::seriesLimit);
        QCOMPARE(store().recentSeriesNames().last(), QStringLiteral("S1"));
        QCOMPARE(profiles_json::array(list("series_last_models")).size(), size_t(ProfileStore::seriesLimit));
        // The series went in with a numeric id and comes out with "7" as text, and fields it never
        // had are written as "". Other devices read this text, so the key order and the empty
        // fields are part of the check.
        QVERIFY(list("series_recent_models")
                    .startsWith(QStringLiteral(R"([{"num":3,"name":"S30","series_id":"7","cover":"http://img/c.png",)"
                                               R"("plot":"","genre":"","releaseDate":"","last_modified":"1700000000",)"
                                               R"("rating":"","category_id":"","is_recent":true},)")));
        // Seeing a series again moves it to the front instead of adding it twice.
        store().addRecentSeries(series(QStringLiteral("S10")));
        // S10 was already in the list, somewhere between S30 and S1, so this is a move and not an
        // insertion that pushes S1 out.
        QCOMPARE(store().recentSeriesNames().first(), QStringLiteral("S10"));
        QCOMPARE(store().recentSeriesNames().count(QStringLiteral("S10")), 1);
    }

    void favouriteToggles()
    {
        open();
        // The second B takes the first one away: [A], [B,A], [C,B,A], [C,A]. New favourites go to
        // the front. Toggling B and then A below gives [B,C,A] and then [B,C].
        for (const char* name : {"A", "B", "C", "B"})
            store().toggleFavMovie(QString::fromLatin1(name));
        QCOMPARE(list("vod_fav_names"), QStringLiteral(R"(["C","A"])"));
        store().toggleFavMovie(QStringLiteral("B"));
        store().toggleFavMovie(QStringLiteral("A"));
        QCOMPARE(store().favMovieNames(), QStringList({QStringLiteral("B"), QStringLiteral("C")}));
        QVERIFY(store().isFavMovie(QStringLiteral("C")) && !store().isFavMovie(QStringLiteral("A")));
        store().toggleFavSeries(QStringLiteral("Ñandú"));
        // Names match exactly, capitals included: "Ñandú" and "ñandú" are two series.
        QVERIFY(store().isFavSeries(QStringLiteral("Ñandú")) && !store().isFavSeries(QStringLiteral("ñandú")));

        // Live favourites stay on the device: kept in order, never uploaded.
        _device->clock.advance(ProfileStore::uploadDelayMs);
        // The clock has just been moved past the upload delay so that the timer from the film and
        // series toggles is gone and cannot be mistaken for one of these. Live channels are
        // appended: [5], [5,7], [7], [7,9], [7,9,5], the opposite of films, where the newest goes
        // first.
        for (int id : {5, 7, 5, 9, 5})
            store().toggleFavLive(id);
        QCOMPARE(store().liveFavs(), QList<int>({7, 9, 5}));
        QCOMPARE(prefs().getString(QStringLiteral("livefav_") + _device->libraryKey().mid(4) + QStringLiteral("_0")),
                 QStringLiteral("[7,9,5]"));
        QCOMPARE(_device->clock.pendingTimers(), 0);
    }

    // Each change says what it changed, so a view redoes only that.
    void changesAreAnnouncedByWhatTheyChange()
    {
        // Binding emits profileChanged itself, so it has to be over before the spies exist.
        open();
        QSignalSpy profile(&store(), &ProfileStore::profileChanged);
        QSignalSpy favourites(&store(), &ProfileStore::favouritesChanged);
        QSignalSpy progress(&store(), &ProfileStore::progressChanged);
        QSignalSpy pulled(&store(), &ProfileStore::libraryPulled);
        // Each recorded emission is a list of its arguments; the first one is the kind. The spy
        // goes on collecting, so the lambda rebuilds the list at each call.
        const auto kinds = [&] {
            QList<FavouriteKind> out;
            for (const QList<QVariant>& args : std::as_const(favourites))
                out << args.at(0).value<FavouriteKind>();
            return out;
        };

        store().toggleFavMovie(QStringLiteral("A"));
        store().toggleFavSeries(QStringLiteral("B"));
        store().toggleFavLive(5);
        QCOMPARE(kinds(), QList<FavouriteKind>({FavouriteKind::Movies, FavouriteKind::Series, FavouriteKind::Live}));
        QCOMPARE(progress.size(), 0);

        store().saveMovieProgress(movie(QStringLiteral("A")), 20min, 2h);
        store().saveEpisodeProgress(episode(QStringLiteral("S")), 20min, 1h);
        store().addRecentSeries(series(QStringLiteral("S")));
        // One signal for each call, even for the episode, whose save updates both its resume list
        // and the last-episode list.
        QCOMPARE(progress.size(), 3);
        QCOMPARE(favourites.size(), 3);
        // Sizes are never negative, so a sum of 0 proves that neither signal was sent.
        QCOMPARE(profile.size() + pulled.size(), 0);

        store().clear();
        QCOMPARE(profile.size(), 1);
        // Still the 3 and 3 from before: clear() empties favourites and progress but announces it
        // only through profileChanged, so a view must redo everything on that signal.
        QCOMPARE(favourites.size() + progress.size() + pulled.size(), 6);
    }

    void unreadableStoredTextsReadAsEmpty()
    {
        // Three kinds of damage: an object where a list belongs, a text that is not JSON, and a
        // list with strange items. The first two read as empty; in the third, 7 and "x" are
        // skipped and the one real entry is kept.
        open({{QStringLiteral("vod_fav_names"), QStringLiteral(R"({"A":1})")},
              {QStringLiteral("series_fav_names"), QStringLiteral("no es json")},
              {QStringLiteral("vod_resume_model"), QStringLiteral(R"([7,"x",{"name":"Real","pro":40}])")}});
        QVERIFY(store().favMovieNames().isEmpty());
        QVERIFY(store().favSeriesNames().isEmpty());
        QCOMPARE(store().movieResumes().size(), 1);
        // Toggling on top of the unusable text starts a new list, so the damage is gone after the
        // next write.
        store().toggleFavMovie(QStringLiteral("X"));
        QCOMPARE(list("vod_fav_names"), QStringLiteral(R"(["X"])"));

        // A stored library with a value that is not a text is no library at all.
        prefs().setString(_device->libraryKey(), QStringLiteral(R"({"vod_fav_names":["A"]})"));
        // clear() is needed because attach() does nothing while the same line is bound. It forgets
        // the library in memory but leaves the stored text, which attach() then reads again.
        store().clear();
        QVERIFY(runTask(store().attach()).ok());
        QVERIFY(store().library().isEmpty());
    }

    void attachRestoresOnlyItsOwnLine_data()
    {
        QTest::addColumn<bool>("sameLine");
        QTest::addColumn<bool>("kid");
        QTest::addColumn<qint64>("currentId");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("another line's profile") << false << false << 0LL << false;
        QTest::newRow("this line's profile") << true << false << 4LL << false;
        // A remembered kids profile counts as chosen right after binding, while any other
        // remembered profile is restored but still waits for a choice.
        QTest::newRow("this line's kids profile opens at once") << true << true << 4LL << true;
        QTest::newRow("another line's kids profile") << false << true << 0LL << false;
    }

    void attachRestoresOnlyItsOwnLine()
    {
        QFETCH(bool, sameLine);
        QFETCH(bool, kid);
        QFETCH(qint64, currentId);
        QFETCH(bool, chosen);
        // Builds the device without open(), which would bind at once: the `pf_` values have to be
        // in the preferences before attach() reads them.
        _device = std::make_unique<ProfileDevice>(_server);
        const QString account = _device->session.account().value();
        // The only value that differs between "this line" and "another line". When it does not
        // match the session's account, the id, name, colour, hash and time stored beside it must
        // all be ignored.
        prefs().setString(QStringLiteral("pf_account"), sameLine ? account : QStringLiteral("otra"));
        prefs().setInt(QStringLiteral("pf_id"), 4);
        prefs().setString(QStringLiteral("pf_name"), QStringLiteral("Ana"));
        prefs().setString(QStringLiteral("pf_color"), QStringLiteral("#43A047"));
        prefs().setBool(QStringLiteral("pf_kid"), kid);
        prefs().setString(QStringLiteral("pf_hash"), QStringLiteral("abc"));
        prefs().setInt(QStringLiteral("pf_remote_ts"), 99);
        // Known before binding, so the catalogue can be read with the kids' rules.
        QCOMPARE(store().rememberedKid(), sameLine && kid);

        QSignalSpy changed(&store(), &ProfileStore::profileChanged);
        QVERIFY(runTask(store().attach()).ok());
        QCOMPARE(store().rememberedKid(), store().currentKid());
        QCOMPARE(store().boundAccount(), std::optional<QString>(account));
        QCOMPARE(store().currentId(), currentId);
        QCOMPARE(store().currentName(), sameLine ? QStringLiteral("Ana") : QString());
        QCOMPARE(store().currentColor(), sameLine ? QStringLiteral("#43A047") : ProfileStore::defaultColor());
        QCOMPARE(store().syncedHash(), sameLine ? QStringLiteral("abc") : QString());
        QCOMPARE(store().remoteUpdated(), sameLine ? 99 : 0);
        QCOMPARE(store().chosen(), chosen);
        // Binding is announced exactly once, even when the stored profile belonged to another line
        // and nothing was restored.
        QCOMPARE(changed.size(), 1);
        // The same line again changes nothing and tells nobody.
        QVERIFY(runTask(store().attach()).ok());
        QCOMPARE(changed.size(), 1);
    }

    void signingInAgainRestoresProfileAndLibrary()
    {
        open();
        const QString account = _device->session.account().value();
        prefs().setString(QStringLiteral("pf_account"), account);
        prefs().setInt(QStringLiteral("pf_id"), 3);
        prefs().setString(QStringLiteral("pf_name"), QStringLiteral("Luis"));
        // open() bound the line before these values were written. Clearing and attaching again
        // makes the store take up profile 3, so the changes below are made under that profile.
        store().clear();
        QVERIFY(runTask(store().attach()).ok());
        store().toggleFavMovie(QStringLiteral("Matrix"));
        store().toggleFavLive(12);
        store().saveMovieProgress(movie(QStringLiteral("Alien")), 600s, 7200s);
        // A copy taken before clear() empties the store, to compare with what is read back twice
        // below.
        const LibraryDoc before = store().library();

        store().clear();
        QVERIFY(store().library().isEmpty() && store().liveFavs().isEmpty());
        QCOMPARE(store().currentId(), 0);
        QVERIFY(!store().chosen());
        QCOMPARE(_device->clock.pendingTimers(), 0); // the pending upload went with it

        QVERIFY(runTask(store().attach()).ok());
        QCOMPARE(store().currentId(), 3);
        QCOMPARE(store().currentName(), QStringLiteral("Luis"));
        QCOMPARE(store().library(), before);
        QCOMPARE(store().liveFavs(), QList<int>({12}));

        // A fresh start of the program reads the same.
        ProfileStore again(_device->session, _device->http, prefs(), QStringLiteral("http://127.0.0.1:1/panel"),
                           _device->clock);
        // A second store over the same preferences shares no memory with the first, so whatever it
        // knows was read from what the first one wrote.
        QVERIFY(runTask(again.attach()).ok());
        QCOMPARE(again.library(), before);
        // Saved as 600 s of 7200 s and compared as a duration, so the unit the store keeps it in
        // does not matter.
        QCOMPARE(again.movieResume(QStringLiteral("Alien"))->position(), 600s);
    }

    void continueSeriesPutsLocalOnesLast()
    {
        open();
        // A duration of 0 s keeps these two out of the shared list, as in episodeProgress(); only
        // the device's own record knows them.
        store().saveEpisodeProgress(episode(QStringLiteral("Local B")), 300s, 0s);
        store().saveEpisodeProgress(episode(QStringLiteral("Local A")), 300s, 0s);
        store().saveEpisodeProgress(episode(QStringLiteral("S1")), 100s, 1000s);
        // 990 s of 1000 s finishes the episode, but the series stays in the list with `done` set.
        // It comes before S1 because it was saved later.
        store().saveEpisodeProgress(episode(QStringLiteral("S2")), 990s, 1000s);
        // X was opened but no episode of it was played, so it must not appear among the series to
        // continue.
        store().addRecentSeries(series(QStringLiteral("X")));
        store().addRecentSeries(series(QStringLiteral("Local A")));

        QStringList names;
        QList<bool> done;
        for (const LastEpisode& e : store().continueSeries()) {
            names << e.seriesName;
            done << e.done;
        }
        QCOMPARE(names, QStringList({QStringLiteral("S2"), QStringLiteral("S1"), QStringLiteral("Local A"),
                                     QStringLiteral("Local B")}));
        QCOMPARE(done, QList<bool>({true, false, false, false}));
    }

    void recordsReadLoosely_data()
    {
        // The id also varies from row to row: "4" as text, 4 and 4.0 must all read as 4. For
        // `kid`, only true, 1 and "1" turn it on here; 2 does not, so it is not a test for any
        // non-zero number.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("kid");
        QTest::newRow("true") << QStringLiteral(R"({"id":"4","kid":true})") << true;
        QTest::newRow("1") << QStringLiteral(R"({"id":4,"kid":1})") << true;
        QTest::newRow("\"1\"") << QStringLiteral(R"({"id":4.0,"kid":"1"})") << true;
        QTest::newRow("false") << QStringLiteral(R"({"id":4,"kid":false})") << false;
        QTest::newRow("2") << QStringLiteral(R"({"id":4,"kid":2})") << false;
        QTest::newRow("missing") << QStringLiteral(R"({"id":4})") << false;
    }

    void recordsReadLoosely()
    {
        QFETCH(QString, json);
        QFETCH(bool, kid);
        const Profile p = Profile::fromJson(parseJson(json.toUtf8()));
        QCOMPARE(p.id, 4);
        QCOMPARE(p.kid, kid);

        // An empty series_name falls back to `name`, and an id sent as text still becomes a
        // number. `done` is stricter: the text "true" is not the boolean true and reads as false.
        const LastEpisode e = LastEpisode::fromJson(
            parseJson(R"({"name":"Lost","series_name":"","episode_id":"55","done":"true","ts":1})"));
        QCOMPARE(e.seriesName, QStringLiteral("Lost"));
        QCOMPARE(e.episodeId, 55);
        QVERIFY(!e.done);
    }

    // Other devices write with JavaScript's JSON.stringify and hash the result;
    // the expected texts and digests below come from it.
    void writesAsTheOtherDevicesDo()
    {
        // Parses first and then writes, so the key order and the exact digits must survive both
        // steps.
        const Json value = parseJson(kNumbersAndTexts);
        QCOMPARE(profiles_json::stringifyText(value), QString::fromUtf8(kAsJavaScriptWritesThem));

        LibraryDoc doc;
        doc.set(QStringLiteral("series_last_models"), QStringLiteral("[]"));
        doc.set(QStringLiteral("vod_fav_names"), QString::fromUtf8(kFavouritesWithQuotes));
        doc.set(QStringLiteral("vod_resume_model"),
                QStringLiteral(R"([{"last_position":3600000,"name":"Película","pro":50,"tmdb_id":"603"}])"));
        doc.set(QStringLiteral("not_synchronised"), QStringLiteral("[1]"));
        // A digest shows only that something differs, not what. The comparison of texts above is
        // the place to look first when this one fails, since a single changed escape or number
        // gives another digest.
        QCOMPARE(ProfileStore::hashOf(doc),
                 QStringLiteral("40f59b8235e642b882e0f936205016e956e1b2f121562c1c507b5e705c5af479"));
        // An empty library has a digest of its own, not an empty text.
        QCOMPARE(ProfileStore::hashOf(LibraryDoc()),
                 QStringLiteral("44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"));
    }

    void mergeKeepsTheFirstDocumentsEntries()
    {
        LibraryDoc first;
        // Only "M" survives from this list: the other two entries have no usable name. The space
        // before "extra" goes away, but its inner keys keep the order z, a.
        first.set(QStringLiteral("vod_resume_model"),
                  QStringLiteral(R"([{"name":"M","last_position":1, "extra":{"z":1,"a":2}},{"pro":3},{"name":""}])"));
        first.set(QStringLiteral("vod_fav_names"), QStringLiteral(R"(["A",5,"",null])"));
        first.set(QStringLiteral("series_fav_names"), QStringLiteral("[]"));
        LibraryDoc second;
        // "A" is already in the first document, and the text "5" counts as the same name as its
        // number 5, so only "B" is added. The merged list is ["A",5,"B"], with the number still a
        // number and "" and null dropped.
        second.set(QStringLiteral("vod_fav_names"), QStringLiteral(R"(["B","A","5"])"));
        // "M" at position 9 loses to the first document's "M" at position 1: the order of the
        // arguments decides, not the higher position. "N" is new and goes behind, its 2.0 written
        // as 2.
        second.set(QStringLiteral("vod_resume_model"),
                   QStringLiteral(R"([{"name":"N","last_position":2.0},{"name":"M","last_position":9}])"));
        second.set(QStringLiteral("series_fav_names"), QStringLiteral("no json"));

        const LibraryDoc merged = ProfileStore::merge(first, second);
        QCOMPARE(merged.entries().size(), 2); // both empty: left out
        QCOMPARE(
            merged.value(QStringLiteral("vod_resume_model")),
            QStringLiteral(R"([{"name":"M","last_position":1,"extra":{"z":1,"a":2}},{"name":"N","last_position":2}])"));
        QCOMPARE(merged.value(QStringLiteral("vod_fav_names")), QStringLiteral(R"(["A",5,"B"])"));
        // The lists follow the first document's order; alphabetical order, or that of the second
        // document, would put vod_fav_names first.
        QCOMPARE(merged.entries().first().first, QStringLiteral("vod_resume_model"));
    }

    // Some panels send a film named by a number (a year, a code) as a JSON
    // number: the merge writes it back with the digits it came with, since
    // JavaScript's printing of it would be another name.
    void mergeKeepsANumberNameAsSent_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("merged");
        QTest::newRow("a year") << R"([{"name":2012,"pro":5}])" << R"([{"name":2012,"pro":5}])";
        // As an ordinary number 1.50 would be written 1.5, and 1e3 in the next row 1000; either
        // would no longer match the name the panel sent.
        QTest::newRow("decimals as written") << R"([{"pro":1,"name":1.50}])" << R"([{"pro":1,"name":1.50}])";
        QTest::newRow("an exponent") << R"( [ {"name" : 1e3 , "x":[{"name":7}]} ] )" << R"([{"name":1e3,"x":[{"name":7}]}])";
        // A double would turn this into 123456789012345680. The nested `name` inside "n" is there
        // to show that the digits go back to the right place when an entry holds more than one.
        QTest::newRow("more digits than a double holds")
            << R"([{"name":123456789012345678},{"name":"b","n":{"name":2}}])"
            << R"([{"name":123456789012345678},{"name":"b","n":{"name":2}}])";
        // With a repeated key the last value wins, and it must bring its own digits: 2.0, not 2
        // and not the 1 before it.
        QTest::newRow("the last of two names") << R"([{"name":1,"name":2.0}])" << R"([{"name":2.0}])";
        // The exception is for number names only: the text "7" keeps its quotes and last_position
        // still goes from 2.0 to 2.
        QTest::newRow("strings and other numbers as ever") << R"(["x",{"name":"7","last_position":2.0}])"
                                                            << R"(["x",{"name":"7","last_position":2}])";
    }

    void mergeKeepsANumberNameAsSent()
    {
        QFETCH(QString, list);
        QFETCH(QString, merged);
        LibraryDoc first;
        first.set(QStringLiteral("vod_resume_model"), list);
        // Merging with an empty document still rewrites the list, which is why the spaces of the
        // exponent row are gone from the result.
        QCOMPARE(ProfileStore::merge(first, LibraryDoc()).value(QStringLiteral("vod_resume_model")), merged);
        // From the second document too, behind the first's entries.
        LibraryDoc other;
        other.set(QStringLiteral("vod_resume_model"), QStringLiteral(R"([{"name":"z"}])"));
        // mid(1) drops the opening bracket of the expected list so that it can follow the "z"
        // entry: `[{"name":"z"},` and `{"name":2012,"pro":5}]` for the first row. No row has a
        // "z", so nothing is lost as a duplicate.
        QCOMPARE(ProfileStore::merge(other, first).value(QStringLiteral("vod_resume_model")),
                 QStringLiteral(R"([{"name":"z"},)") + merged.mid(1));
    }
};

// Runs the private slots in the order they are declared; those ending in `_data` only feed the
// slot of the same name.
QTEST_MAIN(TestProfileStore)
#include "tst_profile_store.moc"
