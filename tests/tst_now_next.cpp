/*
 * Checks how NowNext finds the programme on air for the rows in view, out of a loaded guide or out
 * of short guides asked of a fake server. Each test gives it a fetch that records starts and
 * running requests in a Tally, and a lookup built from the server's catalogue. Pace, retries and
 * programme ends follow a ManualClock that moves when the test advances it, while answers arrive
 * through the event loop. Hence the order of steps: state what is wanted, settle what runs,
 * advance the clock, then compare the Tally with the server's own request log.
 */
#include "core/guide.h"
#include "core/now_next.h"
#include "core/xtream.h"
#include "test_support.h"

#include <QSignalSpy>

#include <algorithm>

namespace {

constexpr int kWaitMs = 15'000;

Xtream demoLine(LineFixture& line)
{
    const auto demo = fakeline::Server::demoAccount();
    return Xtream(line.http, line.base(), QString::fromStdString(demo.username), QString::fromStdString(demo.password));
}

fakeline::Options thirtyChannels()
{
    fakeline::Options options;
    options.custom = {2, 30, 1, 1, 1, 1};
    return options;
}

// The line's channels with a guide (the short guide answers them with programmes).
QList<const fakeline::Channel*> guided(const LineFixture& line, int count)
{
    // Holds pointers into the server's catalogue, so the result must not outlive the line. With
    // fewer guided channels than count, the list is simply shorter.
    QList<const fakeline::Channel*> out;
    for (const fakeline::Channel& c : line.server.catalogue().channels)
        if (c.hasEpg && out.size() < count)
            out << &c;
    return out;
}

QList<int> idsOf(const QList<const fakeline::Channel*>& channels)
{
    QList<int> ids;
    for (const fakeline::Channel* c : channels)
        ids << c->streamId;
    return ids;
}

// The catalogue's channels as the app reads them, by stream id.
NowNext::Lookup lookupOf(const LineFixture& line)
{
    QByteArray list = "[";
    for (const fakeline::Channel& c : line.server.catalogue().channels) {
        // A size above 1 means an entry already follows the bracket, so the comma goes before
        // every entry but the first.
        if (list.size() > 1)
            list += ',';
        // The two strings go in with one arg() call, which replaces both places in a single pass:
        // a channel name containing "%3" is not filled in by the id after it.
        list += QStringLiteral(R"({"stream_id":%1,"name":"%2","epg_channel_id":"%3"})")
                    .arg(c.streamId)
                    .arg(QString::fromStdString(c.name), QString::fromStdString(c.epgChannelId))
                    .toUtf8();
    }
    list += ']';
    // Shared, because the returned lambda outlives this function and may be copied; all copies
    // read the same hash.
    auto channels = std::make_shared<QHash<int, LiveChannel>>();
    for (const LiveChannel& c : LiveChannel::listFrom(list))
        channels->insert(c.streamId(), c);
    return [channels](int streamId) -> std::optional<LiveChannel> {
        const auto found = channels->constFind(streamId);
        return found == channels->cend() ? std::nullopt : std::optional(*found);
    };
}

// The stream ids the line was asked short guides of, in order.
QList<int> shortGuidesAsked(const LineFixture& line)
{
    // Covers every short guide request the server saw, also those a test makes directly without
    // the Tally.
    QList<int> ids;
    for (const fakeline::Request& r : line.server.requests())
        if (r.path == "/player_api.php" && r.param("action") == "get_short_epg")
            ids << std::stoi(r.param("stream_id"));
    return ids;
}

// Takes a copy, so the caller's list keeps its order. Used where requests run side by side and
// their order of arrival does not matter.
QList<int> sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Each request's start on the test clock, and how many still run.
struct Tally {
    QList<qint64> startedAt;
    int running = 0;
};

// Lowers the count when the coroutine's locals are destroyed, so a request that ends by an
// exception is counted as ended too.
struct Finish {
    Tally* tally;
    ~Finish() { --tally->running; }
};

// The line is taken by value and lives in the coroutine's frame across the suspension. Clock and
// tally are bare pointers and must outlive every running request.
QCoro::Task<QList<EpgEntry>> counted(Xtream line, int streamId, const Clock* clock, Tally* tally)
{
    // A QCoro task runs at once up to its first suspension, so the start is recorded during the
    // call itself.
    tally->startedAt << clock->nowMs();
    ++tally->running;
    const Finish finish{tally};
    co_return co_await line.shortEpg(streamId, 4);
}

NowNext::Fetch countedFetch(const Xtream& line, const Clock& clock, Tally* tally)
{
    // A plain lambda that calls a coroutine: its captures are copied into counted()'s parameters,
    // so nothing reads the closure after the call returns.
    return [line, &clock, tally](int streamId) { return counted(line, streamId, &clock, tally); };
}

// Lets every running request end; with a manual clock nothing new starts
// until the clock moves.
bool settle(const Tally& tally)
{
    // True at once when nothing runs. A test that settles and then counts starts therefore also
    // requires that they began before settle() was called.
    return QTest::qWaitFor([&tally] { return tally.running == 0; }, kWaitMs);
}

// The short guides run on the line's real time.
qint64 realNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// The tests declare line, clock and tally before nowNext, so it is destroyed first: its fetch
// keeps a reference to the clock and a pointer to the tally.
class TestNowNext : public QObject {
    Q_OBJECT

private slots:
    void rowsInViewAtTheirPaceAndOnce();
    void rowsScrolledAwayAreNotAsked();
    void fromTheGuideWhenLoaded();
    void aProgrammeEndingMovesTheRows();
    void aFailureWaitsBeforeItIsAskedAgain();
};

void TestNowNext::rowsInViewAtTheirPaceAndOnce()
{
    LineFixture line(thirtyChannels());
    ManualClock clock(realNow());
    Tally tally;
    NowNext nowNext(clock, countedFetch(demoLine(line), clock, &tally), lookupOf(line),
                    {.perSecond = 3, .inFlight = 10});
    const QList<int> inView = idsOf(guided(line, 10));
    QCOMPARE(inView.size(), 10);
    QObject list, picker;

    nowNext.want(&list, inView);
    // At three a second the ten rows start as 3, 3, 3 and 1, which takes three moves of the clock.
    // The limit of ten rounds ends the test if starts stop coming.
    for (int second = 0; tally.startedAt.size() < inView.size(); ++second) {
        QVERIFY(second < 10);
        QVERIFY(settle(tally));
        clock.advance(1000);
    }
    // The check below compares each start with the third before it: starts at 0, 0, 0 and 1000
    // pass, a fourth at 999 would fail.
    QVERIFY(settle(tally));
    // No window of a second holds more than three starts.
    for (qsizetype i = 3; i < tally.startedAt.size(); ++i)
        QVERIFY2(tally.startedAt[i] - tally.startedAt[i - 3] >= 1000, qPrintable(QString::number(i)));
    QCOMPARE(sorted(shortGuidesAsked(line)), sorted(inView)); // the rows in view, each once
    for (const int id : inView) {
        const NowNext::Programme* on = nowNext.onNow(id);
        QVERIFY(on && !on->title.isEmpty());
        // The start belongs to the programme and the stop does not, so at the very stop time the
        // next one is on.
        QVERIFY(on->startMs <= clock.nowMs() && clock.nowMs() < on->stopMs);
    }

    // Another list showing the same channels, and the first scrolled back:
    // answered from what is held.
    nowNext.want(&picker, inView.mid(2, 5));
    // The picker still wants rows 2 to 6, but for a moment nobody wants the other five. Their
    // answers must be kept all the same.
    nowNext.want(&list, {});
    nowNext.want(&list, inView);
    // Five seconds leave ample room in the pace, so a repeated request would show up here instead
    // of waiting its turn.
    clock.advance(5000);
    QCoreApplication::processEvents();
    QCOMPARE(tally.startedAt.size(), inView.size());
    QCOMPARE(nowNext.asked(), int(inView.size()));
    line.releaseConnections();
}

void TestNowNext::rowsScrolledAwayAreNotAsked()
{
    LineFixture line(thirtyChannels());
    ManualClock clock(realNow());
    Tally tally;
    NowNext nowNext(clock, countedFetch(demoLine(line), clock, &tally), lookupOf(line),
                    {.perSecond = 2, .inFlight = 2});
    const QList<int> ids = idsOf(guided(line, 16));
    const QList<int> first = ids.mid(0, 10), second = ids.mid(10, 6);
    QObject list;

    // With two a second and two in flight, two of these ten start during the call and eight wait.
    // The next wish replaces those eight but leaves the two running.
    nowNext.want(&list, first); // the first two are on their way
    nowNext.want(&list, second);
    for (int i = 0; i < 6 && tally.startedAt.size() < 8; ++i) {
        // Settling frees both places in flight, and the second that follows frees the pace: the
        // starts go 2, 4, 6, 8.
        QVERIFY(settle(tally));
        clock.advance(1000);
    }
    QVERIFY(settle(tally));
    QCOMPARE(sorted(shortGuidesAsked(line)), sorted(first.mid(0, 2) + second));

    // A list that is destroyed withdraws its rows with it.
    {
        // The two latest starts fell on the present clock time, so the pace holds these rows back
        // until the clock moves, and by then their owner is gone.
        QObject gone;
        nowNext.want(&gone, first);
    }
    clock.advance(5000);
    QVERIFY(settle(tally));
    QCOMPARE(tally.startedAt.size(), 8);
    line.releaseConnections();
}

void TestNowNext::fromTheGuideWhenLoaded()
{
    LineFixture line(thirtyChannels());
    const qint64 now = realNow();
    ManualClock clock(now);
    Tally tally;
    NowNext nowNext(clock, countedFetch(demoLine(line), clock, &tally), lookupOf(line));
    const QList<const fakeline::Channel*> channels = guided(line, 2);
    const fakeline::Channel& inGuide = *channels[0];
    const fakeline::Channel& notInGuide = *channels[1];

    GuideBuilder builder;
    // The guide's name differs from the catalogue's, so the channel can be matched by its guide id
    // but not by name.
    builder.add(GuideChannel{QString::fromStdString(inGuide.epgChannelId), {QStringLiteral("Otro nombre")}});
    // Whole minutes, as guides give times.
    const qint64 start = now - now % 60'000 - 600'000, stop = start + 1'800'000;
    // The programme began ten minutes before the current whole minute and lasts thirty, so now
    // lies ten to eleven minutes in and at least nineteen remain.
    builder.add(GuideProgramme{QString::fromStdString(inGuide.epgChannelId), start, stop,
                               QStringLiteral("Noticias de la guía"), QString()});
    nowNext.setGuide(builder.build());
    QObject list;
    nowNext.want(&list, {inGuide.streamId, notInGuide.streamId});
    QVERIFY(settle(tally));

    // The guide's channel is never asked for; the other comes from its short guide.
    QCOMPARE(shortGuidesAsked(line), QList<int>{notInGuide.streamId});
    const NowNext::Programme* fromGuide = nowNext.onNow(inGuide.streamId);
    QVERIFY(fromGuide);
    QCOMPARE(fromGuide->title, QStringLiteral("Noticias de la guía"));
    QCOMPARE(fromGuide->startMs, start);
    QCOMPARE(fromGuide->stopMs, stop);
    // Elapsed time over length: 10.5 minutes into the 30 gives 0.35.
    QCOMPARE(fromGuide->progress(now), double(now - start) / double(stop - start));

    // Read straight from the line as a second opinion. It bypasses the Tally, yet the server logs
    // it, which is why the check further down looks at the last logged id alone.
    const auto shortGuide = runTask(demoLine(line).shortEpg(notInGuide.streamId, 4));
    QVERIFY2(shortGuide.ok(), qPrintable(shortGuide.error));
    const auto airing = std::find_if(shortGuide.value->cbegin(), shortGuide.value->cend(), [now](const EpgEntry& e) {
        return e.start.toMSecsSinceEpoch() <= now && now < e.stop.toMSecsSinceEpoch();
    });
    QVERIFY(airing != shortGuide.value->cend());
    const NowNext::Programme* fromShort = nowNext.onNow(notInGuide.streamId);
    QVERIFY(fromShort);
    QCOMPARE(fromShort->title, airing->title);
    QCOMPARE(fromShort->startMs, airing->start.toMSecsSinceEpoch());

    // Without the guide the first channel falls back on its short guide.
    nowNext.setGuide(nullptr);
    // The guide's answer goes with the guide. The row is still wanted, so its request starts
    // without a new wish or a move of the clock.
    QVERIFY(!nowNext.onNow(inGuide.streamId));
    QVERIFY(settle(tally));
    QCOMPARE(tally.startedAt.size(), 2);
    QCOMPARE(shortGuidesAsked(line).constLast(), inGuide.streamId);
    QVERIFY(nowNext.onNow(inGuide.streamId));
    QVERIFY(nowNext.onNow(inGuide.streamId)->title != QStringLiteral("Noticias de la guía"));
    line.releaseConnections();
}

void TestNowNext::aProgrammeEndingMovesTheRows()
{
    LineFixture line(thirtyChannels());
    ManualClock clock(realNow());
    Tally tally;
    NowNext nowNext(clock, countedFetch(demoLine(line), clock, &tally), lookupOf(line),
                    {.perSecond = 10, .inFlight = 10, .tickAtMostMs = 3'600'000});
    const QList<int> ids = idsOf(guided(line, 5));
    QObject list;
    nowNext.want(&list, ids);
    QVERIFY(settle(tally));
    QCOMPARE(tally.startedAt.size(), ids.size());
    QCOMPARE(clock.pendingTimers(), 1); // one timer for every row in view

    // Finds the row whose programme ends first; on a tie the earlier row stays.
    int first = 0;
    for (int i = 1; i < ids.size(); ++i)
        if (nowNext.onNow(ids[i])->stopMs < nowNext.onNow(ids[first])->stopMs)
            first = i;
    // A copy, so the old times and title can still be compared after the clock has moved on.
    const NowNext::Programme ending = *nowNext.onNow(ids[first]);
    QSignalSpy changed(&nowNext, &NowNext::changed);
    // Stops at the programme's last millisecond, where nothing may change yet. One more reaches
    // stopMs and must give a single signal, even if several rows end together.
    clock.advance(ending.stopMs - clock.nowMs() - 1);
    QCOMPARE(changed.size(), 0);
    clock.advance(1);
    QCOMPARE(changed.size(), 1);
    const NowNext::Programme* next = nowNext.onNow(ids[first]);
    QVERIFY(next);
    QCOMPARE(next->startMs, ending.stopMs);
    // Consecutive programmes may share a title, so a different stop time is enough to tell them
    // apart.
    QVERIFY(next->title != ending.title || next->stopMs != ending.stopMs);
    // What was held carried the next programme: nothing was asked again.
    QCoreApplication::processEvents();
    QCOMPARE(tally.startedAt.size(), ids.size());
    QCOMPARE(clock.pendingTimers(), 1);
    line.releaseConnections();
}

void TestNowNext::aFailureWaitsBeforeItIsAskedAgain()
{
    LineFixture line(thirtyChannels());
    // The fault is tied to the short guide action, and lookupOf() reads the catalogue directly, so
    // the channels themselves stay known.
    fakeline::Fault broken;
    broken.path = "/player_api.php";
    broken.action = "get_short_epg";
    broken.status = 500;
    line.server.setFault(broken);
    ManualClock clock(realNow());
    Tally tally;
    NowNext nowNext(clock, countedFetch(demoLine(line), clock, &tally), lookupOf(line), {.retryAfterMs = 60'000});
    const QList<int> ids = idsOf(guided(line, 2));
    QObject list;

    nowNext.want(&list, ids);
    QVERIFY(settle(tally));
    QCOMPARE(tally.startedAt.size(), 2);
    QVERIFY(!nowNext.onNow(ids[0]) && !nowNext.onNow(ids[1]));

    // The line works again before the wait is over, so what holds the requests back at 59,999 ms
    // is the wait and not the fault.
    line.server.clearFaults();
    clock.advance(59'999);
    QCoreApplication::processEvents();
    QCOMPARE(tally.startedAt.size(), 2);
    clock.advance(1); // still in view: asked again without another wish
    // Two failed starts and two new ones, counted right after advance(): the retry begins within
    // that call.
    QCOMPARE(tally.startedAt.size(), 4);
    QVERIFY(settle(tally));
    QVERIFY(nowNext.onNow(ids[0]) && nowNext.onNow(ids[1]));
    line.releaseConnections();
}

QTEST_GUILESS_MAIN(TestNowNext)
#include "tst_now_next.moc"
