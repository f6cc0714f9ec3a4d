// The day's matches: the reader over the answers servers send, the store's
// refresh and failure rules on a test clock against the fake line's events
// service, and finding a match's channel to play it.
#include "app_services.h"

#include "core/events.h"
#include "core/kids.h"
#include "frame/navigator.h"
#include "pages/player/play_event.h"
#include "sections/events/events_screen.h"
#include "ui/event_card.h"
#include "ui/filter_chip.h"
#include "ui/hrow.h"
#include "ui/text_field.h"

#include <QTest>

#include <nlohmann/json.hpp>

namespace {

// Checks how answers of the events service are read, when the store asks for them and what it
// keeps on failure, and how the screen filters them. eventsAnswer() makes a fault aimed at that
// service; a test fills in a status, body or delay and hands it to the fake line's server, which
// answers with it until the faults are cleared. App signs in and loads the catalogue first,
// because the store's request carries the names of the catalogue's event channels. Refresh ticks
// follow the test clock while HTTP takes real time, so a test advances the clock and then calls
// settle().
fakeline::Fault eventsAnswer()
{
    fakeline::Fault f;
    f.path = "/panel/eventos.php";
    return f;
}

struct App : AppServices {
    // The store borrows the catalogue, the HTTP client and the clock of the base class, which are
    // built before it. It is connected after the sign-in and the loading, so notices counts from
    // there on, and it stays idle until a test calls start().
    App() : store(catalog, line.http, line.panel(), clock)
    {
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
        QObject::connect(&store, &EventsStore::changed, [this] { ++notices; });
    }
    // The store stops before the line lets its connections go, so no tick starts a fetch on a line
    // being taken down. This body runs before the store and the base are destroyed, so both are
    // still whole.
    ~App()
    {
        store.stop();
        line.releaseConnections();
    }

    // Counts requests that reached the service, those answered by a fault included.
    [[nodiscard]] int requests() const { return line.server.count("/panel/eventos.php"); }
    // Lets a fetch that started come back.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!store.loading(), 10'000); }

    EventsStore store;
    int notices = 0;
};

} // namespace

class TestEvents : public QObject {
    Q_OBJECT
private slots:
    void reader_data();
    void reader();
    void leagues();
    void theFakeLineHasEveryState();
    void refreshesEveryMinuteAndOnNewChannels();
    void aFailureKeepsThePreviousMatches_data();
    void aFailureKeepsThePreviousMatches();
    void noEventChannelsNoRequest();
    void aMatchPlaysItsChannel();
    void hours_data();
    void hours();
    void theScreenFilters();
};

void TestEvents::reader_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("read"); // "home-away|state|score" per match
    // Scores may mix numbers and text: [1,"2"] is read as the texts 1 and 2, written 1:2 here.
    QTest::newRow("the usual") << "{\"events\":[{\"home\":{\"name\":\"A\"},\"away\":{\"name\":\"B\"},\"state\":\"in\","
                                  "\"score\":[1,\"2\"]}]}"
                               << QStringList{"A-B|in|1:2"};
    QTest::newRow("an object without events") << "{\"eventos\":[]}" << QStringList();
    QTest::newRow("events not a list") << "{\"events\":{\"a\":1}}" << QStringList();
    QTest::newRow("a list, not an object") << "[{\"home\":{\"name\":\"A\"}}]" << QStringList();
    // Four of the five elements are dropped. The object left has no away team and no state, which
    // read as an empty name and pre.
    QTest::newRow("elements that are no objects are skipped")
        << "{\"events\":[1,\"x\",null,[],{\"home\":{\"name\":\"A\"}}]}" << QStringList{"A-|pre|"};
    // A bad score costs the score and not the match: all three elements are kept, with nothing
    // after the last bar.
    QTest::newRow("a score that is not a pair") << "{\"events\":[{\"score\":[1,2,3]},{\"score\":\"1-0\"},{\"score\":[1]}]}"
                                                << QStringList{"-|pre|", "-|pre|", "-|pre|"};
    QTest::newRow("teams that are not objects") << "{\"events\":[{\"home\":\"A\",\"away\":7,\"state\":\"\"}]}"
                                                << QStringList{"-|pre|"};
    QTest::newRow("a state of its own stays as read") << "{\"events\":[{\"state\":\"postponed\"}]}"
                                                      << QStringList{"-|postponed|"};
}

