// Past programmes in the player page, against the fake line's catch-up: the
// address on the server's clock, the line's form found and remembered, seeks
// that ask again, "Ver desde el inicio" on a live channel, and zapping back to
// live.
#include "app_services.h"
#include "player_app.h"

#include "core/catchup.h"
#include "core/play_items.h"
#include "frame/navigator.h"
#include "pages/player/playback.h"
#include "pages/player/player_controls.h"
#include "pages/player/player_screen.h"
#include "ui/buttons.h"

#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <limits>

namespace {

using namespace playertest;

// The fake line's clock: America/Mexico_City, six hours behind UTC all year.
constexpr int kServerOffset = -6 * 3600;

// One catch-up request as the line received it.
struct Asked {
    bool script = false;
    int streamId = 0;
    QString start; // "YYYY-MM-DD:HH-MM" on the server's clock
    int minutes = 0;
};

// Each address once, in the order first asked for: the player reads one
// stream with several range requests.
QList<Asked> catchupRequests(const fakeline::Server& server)
{
    QList<Asked> out;
    QSet<QString> seen;
    for (const fakeline::Request& r : server.requests()) {
        const QString path = QString::fromStdString(r.path);
        Asked asked;
        if (path == QLatin1String("/streaming/timeshift.php")) {
            asked =
                Asked{true, QString::fromStdString(r.param("stream")).toInt(), QString::fromStdString(r.param("start")),
                      QString::fromStdString(r.param("duration")).toInt()};
        } else if (const QStringList parts = path.split(u'/');
                   path.startsWith(QLatin1String("/timeshift/")) && parts.size() == 7) {
            // /timeshift/{user}/{password}/{minutes}/{start}/{id}.ts
            asked = Asked{false, parts[6].section(u'.', 0, 0).toInt(), parts[5], parts[4].toInt()};
        } else {
            continue;
        }
        const QString address =
            QStringLiteral("%1 %2 %3 %4").arg(asked.script).arg(asked.streamId).arg(asked.start).arg(asked.minutes);
        if (!seen.contains(address)) {
            seen.insert(address);
            out << asked;
        }
    }
    return out;
}

// The minute of a UTC moment as the server names it.
QString serverMinute(qint64 utcMs)
{
    const qint64 minute = utcMs - utcMs % 60'000;
    return QDateTime::fromMSecsSinceEpoch(minute, Qt::OffsetFromUTC, kServerOffset)
        .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
}

int liveRequests(const fakeline::Server& server, int streamId)
{
    const std::string path = "/live/" + std::string(fakeline::kDemoUser) + '/' + fakeline::kDemoPass + '/' +
                             std::to_string(streamId) + ".ts";
    return server.count(path);
}

// Guided channels as the catalogue reads them, archive days included: those
// that keep their past first, then `plain` that keep none.
QList<LiveChannel> channelsOf(const App& app, int archived, int plain)
{
    QByteArray json = "[";
    int kept = 0, none = 0;
    for (const fakeline::Channel& c : app.line.server.catalogue().channels) {
        if (!c.hasEpg || !c.trouble.empty())
            continue;
        int& count = c.archiveDays > 0 ? kept : none;
        if (count == (c.archiveDays > 0 ? archived : plain))
            continue;
        ++count;
        json += (json.size() > 1 ? "," : "") +
                QStringLiteral("{\"stream_id\":%1,\"num\":%2,\"name\":\"Canal %2\",\"tv_archive\":%3,"
                               "\"tv_archive_duration\":%4}")
                    .arg(c.streamId)
                    .arg(c.num)
                    .arg(c.archiveDays > 0 ? 1 : 0)
                    .arg(c.archiveDays)
                    .toUtf8();
    }
    QList<LiveChannel> list = LiveChannel::listFrom(json + "]");
    std::stable_partition(list.begin(), list.end(), [](const LiveChannel& c) { return c.archiveDays() > 0; });
    return list;
}

// A programme two hours ago that starts 50 s into its minute, so a request
// from its start skips into the stream and 10 s later is the next minute.
std::pair<qint64, qint64> pastProgramme(const App& app)
{
    const qint64 now = app.clock.nowMs();
    const qint64 start = now - 2 * 3600 * 1000 - now % 60'000 + 50'000;
    return {start, start + 45 * 60'000};
}

void key(QWidget* page, Qt::Key k)
{
    QTest::keyClick(page, k);
}

PlayerScreen* topPage(App& app)
{
    return qobject_cast<PlayerScreen*>(app.navigator.top());
}

QCoro::Task<QList<EpgEntry>> onAirGuide(QDateTime start, QDateTime stop)
{
    EpgEntry e;
    e.title = QStringLiteral("Programa en curso");
    e.start = start;
    e.stop = stop;
    co_return QList<EpgEntry>{e};
}

} // namespace

class TestCatchupPlay : public QObject {
    Q_OBJECT
private slots:
    void addressesOnTheLinesTerms_data();
    void addressesOnTheLinesTerms();
    void aPastProgrammePlaysFromItsStartAndSeeks();
    void aLineOfTheOtherFormIsFoundQuietlyAndRemembered();
    void fromTheStartTurnsALiveChannelToItsProgrammeAndBack();
};

void TestCatchupPlay::addressesOnTheLinesTerms_data()
{
    QTest::addColumn<bool>("script");
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<QString>("url");
    // 2026-12-16 20:00 UTC; the line's clock is six hours behind.
    const qint64 at = 1797451200000;
    const QStringList both{QStringLiteral("m3u8"), QStringLiteral("ts")};
    const QStringList hlsOnly{QStringLiteral("m3u8")};
    const QString path = QStringLiteral("http://line.example/xc/timeshift/ana/p%26s/45/2026-12-16:14-00/7.");
    const QString script = QStringLiteral("http://line.example/xc/streaming/timeshift.php?username=ana&password=p%26s"
                                          "&stream=7&start=2026-12-16:14-00&duration=45");
    QTest::newRow("path, MPEG-TS allowed") << false << both << at << path + QStringLiteral("ts");
    QTest::newRow("script, MPEG-TS allowed") << true << both << at << script;
    QTest::newRow("path, HLS only") << false << hlsOnly << at << path + QStringLiteral("m3u8");
    QTest::newRow("script, HLS only") << true << hlsOnly << at << script + QStringLiteral("&extension=m3u8");
    QTest::newRow("no formats named") << false << QStringList() << at << path + QStringLiteral("ts");
    QTest::newRow("before 1970") << false << both << qint64(-3600000) << QString();
    QTest::newRow("past the year 9999") << true << both << qint64(253402300800000) << QString();
    QTest::newRow("far past any calendar") << false << both << std::numeric_limits<qint64>::max() / 2 << QString();
}

// What the player is handed for a programme: the line's folder kept, HLS
// where the line serves no MPEG-TS, and no address for a start no server
// clock can name.
void TestCatchupPlay::addressesOnTheLinesTerms()
{
    QFETCH(bool, script);
    QFETCH(QStringList, formats);
    QFETCH(qint64, fromMs);
    QFETCH(QString, url);
    const CatchupLine line{QStringLiteral("http://line.example/xc"), QStringLiteral("ana"), QStringLiteral("p&s"),
                           ServerClock::fixedOffset(kServerOffset), QStringLiteral("k"), catchupAsHls(formats)};
    const CatchupPlay play = PlayItems::catchup(line, 7, fromMs, fromMs + 45 * 60'000, QStringLiteral("A"));
    QCOMPARE(play.address(fromMs, script ? CatchupForm::Script : CatchupForm::Path), url);
}

// Through the guide's launcher, on a sign-in stored without the server's
// clock: the session asks for it, keeps it, and the address names the
// programme's minute on that clock; seeks by key and by the bar ask again.
void TestCatchupPlay::aPastProgrammePlaysFromItsStartAndSeeks()
{
    // Before the app: the launcher writes them when the app's pages go.
    Outcome<void> outcome;
    bool finished = false;
    App app;
    QVERIFY(!app.session.serverClock());
    const QList<LiveChannel> channels = channelsOf(app, 2, 0);
    QCOMPARE(channels.size(), 2);
    const auto [start, stop] = pastProgramme(app);
    auto task = testsupport::capture(Playback::catchup(app.navigator.base(), app.services, channels, 1, start, stop,
                                                       QStringLiteral("Noticias de la mañana")),
                                     &outcome, &finished);
    QTRY_VERIFY_WITH_TIMEOUT(topPage(app), kWait);
    QPointer<PlayerScreen> page = topPage(app);
    QVERIFY(page->catchingUp() && !page->live() && page->index() == 1);

    // The clock outlives the run: a later start knows it before any request.
    Session later(&app.config, app.line.http, *app.line.prefs, app.secrets);
    runTask(later.init());
    QVERIFY(later.serverClock());
    QCOMPARE(later.serverClock()->offsetSecondsAt(start), kServerOffset);

    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    QList<Asked> asked = catchupRequests(app.line.server);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].script, false);
    QCOMPARE(asked[0].streamId, channels[1].streamId());
    QCOMPARE(asked[0].start, serverMinute(start));
    QCOMPARE(asked[0].minutes, 46); // to the programme's end, the minute begun included
    // The bar spans the programme and shows the place inside it.
    QCOMPARE(page->duration(), 45 * 60.0);
    QVERIFY2(page->position() < 10, qPrintable(QString::number(page->position())));
    PlayerControls* controls = page->controls();
    QCOMPARE(controls->titleLabel()->text(), QStringLiteral("Noticias de la mañana"));
    QVERIFY(!controls->seekBar()->isHidden() && !controls->timeLabel()->isHidden());
    QVERIFY(controls->liveBadge()->isHidden() && !controls->liveButton()->isHidden());
    QVERIFY(!controls->button("list")->isHidden());
    QVERIFY(controls->timeLabel()->text().endsWith(" / 45:00"));

