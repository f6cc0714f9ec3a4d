// The home screen's rules: the greeting by the hour, the expiry chip's tone,
// and the rows' mapping from the profile's library and the day's matches to
// the catalogue, what it no longer has left out; and the screen itself on
// the fake line, each row opening what it shows.
#include "app_services.h"

#include "core/display_text.h"
#include "core/home_rows.h"
#include "frame/navigator.h"
#include "frame/shell_actions.h"
#include "pages/series/series_detail.h"
#include "sections/home/home_screen.h"
#include "ui/cards.h"
#include "ui/hrow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using std::chrono::milliseconds;

namespace {

// Records the sections asked for in `went`, in order, so a test can compare the whole list. The
// other requests do nothing, and signOut() is a task that finishes as soon as it runs.
struct Actions final : ShellActions {
    void go(SectionId section) override { went << section; }
    QCoro::Task<void> signOut() override { co_return; }
    void refreshHome() override {}
    void openProfiles() override {}
    QList<SectionId> went;
};

// Signs in and loads the catalogue in the constructor, in that order, so a test can read films,
// series and channels from its first line without waiting.
struct App : AppServices {
    App()
    {
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
    }
    // A destructor body runs before the base class is destroyed, so the line lets go of its
    // connections while the inherited members still exist.
    ~App() { line.releaseConnections(); }

    // The line's first series watched up to `at` of `of`, as the player stores it.
    LastEpisode watched(const QString& season, int number, const QString& title, milliseconds at, milliseconds of)
    {
        // first() needs a list that isn't empty, which is why the constructor loads the catalogue
        // beforehand.
        const Series series = catalog.series().first();
        LastEpisode last;
        last.seriesId = series.seriesId();
        last.seriesName = series.name().toString();
        last.season = season;
        last.episodeNum = number;
        last.title = title;
        // The key is made from the series name, season and title. The episode number isn't part of
        // it.
        last.key = ProfileStore::episodeKey(last.seriesName, season, title);
        profiles.saveEpisodeProgress(last, at, of);
        return last;
    }
};

} // namespace

class TestHome : public QObject {
    Q_OBJECT
private slots:
    void greeting_data();
    void greeting();
    void expiryTone_data();
    void expiryTone();
    void rowsLeaveOutWhatTheCatalogueLacks();
    void theScreenOpensWhatItShows();
    void anotherProfileStartsAtTheTop();
};

// Qt Test runs this once, then runs greeting() for each row. The rows sit on both sides of each
// change of greeting: 11:59 is still morning, 12:00 and 18:59 are afternoon, 19:00 is night, and
// midnight counts as morning again. With an empty name the comma goes too.
void TestHome::greeting_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("11:59") << QTime(11, 59) << "" << "Buenos días";
    QTest::newRow("12:00 with a name") << QTime(12, 0) << "Ana" << "Buenas tardes, Ana";
    QTest::newRow("18:59") << QTime(18, 59) << "Ana" << "Buenas tardes, Ana";
    QTest::newRow("19:00") << QTime(19, 0) << "" << "Buenas noches";
    QTest::newRow("midnight") << QTime(0, 0) << "Luis" << "Buenos días, Luis";
}

void TestHome::greeting()
{
    QFETCH(QTime, time);
    QFETCH(QString, name);
    QFETCH(QString, greeting);
    QCOMPARE(homeGreeting(time, name), greeting);
}

// The cut lies between five and a half days (475,200 s, not far) and six days (518,400 s, far), as
// counting whole days and asking for more than five would give. An expiry already past is not far
// off either.
void TestHome::expiryTone_data()
{
    QTest::addColumn<qint64>("secondsAhead");
    QTest::addColumn<bool>("far");
    QTest::newRow("six days") << qint64(6 * 86400) << true;
    QTest::newRow("five days and a half") << qint64(5 * 86400 + 43200) << false;
    QTest::newRow("five days") << qint64(5 * 86400) << false;
    QTest::newRow("past") << qint64(-3600) << false;
}

void TestHome::expiryTone()
{
    QFETCH(qint64, secondsAhead);
    QFETCH(bool, far);
    // A fixed moment keeps the result independent of the day the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    QCOMPARE(expiryFarOff(now.addSecs(secondsAhead), now), far);
}

