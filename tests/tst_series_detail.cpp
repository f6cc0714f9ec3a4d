// A series' page against the fake line: the next-up rule over the profile's
// progress, the season layouts servers send, a failed load and its retry,
// and the road a viewer takes with the keyboard: a season, an episode, the
// next one when it ends, and back to a page that knows where they stopped.
#include "app_services.h"

#include "core/json.h"
#include "core/next_up.h"
#include "frame/navigator.h"
#include "pages/player/player_screen.h"
#include "pages/series/series_detail.h"
#include "pages/series/series_tiles.h"
#include "ui/buttons.h"
#include "ui/clamped_text.h"
#include "ui/filter_chip.h"
#include "ui/hrow.h"
#include "ui/spinner.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <nlohmann/json.hpp>

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Path and action select the request, so the body given here replaces what the line would say
// about a series. Tests pass broken answers through it as well.
fakeline::Fault seriesInfoAnswer(std::string body)
{
    fakeline::Fault f;
    f.path = "/player_api.php";
    f.action = "get_series_info";
    f.body = std::move(body);
    return f;
}

// Of 240 seconds, that leaves 60 to 150 as places worth keeping. The keyboard test stops at about
// 90, well inside.
fakeline::Options longerEpisodes()
{
    fakeline::Options options;
    options.movieSeconds = 240; // a resume place lies between the first minute and the last 90 s
    return options;
}

// Seasons 1 (three episodes) and 3 (two); season 2 is listed but has none.
const char* const kTwoSeasons =
    "{\"seasons\":[{\"season_number\":1},{\"season_number\":2},{\"season_number\":3}],"
    "\"info\":{\"name\":\"Serie\"},\"episodes\":{"
    "\"1\":[{\"id\":\"11\",\"episode_num\":1,\"title\":\"Uno\"},{\"id\":\"12\",\"episode_num\":2,\"title\":\"Dos\"},"
    "{\"id\":\"13\",\"episode_num\":3,\"title\":\"Tres\"}],"
    "\"2\":[],"
    "\"3\":[{\"id\":\"31\",\"episode_num\":1,\"title\":\"Cuatro\"},{\"id\":\"32\",\"episode_num\":2,"
    "\"title\":\"Cinco\"}]}}";

struct App : AppServices {
    explicit App(fakeline::Options options = {}) : AppServices(std::move(options))
    {
        // The session needs the stored sign-in, and the catalogue needs the session. showcase()
        // relies on the catalogue being loaded by the time the constructor ends.
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
        // An empty widget lies at the bottom of the navigator, so series pages open over it and
        // closing the last one has somewhere to return to.
        base = new QWidget;
        window = std::make_unique<Navigator>(base);
        window->resize(1280, 760);
        window->show();
    }
    // Closing the pages lets a running open() finish while outcome and closed, which it reports
    // to, still exist. Then the window goes, and the line's connections last.
    ~App()
    {
        window->popAll();
        window.reset();
        line.releaseConnections();
    }

    // A record of our own for the line's first series (which the line plays).
    [[nodiscard]] static Series record(const QString& name = QStringLiteral("Serie"))
    {
        // The record goes through the catalogue's own parser. The id is 1 whatever the name, and
        // the name is put into the JSON as it is, so it must not need escaping.
        return Series::listFrom(QStringLiteral("[{\"series_id\":1,\"name\":\"%1\",\"cover\":\"http://127.0.0.1:9/c.png\","
                                               "\"rating\":\"7.25\",\"plot\":\"Del catálogo\"}]")
                                    .arg(name)
                                    .toUtf8())
            .first();
    }
    // Both steps are dereferenced unchecked, so the line must have at least one series and the
    // loaded catalogue must know it by name.
    [[nodiscard]] Series showcase() const { return *catalog.seriesByName(QString::fromStdString(line.server.catalogue().series.front().name)); }

    SeriesDetail* open(const Series& series, bool continuar = false)
    {
        // Cleared before the new page starts, or a wait for it to close would be met at once by
        // the closing of an earlier one.
        closed = false;
        // The coroutine runs up to its first wait inside this call, so the page is already on top
        // when the next line looks for it. The task is kept as a member because it goes on until
        // the page closes.
        task.emplace(testsupport::capture(SeriesDetail::open(base, services, series, continuar), &outcome, &closed));
        auto* page = qobject_cast<SeriesDetail*>(window->top());
        return page;
    }
    // Null while anything but a player is on top, so tests also use it to ask whether one has
    // opened.
    [[nodiscard]] PlayerScreen* player() const { return qobject_cast<PlayerScreen*>(window->top()); }

