// The player page driven like a user, with keys, clicks and a test clock,
// playing real streams from fakeline: live lists, a movie, a season, tracks.
#include "app_services.h"
#include "player_app.h"

#include "core/play_items.h"
#include "frame/navigator.h"
#include "pages/player/playback.h"
#include "pages/player/player_controls.h"
#include "pages/player/player_overlays.h"
#include "pages/player/player_screen.h"
#include "ui/ad_overlay.h"
#include "ui/buttons.h"
#include "ui/video_surface.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <qcoro/qcorosignal.h>

using std::chrono::milliseconds;

namespace {

using namespace playertest;

// Takes the Xtream by value on purpose: a coroutine keeps its parameters in its own frame, so this
// copy is still there when the request resumes after the caller has returned.
QCoro::Task<QList<EpgEntry>> realGuide(Xtream xtream, int streamId)
{
    co_return co_await xtream.shortEpg(streamId, 4);
}

// The lambda is a plain function that starts realGuide() and hands back its task. Were the lambda
// itself the coroutine, its capture would live in the lambda object rather than in the coroutine's
// frame, and would dangle if that object went first.
EpgLoader realGuideOf(const Xtream& xtream)
{
    return [xtream](int streamId) { return realGuide(xtream, streamId); };
}

// Lets a test decide when a guide answer arrives.
class Gate : public QObject {
    Q_OBJECT
signals:
    // A signal is not remembered: emitted before a coroutine waits on it, it wakes nobody. A test
    // has to make sure the guide was asked for before it emits.
    void opened();
};

// Stands in for a guide request with a chosen outcome. A null gate answers without waiting;
// otherwise the answer is held until the gate's signal. With fail set, the exception comes out
// where the returned task is awaited.
QCoro::Task<QList<EpgEntry>> gatedGuide(QPointer<Gate> gate, int streamId, QDateTime now, bool fail)
{
    if (gate)
        co_await qCoro(gate.data(), &Gate::opened);
    if (fail)
        throw XtreamException(QStringLiteral("sin respuesta"));
    // One programme that is on air at `now`: with now at 21:00 it runs from 20:50 to 21:20. The
    // stream id in its title tells a test which channel the answer was for.
    EpgEntry e;
    e.title = QStringLiteral("Guía %1").arg(streamId);
    e.start = now.addSecs(-600);
    e.stop = now.addSecs(1200);
    co_return QList<EpgEntry>{e};
}

// Sends press and release straight to the page, so the result does not depend on which widget
// holds the focus.
void key(QWidget* page, Qt::Key k)
{
    QTest::keyClick(page, k);
}

// The window's own rectangle, in screen coordinates.
QRect windowArea(const QWidget* w)
{
    const QWidget* window = w->window();
    // The mapped origin and size() both leave out the window frame. A menu is a window of its own,
    // so its geometry() is in screen coordinates too and can be compared with this.
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

// True when no pixel has a grey value above 16, so near-black noise from decoding still counts as
// black. An image without pixels is black as well, which means a false answer also proves that
// something was rendered.
bool allBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 16)
                return false;
    return true;
}

// The menu's rows in order, with " *" after a checked one, so a single comparison covers texts,
// order and the current choice.
QStringList labels(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
    return out;
}

// Records what an item's progress callback received, then passes it on.
struct ProgressLog {
    // Position and duration in milliseconds, in the order the reports came in.
    QList<QPair<qint64, qint64>> calls;
    // Call it before the items are handed to a page. The callback holds a pointer to this log, so
    // the log must stay where it is for as long as the callback can run.
    void wrap(PlayItem& item)
    {
        // `next` is copied while the lambda is being built, before the assignment replaces the
        // item's callback; that is why the wrapper calls the earlier callback and not itself.
        item.onProgress = [this, next = item.onProgress](milliseconds p, milliseconds d) {
            calls.append({p.count(), d.count()});
            if (next)
                next(p, d);
        };
    }
};

} // namespace

// Qt Test runs each private slot as a separate test, in the order declared here. The class has no
// fields: each test that plays something builds its own App, with its own page and profiles.
class TestPlayerScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the table for texts() by this name, so the two have to be renamed together.
    void texts_data();
    void texts();
    void liveListZapsShowsBannerAndList();
    void aZapKeepsTheLastPictureUntilTheNewOne();
    void aPausedChannelShowsItsDelayAndGoesBackToLive();
    void aGuideAnswerForAnotherChannelIsDropped();
    void theChannelListKeepsTheCurrentRowInView();
    void aMovieResumesAndReportsItsProgress();
    void seekingStopsAtTheStartAndVolumeIsRemembered();
    void aSeasonPlaysThroughAndCloses();
    void trackMenusListAndSelect();
    void fullScreenByKeysAndDoublePress();
    void controlsShowOnMovementAndHide();
    void theLauncherCompletesWhenThePageCloses();
    void theOpenListLeavesTheControlsInReach();
    void trackChoicesComeBackWithTheItem();
};