void TestEvents::reader()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, read);
    QStringList got;
    for (const EventItem& e : eventsFrom(parseJson(answer.toUtf8()))) {
        QString score;
        if (e.score)
            score = e.score->first + u':' + e.score->second;
        got << QStringLiteral("%1-%2|%3|%4").arg(e.homeName, e.awayName, e.state, score);
        // Live implies the state in; the other direction is not compared.
        QVERIFY(!e.isLive() || e.state == QLatin1String("in"));
    }
    QCOMPARE(got, read);
}

void TestEvents::leagues()
{
    EventItem e;
    QCOMPARE(EventsApi::leagueOf(e), QStringLiteral("Otros"));
    e.league = QStringLiteral("   ");
    QCOMPARE(EventsApi::leagueOf(e), QStringLiteral("Otros"));
    e.league = QStringLiteral(" LaLiga ");
    QCOMPARE(EventsApi::leagueOf(e), QStringLiteral("LaLiga"));
}

void TestEvents::theFakeLineHasEveryState()
{
    App app;
    app.store.start();
    app.settle();
    const QList<EventItem>& events = app.store.events();
    QVERIFY(events.size() >= 4);
    QStringList states;
    for (const EventItem& e : events) {
        states << e.state;
        QVERIFY(!e.channel.isEmpty());
        QCOMPARE(e.time.size(), 5);
        // In the demo's answers a score comes exactly with matches that have begun; a server may
        // send one earlier, as the answer in theScreenFilters() does.
        QCOMPARE(e.score.has_value(), e.state != QLatin1String("pre"));
    }
    QVERIFY(states.contains(QStringLiteral("in")));
    QVERIFY(states.contains(QStringLiteral("post")));
    QVERIFY(states.contains(QStringLiteral("pre")));
    // The request: the event channels' names in the catalogue's order, as JSON.
    const fakeline::Request request = app.line.server.requests().back();
    QCOMPARE(QString::fromStdString(request.header("Content-Type")), QStringLiteral("application/json; charset=utf-8"));
    const Json body = parseJson(QByteArray::fromStdString(request.body));
    QCOMPARE(int(body["names"].size()), int(app.catalog.eventChannels().size()));
    QCOMPARE(QString::fromStdString(body["names"][0].get<std::string>()),
             app.catalog.eventChannels().first().name().toString());
}

void TestEvents::refreshesEveryMinuteAndOnNewChannels()
{
    App app;
    app.store.start();
    app.settle();
    QCOMPARE(app.requests(), 1);
    // The same channels again: nothing to ask.
    emit app.catalog.contentChanged();
    // One millisecond short of the interval and then the last one: the second request must come
    // with the tick itself and not before.
    app.clock.advance(EventsStore::refreshMs - 1);
    app.settle();
    QCOMPARE(app.requests(), 1);
    app.clock.advance(1);
    app.settle();
    QCOMPARE(app.requests(), 2);
    // A tick while a fetch runs is dropped.
    fakeline::Fault slow = eventsAnswer();
    // The delay keeps the first load() under way when the second comes, so the count goes from two
    // to three and not to four.
    slow.delayMs = 400;
    // An empty list is a good answer: it replaces the matches with none and leaves no error.
    slow.body = "{\"events\":[]}";
    app.line.server.setFault(slow);
    app.store.load();
    app.store.load();
    app.settle();
    QCOMPARE(app.requests(), 3);
    QVERIFY(app.store.events().isEmpty());
    QVERIFY(!app.store.error());

    // Stopped: no matches, no more ticks.
    app.store.stop();
    app.clock.advance(3 * EventsStore::refreshMs);
    QCOMPARE(app.requests(), 3);
}

