/*
 * Checks how a channel's guide table is read from the line's JSON, requested for the rows in view
 * and kept for later lookups. The parsing cases feed fixed answers straight to the reader, while
 * the other tests talk to a fake line through a real client. Most of those wrap the client in a
 * counting coroutine, so a shared tally shows when requests start, overlap and end. Pacing,
 * retries and expiry follow a manual clock that the tests advance, but answers arrive in real
 * time, so a test lets running requests settle before it moves the clock or compares counts.
 */
#include "core/guide_listings.h"
#include "core/xtream.h"
#include "test_support.h"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace {

// Real milliseconds, not manual clock time: a ceiling for waits that return as soon as their
// condition holds.
constexpr int kWaitMs = 15'000;

Xtream demoLine(LineFixture& line)
{
    const auto demo = fakeline::Server::demoAccount();
    return Xtream(line.http, line.base(), QString::fromStdString(demo.username), QString::fromStdString(demo.password));
}

// Enough channels for a screenful of rows.
fakeline::Options thirtyChannels()
{
    fakeline::Options options;
    options.custom = {2, 30, 1, 1, 1, 1};
    return options;
}

// Takes ids in catalogue order and returns fewer than asked if the catalogue is shorter, so
// callers that index the result need a catalogue large enough.
QList<int> streamIds(const LineFixture& line, int count)
{
    QList<int> ids;
    for (const fakeline::Channel& c : line.server.catalogue().channels)
        if (ids.size() < count)
            ids << c.streamId;
    return ids;
}

// The stream ids the line was asked for tables of, in order.
QList<int> tablesAsked(const LineFixture& line)
{
    // Requests answered with a fault are counted too, which is how a retry shows up as the same id
    // twice.
    QList<int> ids;
    for (const fakeline::Request& r : line.server.requests())
        if (r.path == "/player_api.php" && r.param("action") == "get_simple_data_table")
            ids << std::stoi(r.param("stream_id"));
    return ids;
}

// Requests run side by side reach the line in either order.
QList<int> sorted(QList<int> ids)
{
    // The list is taken by value, so the caller's order survives the sort.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// What the listings' requests did: how many started and ended, and the
// most that ran at once.
struct Tally {
    // Between steps, started equals running plus finished. Requests hold a plain pointer to the
    // tally, so it has to outlive them.
    int started = 0;
    int finished = 0;
    int running = 0;
    int mostAtOnce = 0;
};

// Does the closing count in a destructor, so a request is counted as ended whether its coroutine
// returns, is left by an exception or is destroyed while suspended. Without that, a failed request
// would leave running above zero and settle would time out.
struct Finish {
    Tally* tally;
    ~Finish()
    {
        --tally->running;
        ++tally->finished;
    }
};

// The client is taken by value so that the copy lives in the coroutine frame across the
// suspension; a reference could dangle by then. A QCoro task runs at once up to its first
// suspension, so started has already risen when the call returns, and tests can compare it right
// after a wish.
QCoro::Task<QList<EpgListing>> counted(Xtream line, int streamId, Tally* tally)
{
    ++tally->started;
    // Running is raised before the comparison, so the new request counts towards the peak: with
    // one already running, a second gives max(1, 2) = 2.
    tally->mostAtOnce = std::max(tally->mostAtOnce, ++tally->running);
    const Finish finish{tally};
    co_return co_await line.simpleDataTable(streamId);
}

// The returned function owns a copy of the client but only points at the tally.
GuideListings::Fetch countedFetch(const Xtream& line, Tally* tally)
{
    return [line, tally](int streamId) { return counted(line, streamId, tally); };
}

// Lets every running request end; with a manual clock nothing new starts
// until the clock moves, so what follows sees a settled state.
bool settle(const Tally& tally)
{
    // Also true at once when nothing has been started, so call it after the wish or clock step
    // that starts the requests. Waiting runs the event loop, which lets the answers in.
    return QTest::qWaitFor([&tally] { return tally.running == 0; }, kWaitMs);
}

QByteArray base64(const char* text)
{
    return QByteArray(text).toBase64();
}

// The three texts go through a single arg call, so a percent sign in a title is not taken for a
// placeholder. An empty description still leaves the space after the bar, hence the two spaces
// before "(archivo)" in some expected texts.
QString describe(const EpgListing& l)
{
    return QStringLiteral("%1-%2 %3 | %4%5")
        .arg(l.startMs)
        .arg(l.stopMs)
        .arg(l.title, l.description, l.hasArchive ? QStringLiteral(" (archivo)") : QString());
}

} // namespace

