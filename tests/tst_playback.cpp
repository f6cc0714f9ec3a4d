// The launchers: what each kind of record becomes as items for the player,
// and where their callbacks store progress.
#include "app_services.h"

#include "core/next_up.h"
#include "core/play_items.h"

#include <QTest>
#include <nlohmann/json.hpp>

using std::chrono::milliseconds;

namespace {

// Credentials with reserved signs, so every URL shows its encoding.
const char* const kUser = "ana@casa tv";
// The slash would split the URL path into one segment too many if it went in unencoded.
const char* const kPass = "p/ss w@rd";

// Everything the session may look up is stored before session.init() runs: the user and the
// address in the preferences, the password apart from them in the secrets, under the entry name
// that Session itself declares.
struct App : AppServices {
    App()
    {
        line.prefs->setString(QStringLiteral("user"), QString::fromUtf8(kUser));
        line.prefs->setString(QStringLiteral("dns"), line.base());
        secrets.values.insert(QString::fromLatin1(Session::passwordEntry), QString::fromUtf8(kPass));
        runTask(session.init());
    }

    // The builders need no signed-in session: a client of the line will do.
    [[nodiscard]] Xtream xtream()
    {
        return Xtream(line.http, line.base(), QString::fromUtf8(kUser), QString::fromUtf8(kPass));
    }

    // The encoded credentials are written out by hand, not produced by the code under test, so a
    // mistake in the encoding cannot cancel itself out. The at sign becomes %40, the blank %20 and
    // the slash %2F. The closing slash lets a test append just the id and the extension, as in
    // 1001.ts.
    [[nodiscard]] QString prefix(const char* kind) const
    {
        return line.base() + u'/' + QString::fromLatin1(kind) + QStringLiteral("/ana%40casa%20tv/p%2Fss%20w%40rd/");
    }
};

// The second channel has no icon and the number 0, which shows that neither keeps a channel from
// becoming an item.
QList<LiveChannel> channels()
{
    return LiveChannel::listFrom(
        QByteArray("[{\"stream_id\":1001,\"num\":7,\"name\":\"Canal Uno\",\"stream_icon\":"
                   "\"http://logos/1.png\"},{\"stream_id\":1002,\"num\":0,\"name\":\"Dos\"}]"));
}

// first() needs a list with an entry, so this relies on the parser accepting the record.
Movie movie()
{
    return Movie::listFrom(
               QByteArray("[{\"stream_id\":100001,\"name\":\"La Película\",\"container_extension\":\"mkv\"}]"))
        .first();
}

// The cover is pasted into the JSON as it is, so it must hold no quote or backslash. An empty text
// gives a series whose cover field is there but empty.
Series series(const char* cover)
{
    return Series::listFrom(QByteArray("[{\"series_id\":9,\"name\":\"Serie\",\"cover\":\"") + cover + "\"}]").first();
}

// The entry at index i is episode i + 1 with id 1000001 + i: index 2 is episode 3, id 1000003. The
// builders take an index, so the tests must not mix it up with the episode number.
QList<Episode> season()
{
    QList<Episode> out;
    for (int n = 1; n <= 5; ++n) {
        Episode e;
        e.id = 1000000 + n;
        e.episodeNum = n;
        e.title = QStringLiteral("Capítulo %1").arg(n);
        // One extension differs from the rest, so a URL or a stored record shows whether it was
        // taken from its own episode.
        e.containerExtension = n == 2 ? QStringLiteral("mkv") : QStringLiteral("mp4");
        out << e;
    }
    return out;
}

} // namespace

// Qt Test runs a slot once for each row of the _data slot with the same name. Each test makes its
// own App.
class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    void liveChannelsBecomeLiveItems_data();
    void liveChannelsBecomeLiveItems();
    void aMovieResumesOnlyWhenAskedAndStored();
    void episodesResumeOnlyTheChosenOne();
    void episodeCallbacksStoreUnderTheirOwnKey_data();
    void episodeCallbacksStoreUnderTheirOwnKey();
    void namesAndContentTypes();
    void theLibraryKeepsTitlesAsSent();
};

// The flag changes just the extension: the rest of the expected URL is the same in both rows.
void TestPlayback::liveChannelsBecomeLiveItems_data()
{
    QTest::addColumn<bool>("hls");
    QTest::addColumn<QString>("extension");
    QTest::newRow("ts") << false << "ts";
    QTest::newRow("hls") << true << "m3u8";
}