void TestEvents::aFailureKeepsThePreviousMatches_data()
{
    // A status of 0 leaves the answer's status alone, so that row fails on its body.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("logged");
    QTest::newRow("status 500") << 500 << "" << "eventos: el panel respondió 500";
    QTest::newRow("not JSON") << 0 << "<html>no</html>" << "eventos: la respuesta no es JSON";
}

void TestEvents::aFailureKeepsThePreviousMatches()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, logged);
    App app;
    app.store.start();
    app.settle();
    // A copy, because a reference would follow the store's own list and the later comparison would
    // hold whatever happened to it.
    const QList<EventItem> before = app.store.events();
    QVERIFY(!before.isEmpty());
    fakeline::Fault broken = eventsAnswer();
    broken.status = status;
    broken.body = body.toStdString();
    app.line.server.setFault(broken);
    const int notices = app.notices;
    // One line, its prefix once.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(logged));
    // The message has to be announced before the load that logs it, and Qt Test fails the row if
    // it never comes.
    app.store.load();
    app.settle();
    QCOMPARE(app.store.error(), std::optional<QString>(EventsStore::errorText));
    QCOMPARE(app.store.events(), before);
    QVERIFY(app.notices > notices);
    // The next good answer clears the error.
    app.line.server.clearFaults();
    app.clock.advance(EventsStore::refreshMs);
    app.settle();
    QVERIFY(!app.store.error());
}

void TestEvents::noEventChannelsNoRequest()
{
    App app;
    app.store.start();
    app.settle();
    QVERIFY(!app.store.events().isEmpty());
    // Rules that let no event category through: the matches go, nothing is asked.
    KidRules rules;
    rules.live = {QStringLiteral("infantil")};
    rules.vod = {QStringLiteral("infantil")};
    rules.series = {QStringLiteral("infantil")};
    app.catalog.setKidRules(rules);
    QVERIFY(app.catalog.eventChannels().isEmpty());
    // The matches go within setKidRules() itself, with no fetch to wait for.
    QVERIFY(app.store.events().isEmpty());
    app.clock.advance(EventsStore::refreshMs);
    QCOMPARE(app.requests(), 1);
}

void TestEvents::aMatchPlaysItsChannel()
{
    App app;
    const Items<LiveChannel> channels = app.catalog.eventChannels();
    QVERIFY(channels.size() >= 2);
    EventItem e;
    e.channel = channels[1].name().toString();
    QCOMPARE(eventChannelIndex(app.services, e), 1);
    // Names are matched exactly: other capitals and a trailing space are enough to find no
    // channel, told by -1.
    e.channel = e.channel.toUpper() + u' ';
    QCOMPARE(eventChannelIndex(app.services, e), -1);
}

void TestEvents::hours_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("shown");
    QTest::newRow("evening") << "20:30" << "8:30 p.\u00a0m.";
    QTest::newRow("after midnight") << "00:15" << "12:15 a.\u00a0m.";
    QTest::newRow("noon") << "12:00" << "12:00 p.\u00a0m.";
    QTest::newRow("last minute") << "23:59" << "11:59 p.\u00a0m.";
    QTest::newRow("no colon") << "9" << "9";
    QTest::newRow("three parts") << "10:30:00" << "10:30:00";
    QTest::newRow("not a number") << "ab:cd" << "ab:cd";
}

void TestEvents::hours()
{
    QFETCH(QString, time);
    QFETCH(QString, shown);
    QCOMPARE(eventHour(time), shown);
}