class TestGuideListings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two by the _data suffix and runs tableRead once for each row added here.
    void tableRead_data();
    void tableRead();
    void channelFromTheLine();
    void requestsKeepToTheirLimits();
    void aNewWishDropsRowsNotYetAsked();
    void aFailureWaitsBeforeItIsAskedAgain();
    void theLeastRecentlyWantedAreForgotten();
    void destroyedWithARequestInFlight();
};

void TestGuideListings::tableRead_data()
{
    // Column names and types have to match the QFETCH lines in tableRead.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("expected");

    const QByteArray noticias = base64("Noticias");
    const QByteArray resumen = base64("Al día");
    // Timestamps are served in seconds and kept in milliseconds: "1767225600" becomes
    // 1767225600000.
    QTest::newRow("base64 texts, timestamps as text")
        << QByteArray(R"({"epg_listings":[{"title":")" + noticias + R"(","description":")" + resumen +
                      R"(","start":"2026-01-01 00:00:00","end":"2026-01-01 01:00:00",)"
                      R"("start_timestamp":"1767225600","stop_timestamp":"1767229200","has_archive":1}]})")
        << QStringList{QStringLiteral("1767225600000-1767229200000 Noticias | Al día (archivo)")};
    QTest::newRow("timestamps as numbers")
        << QByteArray(R"({"epg_listings":[{"title":")" + noticias +
                      R"(","start_timestamp":1767225600,"stop_timestamp":1767227400,"has_archive":0}]})")
        << QStringList{QStringLiteral("1767225600000-1767227400000 Noticias | ")};
    // The flag counts as set for "1" and true, and as unset when it is missing or "0".
    QTest::newRow("archive as text, boolean, missing, zero text")
        << QByteArray(R"({"epg_listings":[)"
                      R"({"title":"QQ==","start_timestamp":100,"stop_timestamp":200,"has_archive":"1"},)"
                      R"({"title":"Qg==","start_timestamp":200,"stop_timestamp":300,"has_archive":true},)"
                      R"({"title":"Qw==","start_timestamp":300,"stop_timestamp":400},)"
                      R"({"title":"RA==","start_timestamp":400,"stop_timestamp":500,"has_archive":"0"}]})")
        << QStringList{QStringLiteral("100000-200000 A |  (archivo)"), QStringLiteral("200000-300000 B |  (archivo)"),
                       QStringLiteral("300000-400000 C | "), QStringLiteral("400000-500000 D | ")};
    // Only the last entry is whole: the others lack a stop, carry an unreadable
    // start, are no object, or a start past what a date holds.
    QTest::newRow("malformed entries skipped")
        << QByteArray(R"({"epg_listings":[)"
                      R"({"title":"QQ==","start_timestamp":"100"},)"
                      R"({"title":"QQ==","start_timestamp":"mañana","stop_timestamp":"200"},)"
                      R"(7,"texto",null,)"
                      R"({"title":"QQ==","start_timestamp":9000000000000000000,"stop_timestamp":9000000000000000001},)"
                      R"({"title":"Qg==","start_timestamp":"300","stop_timestamp":"400","has_archive":1}]})")
        << QStringList{QStringLiteral("300000-400000 B |  (archivo)")};
    QTest::newRow("text that is not base64 kept as served")
        << QByteArray(R"({"epg_listings":[{"title":"F\u00fatbol en vivo","description":"no es base64!",)"
                      R"("start_timestamp":"100","stop_timestamp":"200"}]})")
        << QStringList{QStringLiteral("100000-200000 Fútbol en vivo | no es base64!")};
    // The entry starting at 300 stays ahead of the one starting at 100: reading does not sort.
    QTest::newRow("served order kept")
        << QByteArray(R"({"epg_listings":[{"title":"Qg==","start_timestamp":300,"stop_timestamp":400},)"
                      R"({"title":"QQ==","start_timestamp":100,"stop_timestamp":200}]})")
        << QStringList{QStringLiteral("300000-400000 B | "), QStringLiteral("100000-200000 A | ")};
    // An object where the list belongs, and in the next row an array as the whole answer, both
    // read as no listings.
    QTest::newRow("listings not a list") << QByteArray(R"({"epg_listings":{"0":{}}})") << QStringList{};
    QTest::newRow("no object") << QByteArray(R"([])") << QStringList{};
}