void TestPlayback::liveChannelsBecomeLiveItems()
{
    QFETCH(bool, hls);
    QFETCH(QString, extension);
    App app;
    const QList<PlayItem> items = PlayItems::live(app.xtream(), hls, channels());
    QCOMPARE(items.size(), 2);
    const PlayItem& first = items[0];
    QCOMPARE(first.title, "Canal Uno");
    QCOMPARE(first.url, app.prefix("live") + "1001." + extension);
    QVERIFY(first.live);
    QCOMPARE(first.logo, "http://logos/1.png");
    QCOMPARE(first.number, 7);
    QCOMPARE(first.streamId, std::optional<int>(1001));
    // A live item leaves its callbacks unset, so whoever plays an item has to check them before
    // calling.
    QVERIFY(!first.start && !first.onProgress && !first.onStart);
    QVERIFY(first.subtitle.isEmpty() && first.kind.isEmpty());
    QCOMPARE(items[1].url, app.prefix("live") + "1002." + extension);
    QCOMPARE(items[1].number, 0);
}

void TestPlayback::aMovieResumesOnlyWhenAskedAndStored()
{
    App app;
    const Movie m = movie();
    // Resuming is asked for here, but the store has nothing for this film yet.
    const PlayItem fresh = PlayItems::movie(app.xtream(), app.profiles, m, true);
    QCOMPARE(fresh.url, app.prefix("movie") + "100001.mkv");
    QVERIFY2(!fresh.start, "nothing stored: from the beginning");
    QVERIFY(!fresh.live && fresh.kind.isEmpty() && !fresh.streamId && fresh.logo.isEmpty() && !fresh.onStart);

    // Its own callback is what stores the place to come back to.
    fresh.onProgress(milliseconds(1'800'000), milliseconds(5'400'000));
    // The place is looked up by the film's name, not by its stream id, and is kept as a plain
    // number of milliseconds: 1'800'000 is half an hour into a film of an hour and a half.
    QCOMPARE(app.profiles.movieResume("La Película")->lastPosition, 1'800'000);
    // The stored place shows in an item built after it was saved, hence the second build. The next
    // line builds from the same store without asking, and gets no start.
    QCOMPARE(PlayItems::movie(app.xtream(), app.profiles, m, true).start, std::optional(milliseconds(1'800'000)));
    QVERIFY(!PlayItems::movie(app.xtream(), app.profiles, m, false).start);
}