    // Progress of an episode of the series "Serie" as the player stores it.
    void watched(const QString& season, qint64 id, qint64 num, const QString& title, int atSeconds, int ofSeconds)
    {
        // The id 1 and the name match what record() gives by default. A test that opens another
        // series would not find this progress.
        LastEpisode e;
        e.seriesId = 1;
        e.seriesName = QStringLiteral("Serie");
        e.season = season;
        e.episodeId = id;
        e.episodeNum = num;
        e.title = title;
        e.ext = QStringLiteral("mp4");
        // The key is made of names and title, without the episode's id or number. Those travel in
        // the record itself, where the next-up rule can compare them.
        e.key = ProfileStore::episodeKey(e.seriesName, season, title);
        profiles.saveEpisodeProgress(e, seconds(atSeconds), seconds(ofSeconds));
    }

    QWidget* base = nullptr;
    std::unique_ptr<Navigator> window;
    std::optional<QCoro::Task<void>> task;
    Outcome<void> outcome;
    bool closed = false;
};

// Takes null as not shown, for parts the page may not have made. A widget inside a hidden parent
// counts as not shown too.
bool shown(const QWidget* w)
{
    return w && w->isVisible();
}

// The selected season is marked with " *", so one comparison checks the names, their order and the
// selection.
QStringList chipLabels(const SeriesDetail* page)
{
    QStringList out;
    for (const FilterChip* chip : page->seasonChips())
        out << chip->label() + (chip->selected() ? QStringLiteral(" *") : QString());
    return out;
}

QStringList tileTitles(const SeriesDetail* page)
{
    QStringList out;
    for (const EpisodeTile* tile : page->episodeTiles())
        out << tile->episode().title;
    return out;
}

// Returns a plain QWidget pointer. QCOMPARE wants the same type on both sides, which is why the
// tests cast the button or tile they expect.
QWidget* focused()
{
    return QApplication::focusWidget();
}

} // namespace

class TestSeriesDetail : public QObject {
    Q_OBJECT
private slots:
    void nextUp_data();
    void nextUp();
    void seasonLayouts_data();
    void seasonLayouts();
    void aFailedLoadOffersToTryAgain();
    void watchingASeasonThroughWithTheKeyboard();
    void continuarStartsWhereTheProfileStands();
    void favouriteAndFacts();
};

// Steps: "season:id:number:title:at:of" separated by ';', each stored as the player would.
void TestSeriesDetail::nextUp_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("season");
    // The index counts from 0 within the season's list, while the label shows the episode's own
    // number: "T1 · E2" goes with index 1.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<bool>("fromProgress");

    QTest::newRow("nothing watched") << "" << "Reproducir" << "1" << 0 << false << false;
    QTest::newRow("left half-way") << "1:12:2:Dos:200:1000" << "Continuar T1 · E2" << "1" << 1 << true << true;
    // 995 of 1000 seconds counts as finished, while 200 of 1000 is a place to resume. After
    // episode 12 comes index 2, which starts from its beginning, so resume is false although the
    // choice comes from progress.
    QTest::newRow("finished: the next one") << "1:12:2:Dos:995:1000" << "Siguiente: T1 · E3" << "1" << 2 << false
                                            << true;
    // Season 2 is listed with an empty array, so the step from the last episode of season 1 goes
    // over it to season 3.
    QTest::newRow("finished the season: the next season with episodes")
        << "1:13:3:Tres:995:1000" << "Siguiente: T3 · E1" << "3" << 0 << false << true;
    // Nothing follows the last episode, so the choice falls back to the very first one and no
    // longer counts as coming from progress.
    QTest::newRow("finished the series") << "3:32:2:Cinco:995:1000" << "Reproducir" << "1" << 0 << false << false;
    // The record stored last is finished and has no successor, so the earlier one, left at 200
    // seconds, decides.
    QTest::newRow("finished the series, an earlier one half-way")
        << "1:12:2:Dos:200:1000;3:32:2:Cinco:995:1000" << "Continuar T1 · E2" << "1" << 1 << true << true;
    // Neither id 999 nor number 7 exists in the answer. The title "Dos" in season 1 still leads to
    // index 1.
    QTest::newRow("a new id: found by title") << "1:999:7:Dos:200:1000" << "Continuar T1 · E2" << "1" << 1 << true
                                              << true;
    // With id and title both unknown, number 3 within season 1 gives index 2.
    QTest::newRow("a new id and title: found by number") << "1:999:3:Otro:200:1000" << "Continuar T1 · E3" << "1"
                                                         << 2 << true << true;
    // Season 9 does not exist, but id 31 does, in season 3. The label takes the season where the
    // episode was found, not the stored one.
    QTest::newRow("found by id in another season") << "9:31:1:Otro:200:1000" << "Continuar T3 · E1" << "3" << 0
                                                   << true << true;
    QTest::newRow("not found anywhere") << "9:999:9:Otro:200:1000" << "Reproducir" << "1" << 0 << false << false;
}