// The functions under test are called here, while the table is filled; a row holds the finished
// text beside the expected one, and its name is what a failure shows.
void TestPlayerScreen::texts_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    // 65 seconds are 1 minute 5, and 1800 seconds are 30 minutes.
    QTest::newRow("minutes") << player::timeText(65, 1800) << "01:05 / 30:00";
    // The duration picks the format for both halves: 3700 seconds are 1:01:40, so the 65 seconds
    // before the slash get an hours field too.
    QTest::newRow("hours when long") << player::timeText(65, 3700) << "00:01:05 / 01:01:40";
    // The edge of that rule: a duration of exactly 3600 seconds still counts in minutes and reads
    // 60:00.
    QTest::newRow("exactly an hour") << player::timeText(3599, 3600) << "59:59 / 60:00";

    // Three tracks for the three ways a row gets its label: a title, a language when there is no
    // title, and "Pista" with the track's id when there is neither.
    Track bare;
    bare.id = 3;
    Track titled;
    titled.id = 1;
    titled.title = QStringLiteral("Comentarios");
    Track language;
    language.id = 2;
    language.lang = QStringLiteral("eng");
    const auto joined = [](const QList<player::TrackRow>& rows) {
        QStringList out;
        for (const player::TrackRow& r : rows)
            out << r.label + (r.current ? QStringLiteral(" *") : QString());
        return out.join(QStringLiteral(" | "));
    };
    // The second argument is a track id as text, and it marks "eng" because that track's id is 2.
    // The last argument decides whether the "none" row reads as audio or as subtitles.
    QTest::newRow("audio rows") << joined(player::trackRows({titled, language, bare}, QStringLiteral("2"), true))
                                << "Automático | Sin audio | Comentarios | eng * | Pista 3";
    // "no" is the value for nothing selected, so the mark lands on the "Desactivados" row instead
    // of on a track.
    QTest::newRow("subtitles off") << joined(player::trackRows({bare}, QStringLiteral("no"), false))
                                   << "Automático | Desactivados * | Pista 3";

    // A fixed moment, so the rows give the same result whenever the test runs.
    const QDateTime now(QDate(2026, 3, 1), QTime(21, 0));
    // Times are minutes from `now`, negative for the past: entry("old", -60, -1) ended one minute
    // ago.
    const auto entry = [&](const char* title, int fromMin, int toMin) {
        EpgEntry e;
        e.title = QString::fromLatin1(title);
        e.start = now.addSecs(fromMin * 60);
        e.stop = now.addSecs(toMin * 60);
        return e;
    };
    // Gives the two indexes into the list, current and next, as text; -1 stands for none.
    const auto onAir = [&](const QList<EpgEntry>& epg) {
        const auto [current, next] = player::onAir(epg, now);
        return QStringLiteral("%1 %2").arg(current).arg(next);
    };
    // "old" stopped at 20:59, so index 1 is on air and index 2 follows.
    QTest::newRow("ended entry first is skipped")
        << onAir({entry("old", -60, -1), entry("now", -1, 30), entry("later", 30, 60)}) << "1 2";
    // The programme starts exactly at `now` and already counts as current; with nothing after it,
    // next is -1.
    QTest::newRow("current is last") << onAir({entry("now", 0, 30)}) << "0 -1";
    // A programme five minutes away is not offered as next while nothing is current: both indexes
    // are -1.
    QTest::newRow("nothing on air") << onAir({entry("later", 5, 30)}) << "-1 -1";
}

// Runs once for each row of texts_data(). The names fetched must match the column names there.
void TestPlayerScreen::texts()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