void TestPlayback::episodesResumeOnlyTheChosenOne()
{
    App app;
    const Series s = series("http://covers/9.png");
    // All five episodes get a stored place, a quarter of the way in (600 of 2400 seconds).
    // Whatever has no start below was therefore left out by choice and not for lack of progress.
    for (const Episode& e : season())
        app.profiles.saveEpisodeProgress(LastEpisode{9,
                                                     "Serie",
                                                     {},
                                                     "2",
                                                     e.id,
                                                     e.episodeNum,
                                                     e.title,
                                                     e.containerExtension,
                                                     ProfileStore::episodeKey("Serie", "2", e.title),
                                                     false},
                                         milliseconds(600'000), milliseconds(2'400'000));

    // The 3 is an index counted from zero, so the chosen one is episode 4.
    const QList<PlayItem> items = PlayItems::episodes(app.xtream(), app.profiles, s, {}, "2", season(), 3, true);
    QCOMPARE(items.size(), 5);
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items[i].start.has_value(), i == 3);
    QCOMPARE(*items[3].start, milliseconds(600'000));
    QVERIFY(!PlayItems::episodes(app.xtream(), app.profiles, s, {}, "2", season(), 3, false)[3].start);

    // The subtitle joins season, number and title, so season "2" and episode 2 give T2 · E2. The
    // URL takes the mkv that only this episode has.
    const PlayItem& second = items[1];
    QCOMPARE(second.title, "Serie");
    QCOMPARE(second.subtitle, "T2 · E2 · Capítulo 2");
    QCOMPARE(second.url, app.prefix("series") + "1000002.mkv");
    QCOMPARE(second.kind, "serie");
    QVERIFY(!second.live && second.number == 0 && !second.streamId && second.logo.isEmpty());
}

// The cover passed along with the season wins. When it is empty, the series' own is stored in its
// place.
void TestPlayback::episodeCallbacksStoreUnderTheirOwnKey_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QString>("stored");
    QTest::newRow("own cover") << "http://covers/season.png"
                               << "http://covers/season.png";
    QTest::newRow("empty cover: the series'") << ""
                                              << "http://covers/9.png";
}

void TestPlayback::episodeCallbacksStoreUnderTheirOwnKey()
{
    QFETCH(QString, cover);
    QFETCH(QString, stored);
    App app;
    const QList<PlayItem> items =
        PlayItems::episodes(app.xtream(), app.profiles, series("http://covers/9.png"), cover, "1", season(), 0, true);
    // Starting alone puts the series among the recent ones, before any progress is reported. The
    // item comes from the middle of the list, so a callback tied to the wrong episode would show.
    items[2].onStart();
    QCOMPARE(app.profiles.recentSeriesNames(), QStringList{"Serie"});

    items[2].onProgress(milliseconds(700'000), milliseconds(2'400'000));
    const QString key = ProfileStore::episodeKey("Serie", "1", "Capítulo 3");
    QCOMPARE(app.profiles.episodeResume(key)->lastPosition, 700'000);
    // The neighbour's key stays empty: progress went to one episode and not to the season.
    QVERIFY(!app.profiles.episodeResume(ProfileStore::episodeKey("Serie", "1", "Capítulo 2")));
    // Season, id, number and extension are kept together with the key. The id and the extension
    // are the parts that differ between episodes in a stream URL.
    const std::optional<LastEpisode> last = app.profiles.lastEpisodeOf("Serie");
    QVERIFY(last);
    QCOMPARE(last->cover, stored);
    QCOMPARE(last->season, "1");
    QCOMPARE(last->episodeId, 1000003);
    QCOMPARE(last->episodeNum, 3);
    QCOMPARE(last->ext, "mp4");
    QCOMPARE(last->key, key);
    QCOMPARE(last->seriesId, 9);
}

// The film's item has neither the live mark nor a kind, and still has to answer pelicula. An
// episode's name puts the series' title before the subtitle.
void TestPlayback::namesAndContentTypes()
{
    App app;
    const PlayItem channel = PlayItems::live(app.xtream(), false, channels()).first();
    const PlayItem film = PlayItems::movie(app.xtream(), app.profiles, movie(), false);
    const PlayItem episode =
        PlayItems::episodes(app.xtream(), app.profiles, series(""), {}, "1", season(), 0, false).first();
    QCOMPARE(channel.nombre(), "Canal Uno");
    QCOMPARE(channel.contentType(), "vivo");
    QCOMPARE(film.nombre(), "La Película");
    QCOMPARE(film.contentType(), "pelicula");
    QCOMPARE(episode.nombre(), "Serie · T1 · E1 · Capítulo 1");
    QCOMPARE(episode.contentType(), "serie");
}

// Titles with character references show decoded, and the profile's library
// keeps them as sent: the line's other devices know them by that text.
void TestPlayback::theLibraryKeepsTitlesAsSent()
{
    App app;
    const Movie film =
        Movie::listFrom(QByteArray("[{\"stream_id\":5,\"name\":\"Tom &amp; Jerry\",\"tmdb_id\":\"7\"}]")).first();
    // The item shows the decoded title, while its callback has to save under the text as it was
    // sent. Building the item again then finds the place by that same text.
    const PlayItem item = PlayItems::movie(app.xtream(), app.profiles, film, true);
    QCOMPARE(item.title, QStringLiteral("Tom & Jerry"));
    item.onProgress(milliseconds(1'800'000), milliseconds(7'200'000));
    QCOMPARE(app.profiles.movieResumes().first().name, QStringLiteral("Tom &amp; Jerry"));
    QCOMPARE(PlayItems::movie(app.xtream(), app.profiles, film, true).start, std::optional(milliseconds(1'800'000)));

    const Series show = Series::listFrom(QByteArray("[{\"series_id\":9,\"name\":\"Mar &amp; Tierra\"}]")).first();
    // The episode is parsed from JSON here, unlike those of season(), so that it carries the text
    // as sent besides the decoded title.
    const SeriesInfo info = SeriesInfo::fromJson(parseJson(
        QByteArray("{\"episodes\":{\"1\":[{\"id\":77,\"episode_num\":1,\"title\":\"Cap&iacute;tulo 1\"}]}}")));
    const QList<PlayItem> items = PlayItems::episodes(app.xtream(), app.profiles, show, {}, QStringLiteral("1"),
                                                      info.episodes.value("1"), 0, true);
    QCOMPARE(items.first().title, QStringLiteral("Mar & Tierra"));
    QCOMPARE(items.first().subtitle, QStringLiteral("T1 · E1 · Capítulo 1"));
    items.first().onStart();
    items.first().onProgress(milliseconds(600'000), milliseconds(2'400'000));
    // Both parts of the key, series and episode, use the text as sent. A key made from the decoded
    // titles would be a different one.
    const QString key = ProfileStore::episodeKey(QStringLiteral("Mar &amp; Tierra"), QStringLiteral("1"),
                                                 QStringLiteral("Cap&iacute;tulo 1"));
    QVERIFY(app.profiles.episodeResume(key));
    QCOMPARE(app.profiles.recentSeriesNames(), QStringList{QStringLiteral("Mar &amp; Tierra")});
    const std::optional<LastEpisode> last = app.profiles.lastEpisodeOf(QStringLiteral("Mar &amp; Tierra"));
    QVERIFY(last);
    QCOMPARE(last->key, key);
    QCOMPARE(last->title, QStringLiteral("Capítulo 1")); // shown on the home's row
    // The page's choice finds what was watched by the same names.
    const std::optional<NextUpChoice> next = NextUp::choose(&info, app.profiles, show.rawName().toString());
    QVERIFY(next && next->resume);
}

QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