void TestSeriesDetail::nextUp()
{
    QFETCH(QString, steps);
    QFETCH(QString, label);
    QFETCH(QString, season);
    QFETCH(int, index);
    QFETCH(bool, resume);
    QFETCH(bool, fromProgress);
    App app;
    // Skipping empty parts makes "" mean no steps. Otherwise it would give one empty step, and
    // reading its fields would go past the end of the list.
    for (const QString& step : steps.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = step.split(u':');
        app.watched(f[0], f[1].toLongLong(), f[2].toLongLong(), f[3], f[4].toInt(), f[5].toInt());
    }
    const SeriesInfo info = SeriesInfo::fromJson(parseJson(kTwoSeasons));
    // The rule is asked directly first. The page then gets the same JSON and the same progress, so
    // both must come to the same choice.
    const std::optional<NextUpChoice> choice = NextUp::choose(&info, app.profiles, QStringLiteral("Serie"));
    QVERIFY(choice);
    QCOMPARE(choice->label, label);
    QCOMPARE(choice->place, (EpisodePlace{season, index}));
    QCOMPARE(choice->resume, resume);
    QCOMPARE(choice->fromProgress, fromProgress);

    // The page's main button says the same.
    app.line.server.setFault(seriesInfoAnswer(kTwoSeasons));
    SeriesDetail* page = app.open(App::record());
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QVERIFY(shown(page->mainButton()));
    QCOMPARE(page->mainButton()->text(), label);
    // The page opens on the season of the next-up episode, which is not always the first.
    QCOMPARE(page->selectedSeason(), std::optional<QString>(season));
    QCOMPARE(focused(), static_cast<QWidget*>(page->mainButton()));
}

void TestSeriesDetail::seasonLayouts_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QStringList>("episodes"); // of the selected season, as "title.extension"
    QTest::addColumn<QString>("message");

    // The two episodes differ on purpose: e1 has numbers and its own extension, e2 has its numbers
    // as strings and no extension. The second therefore shows which default applies, "mp4" or the
    // series' own container.
    const QString e1 = QStringLiteral("{\"id\":1,\"episode_num\":1,\"title\":\"A\",\"container_extension\":\"mkv\"}");
    const QString e2 = QStringLiteral("{\"id\":\"2\",\"episode_num\":\"2\",\"title\":\"B\"}");
    // Sorted as text, "10" would come before "2". Season 1 also lists episode 2 ahead of episode
    // 1, yet the tiles are expected in order of number.
    QTest::newRow("seasons by number, in numeric order")
        << QStringLiteral("{\"episodes\":{\"2\":[%1],\"10\":[%2],\"1\":[%2,%1]}}").arg(e1, e2)
        << QStringList{"Temporada 1 *", "Temporada 2", "Temporada 10"} << QStringList{"A.mkv", "B.mp4"}
        << QString();
    // With no season given, the first inner list becomes season 1 and the second season 2. An
    // empty list in place of the info object must not spoil the load.
    QTest::newRow("lists of lists without a season take their place")
        << QStringLiteral("{\"info\":[],\"episodes\":[[%1],[%2]]}").arg(e1, e2)
        << QStringList{"Temporada 1 *", "Temporada 2"} << QStringList{"A.mkv"} << QString();
    // Both episodes sit in one inner list but say season 4 and season "3", so they part into two
    // seasons. The lower one comes first and is selected, which leaves only B on show.
    QTest::newRow("lists of lists saying their season")
        << QStringLiteral("{\"episodes\":[[%1,%2]]}")
               .arg(QString(e1).replace(QStringLiteral("\"id\":1,"), QStringLiteral("\"id\":1,\"season\":4,")),
                    QString(e2).replace(QStringLiteral("\"id\":\"2\","), QStringLiteral("\"id\":\"2\",\"season\":\"3\",")))
        << QStringList{"Temporada 3 *", "Temporada 4"} << QStringList{"B.mp4"} << QString();
    // Season 1 is named in both places but has no episodes, so it gets no chip and season 2 is the
    // one selected.
    QTest::newRow("the episodes win over the seasons list; empty seasons hide")
        << QStringLiteral("{\"seasons\":[{\"season_number\":1},{\"season_number\":2}],\"episodes\":{\"1\":[],\"2\":[%1]}}")
               .arg(e1)
        << QStringList{"Temporada 2 *"} << QStringList{"A.mkv"} << QString();
    // A key that is not a number is shown as it stands, without "Temporada" before it.
    QTest::newRow("a season named in words")
        << QStringLiteral("{\"episodes\":{\"Especiales\":[%1]}}").arg(e1) << QStringList{"Especiales *"}
        << QStringList{"A.mkv"} << QString();
    // The series' container fills in for B, which names none. A keeps its own "mkv".
    QTest::newRow("the series names its container")
        << QStringLiteral("{\"info\":{\"container_extension\":\"avi\"},\"episodes\":{\"1\":[%1,%2]}}").arg(e1, e2)
        << QStringList{"Temporada 1 *"} << QStringList{"A.mkv", "B.avi"} << QString();
    // An empty list where an object belongs counts as a loaded answer without episodes, not as a
    // failure: details() must have a value here too.
    QTest::newRow("the whole answer an empty list") << QStringLiteral("[]") << QStringList() << QStringList()
                                                    << SeriesDetail::noEpisodesText;
    QTest::newRow("no episodes at all") << QStringLiteral("{\"seasons\":[],\"info\":{},\"episodes\":[]}")
                                        << QStringList() << QStringList() << SeriesDetail::noEpisodesText;
}