    // Right: ten seconds on is the next minute, asked for anew.
    key(page, Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(catchupRequests(app.line.server).size(), 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    asked = catchupRequests(app.line.server);
    QCOMPARE(asked[1].start, serverMinute(start + 10'000));
    QCOMPARE(asked[1].minutes, 45);
    QVERIFY2(page->position() >= 10 && page->position() < 20, qPrintable(QString::number(page->position())));

    // The bar at its middle: the minute of the programme's middle, and the
    // seconds past it skipped inside the stream.
    SeekBar* bar = controls->seekBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(catchupRequests(app.line.server).size(), 3, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    const double middle = 45 * 60 / 2.0;
    const double at = page->position();
    QVERIFY2(at >= middle - 1 && at < middle + 10, qPrintable(QString::number(at)));
    const qint64 asked3 = start + qint64(double(bar->width() / 2) / bar->width() * 45 * 60'000);
    QCOMPARE(catchupRequests(app.line.server)[2].start, serverMinute(asked3));
    QVERIFY(!page->error());

    // "En vivo": the channel's live stream, with its live look.
    const int before = liveRequests(app.line.server, channels[1].streamId());
    controls->liveButton()->click();
    QVERIFY(page->live() && !page->catchingUp());
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    QCOMPARE(liveRequests(app.line.server, channels[1].streamId()), before + 1);
    QVERIFY(!controls->liveBadge()->isHidden() && controls->liveButton()->isHidden());
    QVERIFY(controls->seekBar()->isHidden());
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);
    QTRY_VERIFY(finished);
}

// A line that answers only the script form: the path form is asked first and
// fails, the script form plays without a word to the user and is asked first
// from then on. Zapping plays the other channel live; when both forms fail
// the page shows its usual error.
void TestCatchupPlay::aLineOfTheOtherFormIsFoundQuietlyAndRemembered()
{
    Outcome<void> outcome;
    bool finished = false;
    fakeline::Options options = longerFilms();
    options.catchupPath = false;
    App app(options);
    runTask(app.session.refreshInfo());
    QVERIFY(app.session.serverClock());
    const QList<LiveChannel> channels = channelsOf(app, 1, 1);
    QCOMPARE(channels.size(), 2);
    const auto [start, stop] = pastProgramme(app);
    const QString formKey = catchupFormKey(app.session.cacheId());
    QVERIFY(!app.line.prefs->contains(formKey));

    auto first = testsupport::capture(
        Playback::catchup(app.navigator.base(), app.services, channels, 0, start, stop, QStringLiteral("A")), &outcome,
        &finished);
    QTRY_VERIFY_WITH_TIMEOUT(topPage(app), kWait);
    QPointer<PlayerScreen> page = topPage(app);
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    QList<Asked> asked = catchupRequests(app.line.server);
    QCOMPARE(asked.size(), 2);
    QVERIFY(!asked[0].script && asked[1].script);
    QCOMPARE(asked[1].start, serverMinute(start));
    QCOMPARE(page->catchupForm(), CatchupForm::Script);
    QVERIFY(!page->error());
    QVERIFY2(app.line.server.failureReports().empty(), "the switch is not a failure");
    QCOMPARE(app.line.prefs->getString(formKey), QStringLiteral("script"));

    // Down is the next channel, live; Up comes back to the first one live too.
    key(page, Qt::Key_Down);
    QCOMPARE(page->index(), 1);
    QVERIFY(page->live());
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    QCOMPARE(liveRequests(app.line.server, channels[1].streamId()), 1);
    key(page, Qt::Key_Up);
    QVERIFY(page->index() == 0 && page->live());
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    QCOMPARE(liveRequests(app.line.server, channels[0].streamId()), 1);
    QCOMPARE(catchupRequests(app.line.server).size(), 2);
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);

    // The next programme asks in the remembered form first.
    app.line.server.clearRequests();
    auto second = testsupport::capture(
        Playback::catchup(app.navigator.base(), app.services, channels, 0, start, stop, QStringLiteral("B")), &outcome,
        &finished);
    QTRY_VERIFY_WITH_TIMEOUT(topPage(app), kWait);
    page = topPage(app);
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    asked = catchupRequests(app.line.server);
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].script);

    // Neither form answers any more: after both were tried, the usual error.
    fakeline::Fault gone;
    gone.path = "/streaming/timeshift.php";
    gone.status = 404;
    app.line.server.setFault(gone);
    key(page, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kWait);
    QCOMPARE(*page->error(), PlayerScreen::errorText);
    asked = catchupRequests(app.line.server);
    QCOMPARE(asked.size(), 3);
    QVERIFY(asked[1].script && !asked[2].script);
    QCOMPARE(app.line.prefs->getString(formKey), QStringLiteral("script"));
    QTRY_COMPARE_WITH_TIMEOUT(app.line.server.failureReports().size(), size_t(1), kWait);
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);
}

// On a live channel whose line keeps it, the programme on air (from the
// page's guide) plays from its start by the button or by I; a channel that
// keeps nothing offers neither.
void TestCatchupPlay::fromTheStartTurnsALiveChannelToItsProgrammeAndBack()
{
    App app;
    runTask(app.session.refreshInfo());
    const QList<LiveChannel> channels = channelsOf(app, 1, 1);
    const QDateTime now = app.clock.now();
    // 25 and a half minutes ago: the request names the minute begun then.
    const QDateTime begun = now.addMSecs(-(25 * 60 + 30) * 1000);
    const QDateTime ends = now.addSecs(20 * 60);
    const EpgLoader guide = [begun, ends](int) { return onAirGuide(begun, ends); };
    const CatchupLine line{app.session.xtream().base(), app.session.xtream().username(),
                           app.session.xtream().password(), *app.session.serverClock(),
                           catchupFormKey(app.session.cacheId())};
    QList<PlayItem> items = PlayItems::live(app.session.xtream(), false, channels, line);
    QVERIFY(items[0].archive && !items[1].archive);
    QPointer<PlayerScreen> page = app.push(items, 1, guide);
    PlayerControls* controls = page->controls();
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && !page->epg().isEmpty(), kWait);
    QVERIFY(controls->fromStartButton()->isHidden());
    key(page, Qt::Key_I);
    QVERIFY(page->live() && catchupRequests(app.line.server).isEmpty());