// League chips, the search over teams and leagues, the finished toggle, and
// what a card shows between the teams.
void TestEvents::theScreenFilters()
{
    App app;
    fakeline::Fault answer = eventsAnswer();
    // Four matches: one live at 1-0, one finished at 2-2, one with a blank league and no state, so
    // coming and under Otros, and one finished without a score, whose card reads vs.
    answer.body = "{\"events\":["
                  "{\"league\":\"LaLiga\",\"home\":{\"name\":\"Real Madrid\"},\"away\":{\"name\":\"Sevilla\"},"
                  "\"state\":\"in\",\"score\":[1,0],\"detail\":\"40'\"},"
                  "{\"league\":\"LaLiga\",\"home\":{\"name\":\"Betis\"},\"away\":{\"name\":\"Getafe\"},"
                  "\"state\":\"post\",\"score\":[2,2]},"
                  "{\"league\":\"  \",\"home\":{\"name\":\"Árabe Unido\"},\"away\":{\"name\":\"Plaza\"},"
                  "\"time\":\"20:30\",\"score\":[0,0]},"
                  "{\"league\":\"Copa\",\"home\":{\"name\":\"A\"},\"away\":{\"name\":\"B\"},\"state\":\"post\"}]}";
    app.line.server.setFault(answer);
    // The screen reaches the store through the services, so this is set before the screen is made.
    app.services.events = &app.store;
    app.store.start();
    app.settle();
    auto* screen = new EventsScreen(app.services);
    Navigator window(screen);
    window.resize(1280, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto centres = [&] {
        QStringList out;
        for (const EventCard* card : screen->cards())
            out << card->centreText();
        return out;
    };
    // The leagues are sorted and taken from all the matches: Copa has its chip although its one
    // match is finished and hidden at first.
    QCOMPARE(screen->leagues(), QStringList({"Copa", "LaLiga", "Otros"}));
    QCOMPARE(screen->groupTitles(), QStringList({"En vivo ahora", "Próximos"}));
    // Live with its score; coming with its hour even though a score came.
    QCOMPARE(centres(), QStringList({"1 - 0", "8:30 p.\u00a0m."}));

    QTest::mouseClick(screen->finishedToggle(), Qt::LeftButton);
    QCOMPARE(screen->finishedToggle()->label(), QStringLiteral("Ocultar finalizados"));
    QCOMPARE(screen->groupTitles(), QStringList({"En vivo ahora", "Próximos", "Finalizados"}));
    QCOMPARE(centres(), QStringList({"1 - 0", "8:30 p.\u00a0m.", "2 - 2", "vs"}));

    // The chips: "Todas las ligas" first, then each league.
    QTRY_VERIFY(screen->leagueRow()->builtCount() == 4);
    // Chips follow the sorted leagues after the first one: 0 is all, 1 Copa, 2 LaLiga, 3 Otros.
    QTest::mouseClick(screen->leagueRow()->item(3), Qt::LeftButton);
    QCOMPARE(screen->leagueFilter(), QStringLiteral("Otros"));
    QCOMPARE(centres(), QStringList({"8:30 p.\u00a0m."}));
    QTest::mouseClick(screen->leagueRow()->item(0), Qt::LeftButton);
    QVERIFY(screen->leagueFilter().isEmpty());

    // The search folds case and accents, and reads teams and the league as sent.
    screen->searchField()->setText(QStringLiteral("ARABE"));
    QCOMPARE(centres(), QStringList({"8:30 p.\u00a0m."}));
    screen->searchField()->setText(QStringLiteral("laliga"));
    QCOMPARE(centres(), QStringList({"1 - 0", "2 - 2"}));
    // Otros is the name the app gives to a blank league. The match was sent with blanks, so
    // searching for that word finds nothing.
    screen->searchField()->setText(QStringLiteral("otros"));
    QCOMPARE(screen->emptyText(), EventsScreen::noMatchText);

    // Finished hidden again: a league with only finished matches keeps its chip and shows none.
    screen->searchField()->setText(QString());
    screen->setHideFinished(true);
    screen->setLeague(QStringLiteral("Copa"));
    QCOMPARE(screen->emptyText(), EventsScreen::noMatchText);
    QCOMPARE(screen->leagues().size(), 3);
}

QTEST_MAIN(TestEvents)
#include "tst_events.moc"