void TestSeriesDetail::seasonLayouts()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, chips);
    QFETCH(QStringList, episodes);
    QFETCH(QString, message);
    App app;
    app.line.server.setFault(seriesInfoAnswer(answer.toStdString()));
    SeriesDetail* page = app.open(App::record());
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    // Chips may come a moment after the details, so this check retries. Once they are there, the
    // tiles below are read at once.
    QTRY_COMPARE(chipLabels(page), chips);
    QStringList shownEpisodes;
    for (const EpisodeTile* tile : page->episodeTiles())
        shownEpisodes << tile->episode().title + u'.' + tile->episode().containerExtension;
    QCOMPARE(shownEpisodes, episodes);
    QCOMPARE(shown(page->messageLabel()), !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(page->messageLabel()->text(), message);
    // An answer without episodes is still a good answer, so there is nothing to try again.
    QVERIFY(!shown(page->retryButton()));
    QCOMPARE(shown(page->seasonRow()), !chips.isEmpty());
    // Without episodes there is nothing to play.
    QCOMPARE(shown(page->mainButton()), !chips.isEmpty());
    // One season takes the singular and other counts the plural, including "0 temporadas" for a
    // series without any.
    QVERIFY(page->factsText().contains(chips.size() == 1 ? QStringLiteral("1 temporada")
                                                         : QStringLiteral("%1 temporadas").arg(chips.size())));
}

void TestSeriesDetail::aFailedLoadOffersToTryAgain()
{
    App app;
    // The body is not JSON, so the request is answered but the load still fails.
    app.line.server.setFault(seriesInfoAnswer("<html>no</html>"));
    SeriesDetail* page = app.open(App::record());
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(page->failure().has_value(), 10'000);
    QVERIFY(shown(page->retryButton()));
    QVERIFY(page->messageLabel()->text().startsWith(SeriesDetail::failurePrefix));
    // Something must follow the prefix: the message also gives the reason.
    QVERIFY(page->messageLabel()->text().size() > SeriesDetail::failurePrefix.size());
    QVERIFY(!shown(page->spinner()));
    QVERIFY(!shown(page->mainButton()));
    QVERIFY(!shown(page->seasonRow()));
    // The top keeps what the catalogue's record says.
    QCOMPARE(page->factsText(), QStringLiteral("★ 7.3"));
    // The plot comes from record(), as does the 7.25 that the facts show as 7.3.
    QCOMPARE(page->plot()->text(), QStringLiteral("Del catálogo"));

    // Reintentar, with the keyboard: down from the heart, Enter.
    app.line.server.clearFaults();
    // The good answer has to be in place before the button is pressed, since the new request goes
    // out at once.
    app.line.server.setFault(seriesInfoAnswer(kTwoSeasons));
    // The main button is hidden after a failure, so the way by keyboard starts from the heart.
    page->favouriteButton()->setFocus();
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused(), static_cast<QWidget*>(page->retryButton()));
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QVERIFY(!page->failure());
    QVERIFY(!shown(page->retryButton()));
    QVERIFY(!shown(page->messageLabel()));
    // Season 2 of this answer is empty and gets no chip.
    QCOMPARE(chipLabels(page), (QStringList{"Temporada 1 *", "Temporada 3"}));

    // A time-out says so too.
    fakeline::Fault silent = seriesInfoAnswer(kTwoSeasons);
    // The request is left unanswered, so the second page stays loading and its body never matters.
    silent.noAnswer = true;
    app.line.server.setFault(silent);
    SeriesDetail* second = app.open(App::record());
    QVERIFY(second != page);
    // The spinner may not be visible in the first moment, so a page that says it is loading will
    // do.
    QVERIFY(shown(second->spinner()) || second->loading());
    // Escape must work while the request is still open, and uncover the first page beneath.
    QTest::keyClick(second, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));
}