void TestPlayerScreen::liveListZapsShowsBannerAndList()
{
    // Starts on the middle one of three channels, so that there is a neighbour on both sides to
    // zap to.
    App app;
    const QList<LiveChannel> channels = app.channels(3);
    QList<PlayItem> items = PlayItems::live(app.session.xtream(), app.session.preferHls(), channels);
    for (const PlayItem& item : items)
        app.prepare(item.url);
    // The logs go in before push() gets the items; at the end they must still be empty.
    ProgressLog progress;
    for (PlayItem& item : items)
        progress.wrap(item);
    // A QPointer turns null when the page is deleted, which is how the end of this test sees that
    // the page has closed.
    QPointer<PlayerScreen> page = app.push(items, 1, realGuideOf(app.session.xtream()));

    // The stream plays in real time, so its start is polled for up to kWait. The banner's life
    // runs on app.clock and is moved by hand below.
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && !page->loadingShown(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(page->bannerOn() && page->banner()->isVisible(), kWait);
    // Live TV has its advertising overlay, a new one for each channel tuned.
    QPointer<AdOverlay> ads = page->findChild<AdOverlay*>();
    // The overlay lies over the picture, so it has to let mouse events through to what is
    // underneath. `ads` is kept to see this very overlay go after the zap.
    QVERIFY(ads && ads->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QString name = QStringLiteral("%1  %2").arg(channels[1].num()).arg(channels[1].name());
    QCOMPARE(page->banner()->texts().first(), name);
    QVERIFY(page->banner()->texts().contains("↑ ↓ cambiar canal  ·  L lista de canales"));
    // The guide comes in while the banner shows.
    QTRY_VERIFY_WITH_TIMEOUT(page->banner()->texts().value(1).startsWith("Ahora: "), kWait);
    QVERIFY(!page->controls()->liveBadge()->isHidden());
    // A live channel shows its badge where a film shows the seek bar and the times.
    QVERIFY(page->controls()->seekBar()->isHidden() && page->controls()->timeLabel()->isHidden());

    app.clock.advance(PlayerScreen::bannerMs);
    QVERIFY(!page->bannerOn() && page->banner()->isHidden());

    // Up is the channel before; nothing lies before the first or after the last.
    key(page, Qt::Key_Up);
    // The index changes within the key press, before the new channel has a picture, so it is
    // compared without waiting.
    QCOMPARE(page->index(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && page->bannerOn(), kWait);
    // Wait for the old overlay to go first; otherwise the search in the next line could find that
    // one and prove nothing about a new one.
    QTRY_VERIFY(!ads);
    QVERIFY(page->findChild<AdOverlay*>());
    QVERIFY(page->banner()->texts().first().endsWith(channels[0].name()));
    // Already at the first channel, so the index stays 0: the list does not wrap round to the
    // last.
    key(page, Qt::Key_PageUp);
    QCOMPARE(page->index(), 0);
    // Two zaps in a row without waiting for a picture in between: 0 to 1 to 2.
    key(page, Qt::Key_Down);
    key(page, Qt::Key_PageDown);
    QCOMPARE(page->index(), 2);
    // N also means next, and at the last channel it changes nothing.
    key(page, Qt::Key_N);
    QCOMPARE(page->index(), 2);

    // The list hides the banner; a row plays its channel and the list stays.
    key(page, Qt::Key_L);
    QVERIFY(page->listOpen() && page->channelList()->isVisible() && page->banner()->isHidden());
    ChannelListView* view = page->channelList()->view();
    // Half a row down from the top of the view is the middle of row 0, hence index 0 below.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, ChannelListView::rowHeight / 2));
    QCOMPARE(page->index(), 0);
    QVERIFY(page->channelList()->isVisible());
    // With live channels Return opens and closes the list; with a film the same key pauses and
    // plays.
    key(page, Qt::Key_Return);
    QVERIFY(!page->listOpen() && page->channelList()->isHidden());

    // Esc: the list first, then full screen, then the page.
    key(page, Qt::Key_F);
    // Full screen first and the list on top of it, so that each Escape below has one layer to take
    // away.
    key(page, Qt::Key_Enter);
    QVERIFY(page->listOpen() && app.navigator.isFullScreen());
    key(page, Qt::Key_Escape);
    QVERIFY(!page->listOpen() && app.navigator.isFullScreen());
    key(page, Qt::Key_Escape);
    QVERIFY(!app.navigator.isFullScreen() && app.navigator.contains(page));
    // Lets a whole report interval pass with the page open, so both the periodic report and the
    // one on closing get their chance to call the log.
    app.clock.advance(PlayerScreen::reportMs);
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);
    QVERIFY2(progress.calls.isEmpty(), "a live item has no progress to store");
}

// From channel to channel the last picture stays on screen under
// "Cargando {canal}…" until the new one's first frame; a zap that fails
// lets it go, so it never passes for the dead channel's.
void TestPlayerScreen::aZapKeepsTheLastPictureUntilTheNewOne()
{
    App app;
    const QList<LiveChannel> channels = app.channels(3);
    QList<PlayItem> items = PlayItems::live(app.session.xtream(), app.session.preferHls(), channels);
    for (const PlayItem& item : items)
        app.prepare(item.url);
    QPointer<PlayerScreen> page = app.push(items, 0);
    // The software surface can render its picture into an image, which is what makes black and not
    // black testable. The cast gives null for another kind of surface, and the check then ends the
    // test.
    auto* surface = qobject_cast<SoftwareVideoSurface*>(page->videoSurface());
    QVERIFY(surface);
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && !allBlack(surface->render(QSize(64, 36))), kWait);

    // `looks` counts the samples taken. Without it, a zap in which nothing was sampled would pass
    // with blackLooks still at zero.
    int blackLooks = 0, looks = 0;
    // Samples the picture whenever the page rebuilds between the zap and the new channel's first
    // frame; other rebuilds are left out by the condition.
    connect(page, &PlayerScreen::rebuilt, this, [&] {
        if (page->index() == 1 && !page->started()) {
            ++looks;
            blackLooks += allBlack(surface->render(QSize(64, 36)));
        }
    });
    key(page, Qt::Key_Down);
    QCOMPARE(page->index(), 1);
    // With a picture kept, the loading screen stays away and just the text is shown over the old
    // frame.
    QVERIFY(page->keptPicture() && !page->loadingShown());
    QCOMPARE(page->loadingTexts(), QStringList{PlayerScreen::zappingText.arg(items[1].title)});
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    QVERIFY(looks > 0 && blackLooks == 0);
    QVERIFY(!page->keptPicture() && page->loadingTexts().isEmpty());
    QVERIFY(!allBlack(surface->render(QSize(64, 36))));

    // The third channel will answer 404. The fault matches on a path, so the server's base is cut
    // off the item's address, and it is set before the zap so that the first request already meets
    // it.
    fakeline::Fault gone;
    gone.status = 404;
    gone.path = items[2].url.mid(app.line.base().size()).toStdString();
    app.line.server.setFault(gone);
    key(page, Qt::Key_Down);
    // The failure is not known yet at this point, so the zap begins like a good one and keeps the
    // picture.
    QVERIFY(page->keptPicture());
    QTRY_VERIFY_WITH_TIMEOUT(page->downCount() > 0, kWait);
    // Once the channel counts as down the states swap: the old frame goes, the loading screen
    // comes and the surface renders black.
    QVERIFY(!page->keptPicture() && page->loadingShown());
    QVERIFY(allBlack(surface->render(QSize(64, 36))));
}

// Paused, a channel goes on filling its buffer; the badge shows how far
// behind the live point the picture is, ← and → move inside what was kept,
// and "Ir al vivo" (Fin, or its button) goes back to the live point. The
// line runs eight times as fast, so the buffer fills while the test clock
// stands for the time paused; the pause is no stall to the fault watch.
void TestPlayerScreen::aPausedChannelShowsItsDelayAndGoesBackToLive()
{
    fakeline::Options fast;
    fast.livePace = 8;
    App app(fast);
    const QList<LiveChannel> channels = app.channels(2);
    QList<PlayItem> items = PlayItems::live(app.session.xtream(), app.session.preferHls(), channels);
    for (const PlayItem& item : items)
        app.prepare(item.url);
    QPointer<PlayerScreen> page = app.push(items, 0);
    PlayerControls* controls = page->controls();
    Player* player = page->player();
    // Half a second must have played, so the pause below falls inside running playback.
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && player->position() > 0.5, kWait);
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("EN VIVO"));
    QVERIFY(controls->toLiveButton()->isHidden());

    key(page, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kWait);
    // Read after the player has really stopped; taken earlier, the position could still move and
    // the exact comparison further down would fail.
    const double pausedAt = player->position();
    QVERIFY(page->behindLive() && !controls->toLiveButton()->isHidden());
    // The page counts as behind from the moment of the pause, though the test clock has not moved
    // and the delay is still zero. The sign is a true minus, not a hyphen, and must be the same
    // character in each expected text.
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("−00:00"));
    // Over 45 seconds of buffer, more than the 31 the clock is about to add, so the live point
    // used below already lies inside what was kept.
    QTRY_VERIFY_WITH_TIMEOUT(player->bufferEnd() - pausedAt > 45, kWait);
    // The delay comes from the clock and not from the buffer: 31 seconds passed read −00:31,
    // although the buffer reaches past 45.
    app.clock.advance(31'000);
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("−00:31"));
    // The long pause must not be taken for a stalled stream, so there is no down state and no
    // loading screen.
    QVERIFY(!page->down() && page->downCount() == 0 && !page->loadingShown());
    QCOMPARE(player->position(), pausedAt);

    // → and ← move by ten seconds inside the buffer, still paused.
    key(page, Qt::Key_Right);
    // 31 less the 10 seconds skipped gives 21. The badge follows the key at once, while the
    // player's seek is waited for, with 0.2 seconds allowed for where it lands.
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("−00:21"));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->position() - (pausedAt + 10)) < 0.2, kWait);
    key(page, Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->position() - pausedAt) < 0.2, kWait);
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("−00:31"));
    QVERIFY(!player->isPlaying());

    // Fin: to the live point, where the broadcast is now, playing.
    key(page, Qt::Key_End);
    // The badge and the button switch at once; the jump itself is waited for below.
    QVERIFY(!page->behindLive() && controls->toLiveButton()->isHidden());
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("EN VIVO"));
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying() && player->position() > pausedAt + 30, kWait);
    // The live point is pausedAt + 31. The upper bound tells it apart from the end of the buffer,
    // which lies beyond pausedAt + 45 because the line runs fast.
    QVERIFY(player->position() < pausedAt + 33);

    // ← from the live point goes back into what played; the button returns.
    key(page, Qt::Key_Left);
    // Playback has moved on, so the exact seconds are not fixed and just the start of the text is
    // compared.
    QVERIFY(page->behindLive() && controls->liveBadgeText().startsWith(QStringLiteral("−00:")));
    controls->toLiveButton()->click();
    QVERIFY(!page->behindLive());
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("EN VIVO"));

    // A zap leaves the buffer behind: the next channel plays live.
    key(page, Qt::Key_Space);
    // Paused again, so there is a delay for the zap to clear.
    QVERIFY(page->behindLive());
    key(page, Qt::Key_Down);
    QVERIFY(!page->behindLive());
    QCOMPARE(controls->liveBadgeText(), QStringLiteral("EN VIVO"));
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && player->isPlaying(), kWait);
}