void TestGuideListings::tableRead()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, expected);
    const Json value = parseJson(answer);
    // A typo in a row's JSON must fail here, or it could pass for the empty result that some rows
    // expect.
    QVERIFY(!value.is_discarded());
    QStringList read;
    for (const EpgListing& l : EpgListing::listFrom(value))
        read << describe(l);
    QCOMPARE(read, expected);
}

// The table as the line serves it, and as the grid then reads it.
void TestGuideListings::channelFromTheLine()
{
    LineFixture line;
    const Xtream x = demoLine(line);
    const auto& channels = line.server.catalogue().channels;
    // The channel needs both a guide and an archive, or the check that something is archived could
    // not hold.
    const auto archive = std::find_if(channels.begin(), channels.end(),
                                      [](const fakeline::Channel& c) { return c.hasEpg && c.archiveDays > 0; });
    QVERIFY(archive != channels.end());
    const int id = archive->streamId;

    const auto table = runTask(x.simpleDataTable(id));
    QVERIFY2(table.ok(), qPrintable(table.error));
    const QList<EpgListing>& listings = *table.value;
    QVERIFY(listings.size() > 10);
    // Wall clock time, read after the table has arrived; the lookup window further down is built
    // around it too, not around the manual clock.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool anyArchived = false;
    for (const EpgListing& l : listings) {
        QVERIFY2(l.startMs < l.stopMs && !l.title.isEmpty(), qPrintable(describe(l)));
        // Only what has aired is kept (a minute's grace for the request's own time).
        QVERIFY2(!l.hasArchive || l.stopMs <= now + 60'000, qPrintable(describe(l)));
        anyArchived = anyArchived || l.hasArchive;
    }
    // Guards the loop above, which would also pass if no listing were flagged at all.
    QVERIFY(anyArchived);

    // The short guide decodes the same programmes to the same texts.
    const auto shortGuide = runTask(x.shortEpg(id, 3));
    QVERIFY2(shortGuide.ok(), qPrintable(shortGuide.error));
    QVERIFY(!shortGuide.value->isEmpty());
    for (const EpgEntry& e : *shortGuide.value) {
        const auto same = std::find_if(listings.begin(), listings.end(),
                                       [&e](const EpgListing& l) { return l.startMs == e.start.toMSecsSinceEpoch(); });
        QVERIFY(same != listings.end());
        QCOMPARE(same->title, e.title);
        QCOMPARE(same->description, e.description);
    }

    ManualClock clock;
    GuideListings guide(clock, GuideListings::fromLine(x));
    // The spy is attached before the wish so that it cannot miss the signal.
    QSignalSpy arrived(&guide, &GuideListings::arrived);
    QVERIFY(!guide.known(id));
    guide.want({id});
    QVERIFY(arrived.wait(kWaitMs));
    QCOMPARE(arrived.takeFirst().at(0).toInt(), id);
    QVERIFY(guide.known(id));
    // Three hours each side of now, a window of six hours.
    const qint64 from = now - 3 * 3600'000;
    const qint64 to = now + 3 * 3600'000;
    const QList<Guide::Programme> shown = guide.programmes(id, from, to);
    QVERIFY(shown.size() > 2);
    // A lookup returns programmes that overlap the window, not just those inside it: one already
    // running at its start comes first, and the last one reaches its end or runs past it.
    QVERIFY(shown.front().startMs <= from && shown.front().stopMs > from);
    QVERIFY(shown.back().startMs < to && shown.back().stopMs >= to);
    for (qsizetype i = 1; i < shown.size(); ++i)
        QCOMPARE(shown[i].startMs, shown[i - 1].stopMs);
    for (const Guide::Programme& p : shown) {
        const auto served = std::find_if(listings.begin(), listings.end(),
                                         [&p](const EpgListing& l) { return l.startMs == p.startMs; });
        QVERIFY(served != listings.end());
        QCOMPARE(p.title.toString(), served->title);
        QCOMPARE(guide.archived(id, p.startMs), served->hasArchive);
    }
    // The archive flag is found by exact start time, so one millisecond off finds nothing.
    QVERIFY(!guide.archived(id, shown.front().startMs + 1));
    // A reversed window, and on the next line an id that was never wanted, give an empty list.
    QVERIFY(guide.programmes(id, to, from).isEmpty());
    QVERIFY(guide.programmes(id + 100'000, from, to).isEmpty());
    line.releaseConnections();
}

void TestGuideListings::requestsKeepToTheirLimits()
{
    LineFixture line(thirtyChannels());
    ManualClock clock;
    Tally tally;
    GuideListings guide(clock, countedFetch(demoLine(line), &tally), {.perSecond = 3, .inFlight = 2});
    QSignalSpy arrived(&guide, &GuideListings::arrived);
    const QList<int> rows = streamIds(line, 20);
    QCOMPARE(rows.size(), 20);

    guide.want(rows);
    QCOMPARE(tally.started, 2); // two at once; the third once one has answered
    // Each round is one second of manual time, and asked holds the count from before it. Twenty
    // rows go out as six rounds of three and one of two, well within the limit of ten rounds.
    for (int asked = 0, second = 0; asked < rows.size(); ++second) {
        QVERIFY(second < 10);
        QVERIFY(settle(tally));
        const int share = std::min(3, int(rows.size()) - asked);
        QCOMPARE(tally.started - asked, share);
        // One millisecond short of the next second, the allowance is still spent.
        clock.advance(999);
        QCoreApplication::processEvents();
        QCOMPARE(tally.started - asked, share);
        // Read before the last millisecond passes, because that step starts the next requests at
        // once and they belong to the next round.
        asked = tally.started;
        clock.advance(1);
    }
    QVERIFY(settle(tally));
    // Exactly two: the limit was reached as well as respected.
    QCOMPARE(tally.mostAtOnce, 2);
    QCOMPARE(arrived.size(), rows.size());
    for (const int id : rows)
        QVERIFY(guide.known(id));
    QCOMPARE(sorted(tablesAsked(line)), sorted(rows)); // each once
    line.releaseConnections();
}

void TestGuideListings::aNewWishDropsRowsNotYetAsked()
{
    LineFixture line(thirtyChannels());
    ManualClock clock;
    Tally tally;
    GuideListings guide(clock, countedFetch(demoLine(line), &tally), {.perSecond = 3, .inFlight = 2});
    const QList<int> ids = streamIds(line, 16);
    const QList<int> first = ids.mid(0, 10);
    const QList<int> second = ids.mid(10, 6);

    guide.want(first); // the first two are on their way
    // Replaces the first wish while two of its requests run; the third request of this second
    // already goes to the new list.
    guide.want(second);
    // Eight is the two already sent plus the six new ones. They start as three, three and two, so
    // five rounds leave room to spare.
    for (int i = 0; i < 5 && tally.started < 8; ++i) {
        QVERIFY(settle(tally));
        clock.advance(1000);
    }
    // The loop ends as soon as the eighth request has started, so the last ones may still be
    // running.
    QVERIFY(settle(tally));
    QCOMPARE(sorted(tablesAsked(line)), sorted(first.mid(0, 2) + second));
    // Answers to rows scrolled away are kept all the same.
    QVERIFY(guide.known(first[0]) && guide.known(first[1]));
    QVERIFY(!guide.known(first[2]));
    line.releaseConnections();
}

void TestGuideListings::aFailureWaitsBeforeItIsAskedAgain()
{
    LineFixture line;
    fakeline::Fault broken;
    broken.path = "/player_api.php";
    broken.action = "get_simple_data_table";
    broken.status = 500;
    line.server.setFault(broken);
    ManualClock clock;
    Tally tally;
    GuideListings guide(clock, countedFetch(demoLine(line), &tally), {.retryAfterMs = 60'000});
    QSignalSpy arrived(&guide, &GuideListings::arrived);
    const QList<int> ids = streamIds(line, 2);

    guide.want(ids);
    QVERIFY(settle(tally));
    QCOMPARE(tally.started, 2);
    // A failed request is not stored as an empty table; the channel stays unknown and no arrival
    // is signalled.
    QVERIFY(!guide.known(ids[0]) && !guide.known(ids[1]));
    QCOMPARE(arrived.size(), 0);

    line.server.clearFaults();
    clock.advance(30'000);
    // Renewing the wish halfway must neither shorten nor restart the wait: 30,000 + 29,999 is one
    // short of 60,000, and the retry comes at 60,000 rather than 90,000.
    guide.want(ids); // the grid scrolled, the same rows in view
    clock.advance(29'999);
    QCoreApplication::processEvents();
    QCOMPARE(tally.started, 2);

    // Still in view when the wait is over: asked again without another wish.
    clock.advance(1);
    QCOMPARE(tally.started, 4);
    QVERIFY(settle(tally));
    QVERIFY(guide.known(ids[0]) && guide.known(ids[1]));
    QCOMPARE(arrived.size(), 2);
    QCOMPARE(sorted(tablesAsked(line)), sorted(ids + ids));
    line.releaseConnections();
}

void TestGuideListings::theLeastRecentlyWantedAreForgotten()
{
    LineFixture line;
    ManualClock clock;
    Tally tally;
    GuideListings guide(clock, countedFetch(demoLine(line), &tally), {.keepChannels = 2});
    const QList<int> ids = streamIds(line, 3);
    // Moves the clock a second before each wish, so that the wishes differ in age, then waits for
    // the answers.
    const auto show = [&](const QList<int>& rows) {
        clock.advance(1000);
        guide.want(rows);
        return settle(tally);
    };

    QVERIFY(show({ids[0]}));
    QVERIFY(show({ids[1]}));
    QVERIFY(show({ids[0]})); // seen again: now the second one is the oldest
    // A third table exceeds the limit of two, so the one wanted longest ago, the second, is
    // dropped.
    QVERIFY(show({ids[2]}));
    QVERIFY(guide.known(ids[0]));
    QVERIFY(!guide.known(ids[1]));
    QVERIFY(guide.known(ids[2]));

    // The rows in view are all kept, even past the limit.
    QVERIFY(show(ids));
    QVERIFY(guide.known(ids[0]) && guide.known(ids[1]) && guide.known(ids[2]));
    // Left unsorted because the order matters here: the repeated wish for the first id asked
    // nothing, and the last wish asked only for the forgotten one.
    QCOMPARE(tablesAsked(line), (QList<int>{ids[0], ids[1], ids[2], ids[1]}));
    line.releaseConnections();
}

void TestGuideListings::destroyedWithARequestInFlight()
{
    LineFixture line;
    fakeline::Fault slow;
    slow.path = "/player_api.php";
    slow.action = "get_simple_data_table";
    // Holds the answer back long enough for the listings to be destroyed first.
    slow.delayMs = 300;
    slow.body = R"({"epg_listings":[{"title":"QQ==","start_timestamp":"100","stop_timestamp":"200"}]})";
    line.server.setFault(slow);
    ManualClock clock;
    Tally tally;
    auto guide = std::make_unique<GuideListings>(clock, countedFetch(demoLine(line), &tally));
    const QList<int> ids = streamIds(line, 1);
    guide->want(ids);
    QCOMPARE(tally.started, 1);
    // The tally shows only that the coroutine began; this waits until the line has received the
    // request, so it is truly in flight.
    QVERIFY(QTest::qWaitFor([&line] { return line.server.count("/player_api.php", "get_simple_data_table") == 1; },
                            kWaitMs));
    guide.reset();

    // The answer comes to no one, and nothing is asked after it.
    QVERIFY(settle(tally));
    QCoreApplication::processEvents();
    // Two minutes of manual time would fire a timer left behind by the destroyed object, and the
    // last check confirms that none is pending.
    clock.advance(120'000);
    QCOMPARE(tally.started, 1);
    QCOMPARE(clock.pendingTimers(), 0);
    line.releaseConnections();
}

// No widgets are used here, so a core application is enough; it still supplies the event loop the
// requests need.
QTEST_GUILESS_MAIN(TestGuideListings)
#include "tst_guide_listings.moc"