// The demo's road: season 2, its first episode, the next one when it ends,
// back to the page with the keyboard only.
void TestSeriesDetail::watchingASeasonThroughWithTheKeyboard()
{
    App app(longerEpisodes());
    const Series series = app.showcase();
    const QString name = series.name().toString();
    SeriesDetail* page = app.open(series);
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QCOMPARE(page->mainButton()->text(), QStringLiteral("Reproducir"));
    QTRY_COMPARE(focused(), static_cast<QWidget*>(page->mainButton()));
    QCOMPARE(chipLabels(page), (QStringList{"Temporada 1 *", "Temporada 2", "Temporada 3"}));

    // → the heart, ↓ the selected season, → season 2, Enter, ↓ its first episode.
    QTest::keyClick(focused(), Qt::Key_Right);
    QCOMPARE(focused(), static_cast<QWidget*>(page->favouriteButton()));
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused(), static_cast<QWidget*>(page->seasonChips().at(0)));
    QTest::keyClick(focused(), Qt::Key_Right);
    QCOMPARE(focused(), static_cast<QWidget*>(page->seasonChips().at(1)));
    // Moving along the chips does not change the season; Enter does.
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(page->selectedSeason(), std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(chipLabels(page), (QStringList{"Temporada 1", "Temporada 2 *", "Temporada 3"}));
    // A copy of the list, used to the end of the test to check the player's queue, the address it
    // plays and the label on the page.
    const QList<Episode> season2 = page->details()->episodes.value(QStringLiteral("2"));
    QCOMPARE(tileTitles(page).size(), season2.size());
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused(), static_cast<QWidget*>(page->episodeTiles().at(0)));
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused(), static_cast<QWidget*>(page->episodeTiles().at(1)));
    QTest::keyClick(focused(), Qt::Key_Up);
    QTest::keyClick(focused(), Qt::Key_Return);

    PlayerScreen* player = app.player();
    QVERIFY(player);
    QCOMPARE(player->index(), 0);
    // The queue is the whole season, not just the episode chosen, which is what lets the player go
    // on to the next.
    QCOMPARE(player->items().size(), season2.size());
    QCOMPARE(player->item().subtitle, QStringLiteral("T2 · E%1 · %2").arg(season2[0].episodeNum).arg(season2[0].title));
    QVERIFY(player->item().url.endsWith(QStringLiteral("/%1.mkv").arg(season2[0].id)));
    // To the last seconds: the next episode starts by itself.
    QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 200, 30'000);
    // Nine presses further down stand for a minute and a half, so one is ten seconds, and 24 of
    // them cover the 240 seconds of an episode.
    for (int i = 0; i < 24; ++i)
        QTest::keyClick(player, Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(player->index(), 1, 60'000);
    // The length must be known again before seeking, because the second episode is another file.
    QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 200, 30'000);
    // A minute and a half into the second one, then back to the page.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(player, Qt::Key_Right);
    // Nine steps make 90 seconds. The check asks for 85, which leaves room for a seek that lands a
    // little early.
    QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 85, 30'000);
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));

    // The page knows: go on with episode 2; its tile shows where it stopped.
    QCOMPARE(page->mainButton()->text(), NextUp::continueLabel(QStringLiteral("2"), season2[1].episodeNum));
    // The tile is asked for again after the return, not kept from before the player opened.
    EpisodeTile* second = page->episodeTiles().at(1);
    QVERIFY(second->progress());
    // At least 85 of 240 seconds is about 0.35, so 0.3 is surely passed. The same place reads as
    // one minute in the text below.
    QVERIFY(*second->progress() > 0.3);
    QVERIFY(second->resumeText().startsWith(QStringLiteral("Te quedaste en 1min")));
    QVERIFY(!page->episodeTiles().at(0)->progress()); // finished: no place kept
    QVERIFY(app.profiles.recentSeriesNames().contains(name));

    // The main button goes on from that place.
    page->mainButton()->setFocus();
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(app.player());
    // The earlier player was closed, so its pointer must not be used any more; this is a new one.
    player = app.player();
    QCOMPARE(player->index(), 1);
    QVERIFY(player->item().start);
    // The start is what was stored on leaving, so it cannot lie before the 85 seconds already
    // reached.
    QVERIFY(*player->item().start >= seconds(85));
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(app.closed);
}