    key(page, Qt::Key_Up);
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && !page->epg().isEmpty(), kWait);
    QVERIFY(!controls->fromStartButton()->isHidden());
    QCOMPARE(controls->fromStartButton()->text(), QStringLiteral("Ver desde el inicio"));
    key(page, Qt::Key_I);
    QVERIFY(page->catchingUp());
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    QList<Asked> asked = catchupRequests(app.line.server);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].streamId, channels[0].streamId());
    QCOMPARE(asked[0].start, serverMinute(begun.toMSecsSinceEpoch()));
    QCOMPARE(controls->titleLabel()->text(), QStringLiteral("Programa en curso"));
    QVERIFY2(page->position() < 10, qPrintable(QString::number(page->position())));
    QVERIFY(controls->fromStartButton()->isHidden());

    // V is the way back; the button then offers the start again.
    key(page, Qt::Key_V);
    QVERIFY(page->live());
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && !page->epg().isEmpty(), kWait);
    QVERIFY(!controls->fromStartButton()->isHidden());
    app.line.server.clearRequests();
    controls->fromStartButton()->click();
    QVERIFY(page->catchingUp());
    QTRY_COMPARE_WITH_TIMEOUT(catchupRequests(app.line.server).size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);
}

QTEST_MAIN(TestCatchupPlay)
#include "tst_catchup_play.moc"