void TestPlayerScreen::aGuideAnswerForAnotherChannelIsDropped()
{
    App app;
    const QList<PlayItem> items = PlayItems::live(app.session.xtream(), app.session.preferHls(), app.channels(3));
    for (const PlayItem& item : items)
        app.prepare(item.url);
    // Three channels, three guide outcomes: the first answers late through this gate, the second
    // at once, the third with an exception.
    Gate gate;
    QList<int> asked;
    const int slow = *items[0].streamId, failing = *items[2].streamId;
    const QDateTime now = app.clock.now();
    // The loader notes each id it is asked for and passes plain values on to gatedGuide(), whose
    // frame keeps them, so the coroutine does not rely on this lambda's captures.
    EpgLoader loader = [&asked, &gate, slow, failing, now](int id) {
        asked << id;
        return gatedGuide(id == slow ? QPointer<Gate>(&gate) : nullptr, id, now, id == failing);
    };
    QPointer<PlayerScreen> page = app.push(items, 0, loader);
    // The first request must be under way before the zap; otherwise there would be no late answer
    // to drop.
    QTRY_COMPARE_WITH_TIMEOUT(asked, QList<int>{slow}, kWait);
    key(page, Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(page->epg().value(0).title, QStringLiteral("Guía %1").arg(*items[1].streamId), kWait);
    // The first channel's answer arrives now, with the second one tuned. The guide and the banner
    // must go on naming the second.
    emit gate.opened();
    QCOMPARE(page->epg().value(0).title, QStringLiteral("Guía %1").arg(*items[1].streamId));
    QVERIFY(page->banner()->texts().contains(QStringLiteral("Ahora: Guía %1").arg(*items[1].streamId)));

    key(page, Qt::Key_Down);
    // One request for each channel tuned, so three in all.
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 3, kWait);
    // The exception becomes a text in the banner and an empty guide; the second channel's
    // programme must not stay behind.
    QTRY_VERIFY_WITH_TIMEOUT(page->banner()->texts().contains("Sin guía disponible"), kWait);
    QVERIFY(page->epg().isEmpty());
}

void TestPlayerScreen::theChannelListKeepsTheCurrentRowInView()
{
    App app;
    // A size the list has not been laid out at before it opens.
    app.navigator.resize(900, 700);
    // One real channel is copied into 120 rows. They share its address, so preparing that one is
    // enough.
    const PlayItem channel = PlayItems::live(app.session.xtream(), app.session.preferHls(), app.channels(1)).first();
    app.prepare(channel.url);
    QList<PlayItem> items;
    for (int i = 0; i < 120; ++i) {
        PlayItem item = channel;
        item.title = QStringLiteral("Canal %1").arg(i);
        // Row 50 gets number 0, and its banner then starts with the bare title, which is why it is
        // compared whole. Row 1 has number 2 before its title, so it is compared by its ending.
        item.number = i == 50 ? 0 : i + 1;
        item.streamId.reset();
        items << item;
    }
    QPointer<PlayerScreen> page = app.push(items, 50);
    QTRY_COMPARE_WITH_TIMEOUT(page->banner()->texts().value(0), QString("Canal 50"), kWait);
    key(page, Qt::Key_L);
    QScrollBar* bar = page->channelList()->view()->verticalScrollBar();
    // A list with no range to scroll would hold any value at 0, so the positions below mean
    // something only if this is true.
    QVERIFY(bar->maximum() > 0);
    // Far off: a jump, at once.
    QCOMPARE(bar->value(), 50 * ChannelListView::rowHeight - 200);
    // Scrolled to 50 rows less 200 pixels, the top of row 50 lies 200 pixels down the view; 5
    // pixels further is inside that row.
    QCOMPARE(page->channelList()->view()->itemAt(QPoint(5, 200 + 5)), 50);
    // Near: a glide to the new target.
    key(page, Qt::Key_Up);
    // One row up moves the target by one row height. The glide takes time, so the value is polled.
    QTRY_COMPARE(bar->value(), 49 * ChannelListView::rowHeight - 200);
    // At the top the target is clamped to the range.
    app.navigator.popAll();
    // `bar` belonged to the page just popped, so the check below fetches the scroll bar from the
    // new page.
    page = app.push(items, 1);
    QTRY_VERIFY_WITH_TIMEOUT(page->banner()->texts().value(0).endsWith(QStringLiteral("Canal 1")), kWait);
    key(page, Qt::Key_L);
    QCOMPARE(page->channelList()->view()->verticalScrollBar()->value(), 0);
}