void TestSeriesDetail::continuarStartsWhereTheProfileStands()
{
    App app;
    app.line.server.setFault(seriesInfoAnswer(kTwoSeasons));
    // No progress: the page opens and waits.
    SeriesDetail* page = app.open(App::record(), true);
    // The decision to play needs the episodes, so the test waits for them before it checks that no
    // player has opened.
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QCOMPARE(app.window->top(), static_cast<QWidget*>(page));
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_VERIFY(app.closed);

    // Progress: straight into the player, at the place kept; closing it shows the page.
    app.watched(QStringLiteral("3"), 31, 1, QStringLiteral("Cuatro"), 100, 1000);
    page = app.open(App::record(), true);
    // The page loads first and then opens the player by itself, without a key being pressed.
    QTRY_VERIFY_WITH_TIMEOUT(app.player(), 10'000);
    PlayerScreen* player = app.player();
    QCOMPARE(player->item().subtitle, QStringLiteral("T3 · E1 · Cuatro"));
    QVERIFY(player->item().start);
    QCOMPARE(*player->item().start, milliseconds(100'000));
    // The page underneath has also moved to the season being played, so it is right when the
    // player closes.
    QCOMPARE(page->selectedSeason(), std::optional<QString>(QStringLiteral("3")));
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));
    // Coming back does not start it again.
    QTest::qWait(200);
    // The request to continue is used up by the first start. Otherwise the page would open the
    // player again each time it came back on top.
    QCOMPARE(app.window->top(), static_cast<QWidget*>(page));
}

void TestSeriesDetail::favouriteAndFacts()
{
    App app;
    // These values differ from those in record(), so the checks below show that the loaded details
    // win over the catalogue: 8.26 becomes 8.3, and the date is cut to its year.
    app.line.server.setFault(seriesInfoAnswer(
        "{\"info\":{\"plot\":\"<b>Uno</b> &amp; dos\",\"cast\":\"Ana\",\"genre\":\"Drama\",\"rating\":\"8.26\","
        "\"releaseDate\":\"2019-05-01\"},\"episodes\":{\"1\":[{\"id\":1,\"episode_num\":1,\"title\":\"A\"}]}}"));
    SeriesDetail* page = app.open(App::record());
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QCOMPARE(page->factsText(), QStringLiteral("★ 8.3 · 2019 · 1 temporada · Drama"));
    // Entities are decoded, but tags stay as plain characters and are not taken for formatting.
    QCOMPARE(page->plot()->text(), QStringLiteral("<b>Uno</b> & dos"));
    QCOMPARE(page->cast()->text(), QStringLiteral("Reparto: Ana"));

    QCOMPARE(page->favouriteButton()->text(), QStringLiteral("Mis series"));
    QTest::mouseClick(page->favouriteButton(), Qt::LeftButton);
    // Label and stored favourite both change within the click, so neither check waits. The second
    // click must undo both.
    QCOMPARE(page->favouriteButton()->text(), QStringLiteral("En mis series"));
    QVERIFY(app.profiles.isFavSeries(QStringLiteral("Serie")));
    QTest::mouseClick(page->favouriteButton(), Qt::LeftButton);
    QCOMPARE(page->favouriteButton()->text(), QStringLiteral("Mis series"));
    QVERIFY(!app.profiles.isFavSeries(QStringLiteral("Serie")));

    // The back button has to end open() just as Escape does in the other tests.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(app.closed);
}

QTEST_MAIN(TestSeriesDetail)
#include "tst_series_detail.moc"