void TestHome::rowsLeaveOutWhatTheCatalogueLacks()
{
    App app;
    const Movie film = app.catalog.movies()[3];
    // 600,000 of 6,000,000 ms is a tenth, hence the 10 expected in `entry.pro` below.
    app.profiles.saveMovieProgress(film, milliseconds(600'000), milliseconds(6'000'000));
    // A film of another line: resumed elsewhere, not here.
    const Movie foreign =
        Movie::listFrom("[{\"stream_id\":999999,\"name\":\"Una película de otra línea\"}]").first();
    app.profiles.saveMovieProgress(foreign, milliseconds(600'000), milliseconds(6'000'000));
    // Favourite films are kept by name and channels by stream id. Each kind gets one entry the
    // catalogue has and one it lacks, so a size of 1 below shows that the lookup dropped the
    // other.
    app.profiles.toggleFavMovie(QStringLiteral("Ya no está"));
    app.profiles.toggleFavMovie(film.name().toString());
    const LiveChannel channel = app.catalog.live()[2];
    app.profiles.toggleFavLive(channel.streamId());
    app.profiles.toggleFavLive(123456789);

    EventItem live, over;
    live.state = QStringLiteral("in");
    over.state = QStringLiteral("post");
    // The finished match goes in first, so finding a live one at the front shows filtering and not
    // just the order of the input.
    const HomeRows rows = HomeRows::of(app.catalog, app.profiles, {over, live});
    QCOMPARE(rows.movies.size(), 1);
    QCOMPARE(rows.movies.first().movie.name(), film.name());
    QCOMPARE(rows.movies.first().entry.pro, 10);
    QCOMPARE(rows.favouriteMovies.size(), 1);
    QCOMPARE(rows.channels.size(), 1);
    QCOMPARE(rows.channels.first().streamId(), channel.streamId());
    QCOMPARE(rows.events.size(), 1);
    QVERIFY(rows.events.first().isLive());
    QVERIFY(rows.series.isEmpty());

    // A finished last episode: "✓", and its card has no strip.
    const LastEpisode last =
        app.watched(QStringLiteral("2"), 4, QStringLiteral("Cuatro"), milliseconds(5'990'000), milliseconds(6'000'000));
    // The rows are built again because the earlier value was made before the episode was saved. At
    // 5,990 of 6,000 s the episode counts as finished: the series stays in the row, but without an
    // entry.
    const HomeRows after = HomeRows::of(app.catalog, app.profiles, {});
    QCOMPARE(after.series.size(), 1);
    QCOMPARE(resumedSeriesTitle(after.series.first()), last.seriesName + QStringLiteral("\nT2 · E4 ✓"));
    QVERIFY(!after.series.first().entry);
}

void TestHome::theScreenOpensWhatItShows()
{
    App app;
    const Series series = app.catalog.series().first();
    // 300 of 3,000 s is a tenth, so the episode is unfinished: its card further down has progress
    // and no "✓" in the title.
    const LastEpisode last =
        app.watched(QStringLiteral("1"), 1, QStringLiteral("Uno"), milliseconds(300'000), milliseconds(3'000'000));
    app.profiles.toggleFavSeries(series.name().toString());

    // Declared before the window, so it is destroyed after it; the screen is given a pointer to
    // it.
    Actions actions;
    auto* screen = new HomeScreen(app.services, &actions);
    Navigator window(screen);
    window.resize(1280, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only the watched episode and the favourite series were saved, so there are no rows for
    // favourite films, channels or matches.
    QCOMPARE(screen->rowTitles(), QStringList({"Seguir viendo", "Películas recién agregadas",
                                               "Series con capítulos nuevos", "Mis series"}));
    QVERIFY(screen->expiryText().startsWith(QStringLiteral("Tu cuenta vence el ")) || screen->expiryText().isEmpty());

    // A rebuild (the matches change every minute) keeps where a row was scrolled.
    HRow* recent = screen->row(QStringLiteral("Películas recién agregadas"));
    // The row must be able to scroll past 400, or the offset compared after the rebuild would
    // prove nothing.
    QVERIFY(recent && recent->maxOffset() > 400);
    recent->scrollTo(400);
    emit app.catalog.contentChanged();
    // The old pointer is only compared, never followed, since a rebuild puts another row in its
    // place.
    QTRY_VERIFY(screen->row(QStringLiteral("Películas recién agregadas")) != recent);
    QCOMPARE(screen->row(QStringLiteral("Películas recién agregadas"))->offset(), 400.0);

    // An account refresh that keeps the expiry (one comes with every start)
    // leaves the rows alone; a new expiry shows in the header.
    runTask(app.session.refreshInfo());
    QTRY_VERIFY(screen->expiryText().startsWith(QStringLiteral("Tu cuenta vence el ")));
    const QString shown = screen->expiryText();
    // Taken once the first refresh has shown its expiry, so the second one brings nothing new.
    HRow* kept = screen->row(QStringLiteral("Películas recién agregadas"));
    runTask(app.session.refreshInfo());
    // The pointers are equal from the start, so a retrying check would pass at once. The wait
    // gives an unwanted rebuild time to happen.
    QTest::qWait(20);
    QCOMPARE(static_cast<void*>(screen->row(QStringLiteral("Películas recién agregadas"))), static_cast<void*>(kept));
    // Reused for the cases that follow: each changes a field, hands the account to the server
    // again and refreshes the session.
    fakeline::Account account;
    account.username = fakeline::kDemoUser;
    account.password = fakeline::kDemoPass;
    account.expDate = QDateTime(QDate(2031, 3, 9), QTime(12, 0)).toSecsSinceEpoch();
    app.line.server.setAccounts({account});
    runTask(app.session.refreshInfo());
    // Another year than this one is named.
    QTRY_COMPARE(screen->expiryText(), QStringLiteral("Tu cuenta vence el 9 de marzo de 2031"));
    QVERIFY(screen->expiryText() != shown);
    // An account that is over never "vence": the chip says what the notice says.
    const QDateTime now = app.services.clock.now();
    // Two days back can fall in the previous year, so the expected text is built by dayMonthText()
    // from the same `now`.
    account.expDate = now.addDays(-2).toSecsSinceEpoch();
    app.line.server.setAccounts({account});
    runTask(app.session.refreshInfo());
    QTRY_COMPARE(screen->expiryText(),
                 QStringLiteral("Tu cuenta venció el ") + dayMonthText(now.addDays(-2).date(), now.date()));
    // The expiry is ahead again, so the text can only come from the status, which wins over the
    // date.
    account.expDate = now.addDays(30).toSecsSinceEpoch();
    account.status = "Disabled";
    app.line.server.setAccounts({account});
    runTask(app.session.refreshInfo());
    QTRY_COMPARE(screen->expiryText(), QStringLiteral("Cuenta: Desactivada"));

    // The counters lead to their sections.
    QTest::keyClick(screen->statBoxes().at(1), Qt::Key_Return);
    // Comparing the whole list also shows that nothing earlier in the test asked for a section.
    QCOMPARE(actions.went, QList<SectionId>{SectionId::Movies});

    // Continue watching a series: its page, going on at once.
    HRow* row = screen->row(QStringLiteral("Seguir viendo"));
    QVERIFY(row);
    auto* card = qobject_cast<PosterCard*>(row->item(0));
    QVERIFY(card);
    QCOMPARE(card->data().title, last.seriesName + QStringLiteral("\nT1 · E1"));
    QVERIFY(card->data().progress);
    QTest::mouseClick(card, Qt::LeftButton);
    // Read without waiting: the click itself must have put the page on top.
    auto* page = qobject_cast<SeriesDetail*>(window.top());
    QVERIFY(page);
    QCOMPARE(page->series().seriesId(), series.seriesId());
    window.popAll();
}

// The page and its rows keep their places across rebuilds, but not for
// another viewer.
void TestHome::anotherProfileStartsAtTheTop()
{
    App app;
    const int64_t other = app.addProfile("Luis");
    // The new profile is added before attaching, and loadProfiles() below fetches the list in
    // which it is looked up by id.
    QVERIFY(runTask(app.profiles.attach()).ok());
    Actions actions;
    auto* screen = new HomeScreen(app.services, &actions);
    Navigator window(screen);
    window.resize(1280, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* page = screen->findChild<QScrollArea*>()->verticalScrollBar();
    // A scroll bar clamps its value to its maximum, so without this room the page might never
    // leave the top and the final check would pass for nothing.
    QVERIFY(page->maximum() > 200);
    page->setValue(200);
    screen->row(QStringLiteral("Películas recién agregadas"))->scrollTo(400);

    QVERIFY(runTask(app.profiles.loadProfiles()).ok());
    // Kept in a local so that both iterators come from the same list and stay valid until select()
    // has used the profile.
    const QList<Profile> all = app.profiles.profiles();
    const auto it = std::find_if(all.begin(), all.end(), [other](const Profile& p) { return p.id == other; });
    QVERIFY(it != all.end());
    QVERIFY(runTask(app.profiles.select(*it)).ok());
    // Page and row are looked up afresh, as the change of profile may replace them. Only the page
    // is waited for, so the row must be back at its start by then.
    QTRY_COMPARE(screen->findChild<QScrollArea*>()->verticalScrollBar()->value(), 0);
    QCOMPARE(screen->row(QStringLiteral("Películas recién agregadas"))->offset(), 0.0);
}

QTEST_MAIN(TestHome)
#include "tst_home.moc"