void TestPlayerScreen::aMovieResumesAndReportsItsProgress()
{
    App app;
    const Movie movie = app.movie("mp4");
    // Saved before the item is made, because PlayItems::movie() reads the resume point while
    // building it. With false as its last argument, as in the next test, the item has no start.
    app.profiles.saveMovieProgress(movie, milliseconds(100'000), milliseconds(180'000));
    const PlayItem item = PlayItems::movie(app.session.xtream(), app.profiles, movie, true);
    QCOMPARE(item.start, std::optional(milliseconds(100'000)));
    app.prepare(item.url);
    QPointer<PlayerScreen> page = app.push({item}, 0);
    QVERIFY(page->controls()->liveBadge()->isHidden() && page->controls()->button("list")->isHidden());
    QVERIFY(!page->findChild<AdOverlay*>()); // films show no advertising
    QVERIFY(page->controls()->button("previous")->isHidden() && page->controls()->button("next")->isHidden());

    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    // The resume point is 100 seconds. One second is allowed below it for the seek and several
    // above, since the film plays on while the test polls.
    QVERIFY2(page->position() >= 99 && page->position() < 108, qPrintable(QString::number(page->position())));
    // Past 102 seconds, a new report cannot be mistaken for the 100 stored at the start.
    QTRY_VERIFY_WITH_TIMEOUT(page->position() > 102 && page->duration() > 170, kWait);
    QVERIFY(page->controls()->timeLabel()->text().endsWith(" / 03:00"));

    // One millisecond short of the interval the stored value is unchanged; the next millisecond
    // brings the report.
    app.clock.advance(PlayerScreen::reportMs - 1);
    QCOMPARE(app.profiles.movieResume(movie.name().toString())->lastPosition, 100'000);
    app.clock.advance(1);
    const qint64 reported = app.profiles.movieResume(movie.name().toString())->lastPosition;
    // The position is read after the report and the film is playing, so it is the upper bound; it
    // is in seconds and the report in milliseconds.
    QVERIFY2(reported > 102'000 && reported <= qint64(page->position() * 1000), qPrintable(QString::number(reported)));

    // Pressing the seek bar three quarters along, then leaving: the close is reported.
    SeekBar* seek = page->controls()->seekBar();
    // Three quarters of 180 seconds is 135; the check below allows one second less.
    QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() * 3 / 4, seek->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(page->position() >= 134, kWait);
    // The clock has not moved since the last report, so a stored value from 134 seconds on has to
    // come from closing the page.
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);
    QVERIFY(app.profiles.movieResume(movie.name().toString())->lastPosition >= 134'000);
}

void TestPlayerScreen::seekingStopsAtTheStartAndVolumeIsRemembered()
{
    App app;
    // Written before the page opens, so that its player starts at 40. The preference is text, not
    // a number.
    app.line.prefs->setString("volume", "40");
    const PlayItem item = PlayItems::movie(app.session.xtream(), app.profiles, app.movie("mp4"), false);
    QVERIFY(!item.start);
    app.prepare(item.url);
    QPointer<PlayerScreen> page = app.push({item}, 0);
    // Far enough in to see a seek, but under the ten seconds of one step back, so that the Left
    // key below runs into the start.
    QTRY_VERIFY_WITH_TIMEOUT(page->position() > 3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(page->player()->volume(), 40.0, kWait);

    // Space and Enter both pause and play a film.
    key(page, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!page->player()->isPlaying(), kWait);
    key(page, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(page->player()->isPlaying(), kWait);
    QVERIFY(!page->listOpen());
    key(page, Qt::Key_L);
    QVERIFY2(page->listOpen() && page->channelList()->isHidden(), "a film has no channel list to show");
    // L flips listOpen() even where there is no list to show, so a second press puts it back.
    key(page, Qt::Key_L);

    key(page, Qt::Key_Left);
    // From a few seconds in, ten back would be before zero; the position stops at the start.
    QTRY_VERIFY_WITH_TIMEOUT(page->position() < 2, kWait);
    key(page, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(page->position() >= 9, kWait);

    // Up and Down are the volume of a film, 5 at a time; the wheel too.
    key(page, Qt::Key_Down);
    // 40 less 5. The new volume is stored as it changes, not when the page closes.
    QTRY_COMPARE(app.line.prefs->getString("volume"), QString("35"));
    key(page, Qt::Key_Up);
    key(page, Qt::Key_Up);
    // 35 and two steps of 5 give 45.
    QTRY_COMPARE(page->player()->volume(), 45.0);
    key(page, Qt::Key_M);
    QTRY_COMPARE(page->player()->volume(), 0.0);
    key(page, Qt::Key_M);
    // Unmuting goes to 100, not back to the 45 from before. The button does the same as the key.
    QTRY_COMPARE(page->player()->volume(), 100.0);
    page->controls()->button("volume")->click();
    QTRY_COMPARE(page->player()->volume(), 0.0);
    page->controls()->button("volume")->click();
    QTRY_COMPARE(page->player()->volume(), 100.0);
    // An angle of -120 is one wheel notch downwards: 100 less 5 is 95.
    QWheelEvent notch(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->controls(), &notch);
    QTRY_COMPARE(app.line.prefs->getString("volume"), QString("95"));
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);

    // A new page and a new player for the same item: the 95 can only come from the stored
    // preference.
    QPointer<PlayerScreen> next = app.push({item}, 0);
    QTRY_COMPARE_WITH_TIMEOUT(next->player()->volume(), 95.0, kWait);
}

void TestPlayerScreen::aSeasonPlaysThroughAndCloses()
{
    App app;
    const fakeline::Catalogue& catalogue = app.line.server.catalogue();
    const fakeline::Series& show = catalogue.series.front();
    QList<Episode> episodes;
    // Takes the first two episodes of season 1, enough for one change of episode and one end of
    // the list.
    for (const fakeline::Episode& e : catalogue.episodes(show)) {
        if (e.season != 1 || episodes.size() == 2)
            continue;
        Episode episode;
        episode.id = e.id;
        episode.episodeNum = e.episodeNum;
        episode.title = QString::fromStdString(e.title);
        episode.containerExtension = QStringLiteral("mp4");
        episodes << episode;
    }
    QCOMPARE(episodes.size(), 2);
    // Built by the same parser that reads a server's list. The name is used again below, where
    // recent series and resume points are looked up by it.
    const Series series =
        Series::listFrom(QStringLiteral("[{\"series_id\":%1,\"name\":\"La Serie\"}]").arg(show.seriesId).toUtf8())
            .first();
    QList<PlayItem> items =
        PlayItems::episodes(app.session.xtream(), app.profiles, series, {}, "1", episodes, 0, false);
    // One log per episode, so that each end is checked for itself.
    ProgressLog first, second;
    first.wrap(items[0]);
    second.wrap(items[1]);
    for (PlayItem& item : items) {
        item.start = milliseconds(175'000); // near the end, so the test waits seconds
        app.prepare(item.url);
    }
    QPointer<PlayerScreen> page = app.push(items, 0);
    // Until the next episode's first frame the screen is black, never the
    // last frame of the one before.
    auto* surface = qobject_cast<SoftwareVideoSurface*>(page->videoSurface());
    QVERIFY(surface);
    // The first episode must show a real picture before the change, or black afterwards would
    // prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && !allBlack(surface->render(QSize(64, 36))), kWait);
    // Both are needed: blackLooks proves that the gap was sampled at all, frameShown that no
    // sample held a picture.
    int blackLooks = 0;
    bool frameShown = false;
    connect(page, &PlayerScreen::rebuilt, this, [&] {
        if (page->index() != 1 || page->started())
            return;
        if (allBlack(surface->render(QSize(64, 36))))
            ++blackLooks;
        else
            frameShown = true;
    });
    QVERIFY(!page->controls()->button("previous")->isHidden());
    // At the first episode the button is there but has nowhere to go, so the index stays 0.
    page->controls()->button("previous")->click();
    QCOMPARE(page->index(), 0);

    // The end is handed over as the whole duration.
    const auto endedWhole = [](const ProgressLog& log) {
        return std::any_of(log.calls.begin(), log.calls.end(),
                           [](const auto& call) { return call.first == call.second && call.second > 170'000; });
    };
    // No key is pressed here: the end of the first episode alone moves the page on.
    QTRY_COMPARE_WITH_TIMEOUT(page->index(), 1, kWait);
    QVERIFY(blackLooks > 0 && !frameShown);
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && !allBlack(surface->render(QSize(64, 36))), kWait);
    QVERIFY(endedWhole(first));
    QCOMPARE(app.profiles.recentSeriesNames(), QStringList{"La Serie"});
    // After the last episode the page closes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!page, kWait);
    QVERIFY(endedWhole(second));
    // An episode played to its end leaves no point to resume from.
    QVERIFY(!app.profiles.episodeResume(ProfileStore::episodeKey("La Serie", "1", episodes[1].title)));
    QCOMPARE(app.navigator.depth(), 0);
}

void TestPlayerScreen::trackMenusListAndSelect()
{
    App app;
    const PlayItem item = PlayItems::movie(app.session.xtream(), app.profiles, app.movie("mkv"), false);
    app.prepare(item.url);
    QPointer<PlayerScreen> page = app.push({item}, 0);
    Player* player = page->player();
    // The tracks become known once the stream is open, so the menus must not be tried before.
    QTRY_VERIFY_WITH_TIMEOUT(player->audioTracks().size() == 2 && player->subtitleTracks().size() == 1, kWait);
    // "no" means that no audio track is chosen yet; the expected mark below depends on the one
    // playing.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentAudio() != "no", kWait);

    // Presses far apart, so none of them pairs up into a double press.
    const auto click = [&](const char* name) {
        app.clock.advance(1000);
        // The bars have to be shown for their buttons to take a click.
        page->controls()->wake();
        QTest::mouseClick(page->controls()->button(name), Qt::LeftButton);
    };
    click("audio");
    QMenu* audio = page->findChild<QMenu*>("audioMenu");
    QVERIFY(audio);
    QTRY_VERIFY(audio->isVisible());
    // The current track may be either one, so the mark is expected on the Spanish row just when
    // track 1 is playing.
    const QString spanish = "Español · spa" + QString(player->currentAudio() == "1" ? " *" : "");
    QCOMPARE(labels(audio), (QStringList{"Automático", "Sin audio", spanish, "English · eng"}));
    // It opens upwards from the button, inside the window.
    QVERIFY(audio->geometry().bottom() <= page->controls()->button("audio")->mapToGlobal(QPoint(0, 0)).y());
    QVERIFY(windowArea(page).contains(audio->geometry()));
    // Two fixed rows come before the tracks, so action 3 is the second track. Triggering an action
    // from code does not close its menu, hence the close() after it.
    audio->actions().at(3)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(player->currentAudio(), QString::number(player->audioTracks().at(1).id), kWait);
    audio->close();

    click("subtitles");
    QMenu* subtitles = page->findChild<QMenu*>("subtitleMenu");
    QVERIFY(subtitles);
    QTRY_VERIFY(subtitles->isVisible());
    // Its button lies near the right edge; the menu still stays inside.
    QVERIFY2(windowArea(page).contains(subtitles->geometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(subtitles->x()).arg(subtitles->y()).arg(subtitles->width()).arg(subtitles->height())));
    const QStringList rows = labels(subtitles);
    // Which row is current is not fixed here, so the marks are taken out before comparing.
    QCOMPARE(rows.mid(0, 2).join('|').remove(" *"), "Automático|Desactivados");
    QVERIFY2(rows.value(2).contains("spa"), qPrintable(rows.join('|')));
    subtitles->actions().at(2)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(player->currentSubtitle(), QString::number(player->subtitleTracks().at(0).id), kWait);
    subtitles->close();
    // Presses on buttons count towards a double press too; the pauses in click() must have kept
    // these apart.
    QVERIFY(!app.navigator.isFullScreen());
    click("audio");
    QTRY_VERIFY(page->findChild<QMenu*>("audioMenu"));
    // The menu is looked up again by name, and its mark must have moved to the track chosen
    // before.
    QVERIFY(labels(page->findChild<QMenu*>("audioMenu")).contains("English · eng *"));
}

void TestPlayerScreen::fullScreenByKeysAndDoublePress()
{
    // The film is not prepared: this test is about the window and does not wait for a picture.
    App app;
    const PlayItem item = PlayItems::movie(app.session.xtream(), app.profiles, app.movie("mp4"), false);
    QPointer<PlayerScreen> page = app.push({item}, 0);
    QWidget* picture = page->controls();
    // Events sent straight to a widget pass by Qt's own double-click detection, so here the test
    // clock alone decides which presses pair up.
    const auto press = [&] {
        QTest::mousePress(picture, Qt::LeftButton, {}, picture->rect().center());
        QTest::mouseRelease(picture, Qt::LeftButton, {}, picture->rect().center());
    };

    // R asks for the reason over the page; Escape closes it, nothing sent.
    QVERIFY(page->controls()->button("report")->isEnabled());
    key(page, Qt::Key_R);
    // The dialog is looked for under the window, and the QPointer shows when it has been deleted.
    QPointer<QWidget> reasons = page->window()->findChild<QWidget*>(QStringLiteral("reportReasonDialog"));
    QVERIFY(reasons && reasons->isVisible());
    QTest::keyClick(reasons, Qt::Key_Escape);
    QTRY_VERIFY(!reasons);

    key(page, Qt::Key_F);
    QVERIFY(app.navigator.isFullScreen() && page->fullscreen());
    key(page, Qt::Key_F11);
    QVERIFY(!app.navigator.isFullScreen() && !page->fullscreen());

    // Three quick presses toggle once; a slow second press is a new first one.
    press();
    app.clock.advance(200);
    press();
    QVERIFY(app.navigator.isFullScreen());
    // This press comes 200 ms after the second one, but that one was used up by its pair, so full
    // screen stays.
    app.clock.advance(200);
    press();
    QVERIFY(app.navigator.isFullScreen());
    // 300 ms is already too slow, so the next press starts a new pair.
    app.clock.advance(300);
    press();
    QVERIFY(app.navigator.isFullScreen());
    // 299 ms is still quick enough: this press completes the pair and full screen ends. The limit
    // lies between the two values.
    app.clock.advance(299);
    press();
    QVERIFY(!app.navigator.isFullScreen());

    // A real double click, as the window system delivers it.
    app.clock.advance(1000);
    // The events below go to the window, so the point has to be in its coordinates and not in the
    // widget's.
    const QPoint centre = picture->mapTo(picture->window(), picture->rect().center());
    // The window path brings presses and a double-click event together; all of it must count as
    // one toggle, not two.
    QTest::mouseDClick(picture->window()->windowHandle(), Qt::LeftButton, {}, centre);
    QVERIFY(app.navigator.isFullScreen());
    app.clock.advance(1000);
    QTest::mouseDClick(picture->window()->windowHandle(), Qt::LeftButton, {}, centre);
    QVERIFY(!app.navigator.isFullScreen());

    // A press on a button counts as well, and still presses the button.
    key(page, Qt::Key_F);
    // Keeps the press on the button from pairing with the double click before it.
    app.clock.advance(1000);
    page->controls()->wake();
    QTest::mouseClick(page->controls()->button("back"), Qt::LeftButton);
    QVERIFY2(!app.navigator.isFullScreen(), "closing leaves full screen first");
    QTRY_VERIFY(!page);
}

void TestPlayerScreen::controlsShowOnMovementAndHide()
{
    App app;
    const PlayItem item = PlayItems::movie(app.session.xtream(), app.profiles, app.movie("mp4"), false);
    QPointer<PlayerScreen> page = app.push({item}, 0);
    PlayerControls* controls = page->controls();
    QVERIFY(!controls->barsShown());
    // Sent through the window, so the movement reaches the page the way a real one does.
    QTest::mouseMove(app.navigator.windowHandle(), QPoint(300, 200));
    QTRY_VERIFY(controls->barsShown());
    QCOMPARE(page->cursor().shape(), Qt::ArrowCursor);
    // The second movement comes 500 ms before the bars would hide and starts the wait afresh. That
    // is why they are still shown hideMs - 1 later, long past the first deadline.
    app.clock.advance(PlayerControls::hideMs - 500);
    QTest::mouseMove(app.navigator.windowHandle(), QPoint(310, 200));
    app.clock.advance(PlayerControls::hideMs - 1);
    QVERIFY(controls->barsShown());
    app.clock.advance(1);
    QVERIFY(!controls->barsShown());
    // The pointer goes with the bars, so nothing is left over the picture.
    QCOMPARE(page->cursor().shape(), Qt::BlankCursor);
    // barsShown() changes at once, while the button's own visibility is waited for.
    QTRY_VERIFY(!controls->button("play")->isVisible());
}

void TestPlayerScreen::theLauncherCompletesWhenThePageCloses()
{
    App app;
    // Both are written when the launcher's task ends, so they are declared before the task and
    // outlive it.
    Outcome<void> outcome;
    bool finished = false;
    auto task = testsupport::capture(Playback::movie(app.navigator.base(), app.services, app.movie("mp4"), false),
                                     &outcome, &finished);
    // The task runs as soon as it is called, up to the wait for its page; the page is therefore
    // already open without any polling.
    QCOMPARE(app.navigator.depth(), 1);
    auto* page = qobject_cast<PlayerScreen*>(app.navigator.top());
    QVERIFY(page);
    QVERIFY(!finished);
    key(page, Qt::Key_Escape);
    // Closing the page is what lets the launcher's coroutine finish, here without an error.
    QTRY_VERIFY(finished);
    QVERIFY(outcome.ok());
    QCOMPARE(app.navigator.depth(), 0);
}

// At the window's least size, the open channel list leaves every control
// of the bars in reach; a channel chosen there is what the opener hears of
// once the page is left.
void TestPlayerScreen::theOpenListLeavesTheControlsInReach()
{
    App app;
    app.navigator.resize(1024, 640);
    QList<LiveChannel> channels = app.channels(3);
    // The items are built twice, here and for open(), from the same arguments, so the addresses
    // prepared are the ones that get played.
    for (const PlayItem& item : PlayItems::live(app.session.xtream(), false, channels))
        app.prepare(item.url);
    Outcome<int> outcome;
    bool finished = false;
    auto task = testsupport::capture(
        PlayerScreen::open(app.navigator.base(), app.services, PlayItems::live(app.session.xtream(), false, channels), 0),
        &outcome, &finished);
    // open() returns just a task, so the page is fetched from the top of the navigator.
    QPointer<PlayerScreen> page = qobject_cast<PlayerScreen*>(app.navigator.top());
    QVERIFY(page);
    key(page, Qt::Key_L);
    page->controls()->wake();
    QTRY_VERIFY(page->controls()->button("fullscreen")->isVisible());
    const QRect list = page->channelList()->geometry();
    // QRect::right() is the last pixel inside, x + width - 1, so a list flush with the edge ends
    // at width() - 1.
    QVERIFY(list.width() == ChannelListPanel::panelWidth && list.right() == page->width() - 1);
    QList<QWidget*> controls{page->controls()->liveBadge()};
    for (const char* name : {"back", "report", "list", "play", "volume", "audio", "subtitles", "fullscreen"})
        controls << page->controls()->button(name);
    for (QWidget* w : std::as_const(controls)) {
        // The buttons sit in nested widgets; mapping them to the page gives the same coordinates
        // as the list's geometry, which the overlap test needs.
        const QRect at(w->mapTo(page, QPoint(0, 0)), w->size());
        QVERIFY2(w->isVisible() && page->rect().contains(at) && !at.intersects(list), qPrintable(w->objectName()));
    }
    // The list's button closes it; the bars take the whole width again.
    QTest::mouseClick(page->controls()->button("list"), Qt::LeftButton);
    QVERIFY(!page->listOpen());
    // The right end of the last button is 16 pixels from the page's edge, as it is without a list.
    QCOMPARE(page->controls()->button("fullscreen")->mapTo(page, QPoint(0, 0)).x() +
                 page->controls()->button("fullscreen")->width(),
             page->width() - 16);

    app.clock.advance(1000);
    key(page, Qt::Key_L);
    ChannelListView* view = page->channelList()->view();
    // Two and a half rows down is the middle of the third row, index 2.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, ChannelListView::rowHeight * 5 / 2));
    QCOMPARE(page->index(), 2);
    // The first Escape closes the list, the second leaves the page.
    key(page, Qt::Key_Escape);
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(finished);
    // The opener gets the channel last tuned, 2, and not the 0 it was opened with.
    QCOMPARE(outcome.value, std::optional<int>(2));
}

// The audio and subtitles chosen for an item come back when it is opened
// again in the same run, though its new player starts with the defaults.
void TestPlayerScreen::trackChoicesComeBackWithTheItem()
{
    App app;
    const PlayItem item = PlayItems::movie(app.session.xtream(), app.profiles, app.movie("mkv"), false);
    app.prepare(item.url);
    QPointer<PlayerScreen> page = app.push({item}, 0);
    Player* player = page->player();
    QTRY_VERIFY_WITH_TIMEOUT(page->started() && player->audioTracks().size() == 2, kWait);
    // The choices differ from what plays (a new player's defaults, unless a
    // line on the same port left a choice for the same address).
    const int other = player->currentAudio() == QString::number(player->audioTracks().at(1).id) ? 0 : 1;
    // Track ids are compared as text, the form currentAudio() returns; `other` is a place in the
    // list, not an id.
    const QString chosen = QString::number(player->audioTracks().at(other).id);
    // Turns the present state round: the first subtitle track if none is on, otherwise "no".
    const QString subtitle =
        player->currentSubtitle() == "no" ? QString::number(player->subtitleTracks().at(0).id) : "no";

    page->controls()->wake();
    QTest::mouseClick(page->controls()->button("audio"), Qt::LeftButton);
    QMenu* audio = page->findChild<QMenu*>("audioMenu");
    QVERIFY(audio);
    // Two fixed rows come first, so the track at place 1 is action 3.
    audio->actions().at(2 + other)->trigger();
    audio->close();
    // Enough time between the two button presses that they do not count as a double press.
    app.clock.advance(1000);
    QTest::mouseClick(page->controls()->button("subtitles"), Qt::LeftButton);
    QMenu* subtitles = page->findChild<QMenu*>("subtitleMenu");
    QVERIFY(subtitles);
    // Row 1 switches subtitles off, row 2 is the first track.
    subtitles->actions().at(subtitle == "no" ? 1 : 2)->trigger();
    subtitles->close();
    // Both choices must be in force before the page is left, as they are what the next opening is
    // measured against.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentAudio() == chosen && player->currentSubtitle() == subtitle, kWait);
    key(page, Qt::Key_Escape);
    QTRY_VERIFY(!page);

    page = app.push({item}, 0);
    // The earlier player went with its page, so the pointer has to be taken from the new one.
    player = page->player();
    QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
    // Polled, because the new player begins with its defaults and changes to the remembered tracks
    // afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentAudio() == chosen && player->currentSubtitle() == subtitle, kWait);
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because classes with Q_OBJECT are defined in this source file itself.
QTEST_MAIN(TestPlayerScreen)
#include "tst_player_screen.moc"
