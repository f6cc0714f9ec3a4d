// The multi-screen page with real players against the fake line's small
// catalogue: what a first visit shows, choosing channels and where the sound
// goes, the keys, the modes, the restore after a restart, the connection
// warning (with the line refusing streams past its limit), the chooser's
// search, a cell whose channel is down, and leaving with nothing left running.
#include "app_services.h"

#include "core/json.h"
#include "core/kids.h"

#include "core/live_watch.h"
#include "core/platform/prefs.h"
#include "frame/navigator.h"
#include "pages/multi/channel_picker.h"
#include "pages/multi/multi_cell.h"
#include "pages/multi/multi_screen.h"
#include "ui/buttons.h"
#include "ui/category_list.h"
#include "ui/channel_list.h"
#include "ui/filter_chip.h"
#include "ui/spinner.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <nlohmann/json.hpp>

using multi_screen::Cell;
using multi_screen::ChannelPicker;

namespace {

constexpr int kWait = 20'000;

// Threads of this process that the player library made, by their names.
int playerThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name.startsWith("mpv") || name == "demux" || name == "vo" || name == "ao" || name.startsWith("av:") ||
            name.startsWith("dec/") || name.startsWith("stream"))
            ++n;
    }
    return n;
}

// The window's keyboard is on w. (Whether the window itself is active is up
// to the display: the first picture surface makes it anew.)
bool focused(const QWidget* w)
{
    return w->window()->focusWidget() == w;
}

// Real services signed in to the fake line, and a window holding a page
// stack; the page opens over its base as the sidebar opens it.
struct App : AppServices {
    App() : AppServices({}, QDateTime::currentMSecsSinceEpoch()), navigator(new QWidget)
    {
        storeSignIn();
        runTask(session.init());
        runTask(session.refreshInfo());
        runTask(catalog.ensureLoaded());
        navigator.resize(1280, 760);
        navigator.show();
        navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&navigator));
    }
    ~App()
    {
        navigator.popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        line.releaseConnections();
    }

    // Mode and channels as an earlier run left them.
    void stored(int mode, const QList<int>& channels)
    {
        line.prefs->setInt(QString::fromLatin1(MultiScreen::modeKey), mode);
        for (int i = 0; i < channels.size(); ++i)
            if (channels[i])
                line.prefs->setInt(MultiScreen::channelKey(i), channels[i]);
    }

    MultiScreen* open()
    {
        page = MultiScreen::open(navigator.base(), services, nullptr, PlayerConfig::cell().silent());
        return page;
    }

    [[nodiscard]] Cell* cell(int i) const { return page->cell(i); }
    [[nodiscard]] bool playing(int i) const
    {
        Player* player = cell(i)->player();
        return player && player->isPlaying() && player->position() > 0 && cell(i)->started();
    }
    [[nodiscard]] int requests(int streamId) const
    {
        return line.server.count("/live/demo/demo1234/" + std::to_string(streamId) + ".ts");
    }
    void key(int k) const { QTest::keyClick(page, Qt::Key(k)); }
    void click(int i) const { QTest::mouseClick(cell(i), Qt::LeftButton, {}, cell(i)->rect().center()); }

    // Chooses a channel for the selected cell through the chooser, by search.
    void choose(const QString& search, int streamId) const
    {
        key(Qt::Key_Return);
        ChannelPicker* picker = page->picker();
        QVERIFY(picker);
        QTest::keyClicks(picker->searchField()->lineEdit(), search);
        const qsizetype row = picker->rows().rowOf(streamId);
        QVERIFY(row >= 0);
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                          picker->list()->itemRect(int(row)).center());
        QTRY_VERIFY(!page->picker());
    }

    Navigator navigator;
    QPointer<MultiScreen> page;
};

} // namespace

class TestMultiScreen : public QObject {
    Q_OBJECT
private slots:
    void init() { _app = std::make_unique<App>(); }
    // Players retire once their library instance has gone idle, a few turns
    // of the event loop after the page; the next test starts without them.
    void cleanup()
    {
        _app->navigator.popAll();
        QTRY_COMPARE_WITH_TIMEOUT(Player::instances(), 0, kWait);
        _app.reset();
    }

    void aFirstVisitShowsTwoEmptyCellsAndTheHelp();
    void choosingChannelsPlaysThemAndTheSoundFollowsTheSelection();
    void arrowKeysFollowTheGrid_data();
    void arrowKeysFollowTheGrid();
    void enlargingAndLeavingByEscape();
    void restoreAndModeChanges();
    void theConnectionWarning_data();
    void theConnectionWarning();
    void aLineAtItsLimitLeavesTheLastCellsDown();
    void theChooserSearchesEveryCategoryInLowerCase();
    void rulesThatHideChannelsEmptyTheirCellsAndTheChooser();
    void aDownCellReconnectsAloneAndReportsOnce();
    void leavingReleasesEveryPlayer();

private:
    std::unique_ptr<App> _app;
};

void TestMultiScreen::aFirstVisitShowsTwoEmptyCellsAndTheHelp()
{
    App& app = *_app;
    MultiScreen* page = app.open();
    QTRY_VERIFY(page->isVisible());
    QCOMPARE(page->mode(), 2);
    for (int i : {0, 1}) {
        QVERIFY(app.cell(i)->isVisible());
        QVERIFY(app.cell(i)->chooseButton()->isVisible());
        QCOMPARE(app.cell(i)->chooseButton()->text(), QStringLiteral("Elegir canal"));
        QVERIFY(!app.cell(i)->player());
    }
    QVERIFY(!app.cell(2)->isVisible() && !app.cell(3)->isVisible());
    QVERIFY(app.cell(0)->selected());
    QCOMPARE(page->connectionsLabel()->text(), QStringLiteral("Tu línea: 4 conexiones"));
    QVERIFY(page->modeChip(2)->selected() && !page->modeChip(4)->selected());
    QCOMPARE(page->notice(), QStringLiteral("Clic: elegir cuadro (el sonido lo sigue) · doble clic: en grande · "
                                            "Enter: cambiar canal · Esc: volver"));
    app.clock.advance(MultiScreen::helpSeconds * 1000 - 1);
    QVERIFY(!page->notice().isEmpty());
    app.clock.advance(1);
    QVERIFY(page->notice().isEmpty());
    QVERIFY(focused(page));
}

// Cell 0 first, then cell 1 by a click: choosing for cell 1 leaves it
// selected, with the sound, and cell 0 silent; both are kept for next time.
void TestMultiScreen::choosingChannelsPlaysThemAndTheSoundFollowsTheSelection()
{
    App& app = *_app;
    MultiScreen* page = app.open();
    QTRY_VERIFY(page->isVisible());
    app.choose(QStringLiteral("sol"), 1001);
    QTRY_VERIFY_WITH_TIMEOUT(app.playing(0), kWait);
    QCOMPARE(app.cell(0)->nameShown(), QStringLiteral("ES: Canal Sol"));
    QVERIFY(app.cell(0)->speakerShown());
    QVERIFY(app.cell(0)->actions()->isVisible());

    app.click(1);
    QCOMPARE(page->selected(), 1);
    app.choose(QStringLiteral("norte"), 1002);
    QCOMPARE(page->selected(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(app.playing(1), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(app.cell(1)->player()->volume(), 100.0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(app.cell(0)->player()->volume(), 0.0, kWait);
    QVERIFY(app.cell(1)->speakerShown() && !app.cell(0)->speakerShown());
    QVERIFY(app.cell(1)->actions()->isVisible() && !app.cell(0)->actions()->isVisible());
    QVERIFY(app.playing(0));

    QCOMPARE(app.line.prefs->getInt(QString::fromLatin1(MultiScreen::modeKey)), 2);
    QCOMPARE(app.line.prefs->getInt(MultiScreen::channelKey(0)), 1001);
    QCOMPARE(app.line.prefs->getInt(MultiScreen::channelKey(1)), 1002);
    QVERIFY(!app.line.prefs->contains(MultiScreen::channelKey(2)));

    // Back to cell 0 with the keyboard: the sound goes with it.
    app.key(Qt::Key_Left);
    QCOMPARE(page->selected(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(app.cell(0)->player()->volume(), 100.0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(app.cell(1)->player()->volume(), 0.0, kWait);
}

void TestMultiScreen::arrowKeysFollowTheGrid_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("selected");
    const int l = Qt::Key_Left, r = Qt::Key_Right, u = Qt::Key_Up, d = Qt::Key_Down;
    QTest::newRow("two: right") << 2 << QList<int>{r} << 1;
    QTest::newRow("two: right twice") << 2 << QList<int>{r, r} << 1;
    QTest::newRow("two: down does nothing") << 2 << QList<int>{d} << 0;
    QTest::newRow("two: down from 1 does nothing") << 2 << QList<int>{r, d} << 1;
    QTest::newRow("four: down from 1 to 3") << 4 << QList<int>{r, d} << 3;
    QTest::newRow("four: left from 3 to 2") << 4 << QList<int>{r, d, l} << 2;
    QTest::newRow("four: left from 2 does nothing") << 4 << QList<int>{d, l} << 2;
    QTest::newRow("four: up from 2 to 0") << 4 << QList<int>{d, u} << 0;
    QTest::newRow("four: down from 3 does nothing") << 4 << QList<int>{r, d, d} << 3;
}

void TestMultiScreen::arrowKeysFollowTheGrid()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, keys);
    QFETCH(int, selected);
    App& app = *_app;
    app.stored(mode, {});
    MultiScreen* page = app.open();
    QTRY_VERIFY(focused(page));
    for (int k : keys)
        app.key(k);
    QCOMPARE(page->selected(), selected);
    QVERIFY(focused(page));
    // Up from the top row reaches the mode choice, Down comes back.
    if (selected < 2) {
        app.key(Qt::Key_Up);
        QVERIFY(focused(page->modeChip(mode)));
        QTest::keyClick(page->modeChip(mode), Qt::Key_Down);
        QVERIFY(focused(page));
        QCOMPARE(page->selected(), selected);
    }
}

// F and a double click enlarge the selected cell; arrows do nothing then; Esc
// returns to the grid and a second Esc leaves. Removing an enlarged cell's
// channel returns to the grid as well.
void TestMultiScreen::enlargingAndLeavingByEscape()
{
    App& app = *_app;
    app.stored(4, {1001, 1002, 0, 0});
    MultiScreen* page = app.open();
    QTRY_VERIFY(focused(page));
    const int inTheGrid = app.cell(0)->width();
    app.key(Qt::Key_F);
    QCOMPARE(page->big(), std::optional<int>(0));
    QVERIFY(app.cell(0)->width() > inTheGrid * 3 / 2);
    QVERIFY(app.cell(0)->isVisible() && !app.cell(1)->isVisible() && !app.cell(2)->isVisible());
    QCOMPARE(app.cell(0)->bigButton()->toolTip(), QStringLiteral("Volver a los cuadros (Esc)"));
    for (int k : {Qt::Key_Right, Qt::Key_Down})
        app.key(k);
    QCOMPARE(page->selected(), 0);
    app.key(Qt::Key_Escape);
    QVERIFY(!page->big());
    QVERIFY(app.cell(1)->isVisible() && app.cell(2)->isVisible());

    // An empty cell does not enlarge.
    app.key(Qt::Key_Down);
    app.key(Qt::Key_F);
    QVERIFY(!page->big());

    app.key(Qt::Key_Up);
    app.key(Qt::Key_Right);
    QTest::mouseDClick(app.cell(1), Qt::LeftButton, {}, app.cell(1)->rect().center());
    QCOMPARE(page->big(), std::optional<int>(1));
    QTest::mouseClick(app.cell(1)->removeButton(), Qt::LeftButton);
    QVERIFY(!page->big());
    QVERIFY(!app.cell(1)->channel() && !app.cell(1)->player());
    QVERIFY(!app.line.prefs->contains(MultiScreen::channelKey(1)));

    app.key(Qt::Key_F); // cell 1 is empty now
    QVERIFY(!page->big());
    app.key(Qt::Key_Left);
    app.key(Qt::Key_F);
    QCOMPARE(page->big(), std::optional<int>(0));
    app.key(Qt::Key_Escape);
    QVERIFY(app.navigator.contains(page));
    app.key(Qt::Key_Escape);
    QVERIFY(!app.navigator.contains(page));
}

// A restart brings back the mode and the channels, cell 0 selected; an id the
// catalogue lost leaves its cell empty. Going to two cells stops the lower
// ones and keeps their channels; going back plays them again.
void TestMultiScreen::restoreAndModeChanges()
{
    App& app = *_app;
    app.stored(4, {1001, 1002, 1003, 999999});
    MultiScreen* page = app.open();
    QCOMPARE(page->mode(), 4);
    QCOMPARE(page->selected(), 0);
    for (int i : {0, 1, 2})
        QTRY_VERIFY_WITH_TIMEOUT(app.playing(i), kWait);
    QVERIFY(!app.cell(3)->channel());
    QVERIFY(app.cell(3)->chooseButton()->isVisible());
    QVERIFY(app.cell(3)->isVisible());

    app.click(2);
    QCOMPARE(page->selected(), 2);
    QTest::mouseClick(page->modeChip(2), Qt::LeftButton);
    QCOMPARE(page->mode(), 2);
    QCOMPARE(page->selected(), 0);
    QVERIFY(!app.cell(2)->player() && !app.cell(2)->isVisible());
    QCOMPARE(app.cell(2)->channel()->streamId(), 1003);
    QCOMPARE(app.line.prefs->getInt(QString::fromLatin1(MultiScreen::modeKey)), 2);
    QCOMPARE(app.line.prefs->getInt(MultiScreen::channelKey(2)), 1003);
    QVERIFY(!app.line.prefs->contains(MultiScreen::channelKey(3))); // rewritten at the save
    QTRY_COMPARE_WITH_TIMEOUT(app.line.server.openStreams(fakeline::kDemoUser), 2, kWait);

    const int asked = app.requests(1003);
    QTest::mouseClick(page->modeChip(4), Qt::LeftButton);
    QCOMPARE(page->mode(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(app.playing(2), kWait);
    QCOMPARE(app.requests(1003), asked + 1);
    QVERIFY(app.playing(0) && app.playing(1));
}

void TestMultiScreen::theConnectionWarning_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("warning");
    QTest::newRow("two") << 2 << QStringLiteral("Tu línea: 2 conexiones")
                         << QStringLiteral("Tu línea permite 2 pantallas a la vez: los demás cuadros no van a cargar.");
    QTest::newRow("one") << 1 << QStringLiteral("Tu línea: 1 conexión")
                         << QStringLiteral("Tu línea permite 1 pantalla a la vez: los demás cuadros no van a cargar.");
    QTest::newRow("four") << 4 << QStringLiteral("Tu línea: 4 conexiones") << QString();
    QTest::newRow("none given") << 0 << QString() << QString();
}

// At the switch to four cells; the top bar follows the account's number.
void TestMultiScreen::theConnectionWarning()
{
    QFETCH(int, max);
    QFETCH(QString, label);
    QFETCH(QString, warning);
    App& app = *_app;
    MultiScreen* page = app.open();
    QTRY_VERIFY(page->isVisible());
    app.line.server.setMaxConnections(fakeline::kDemoUser, max);
    runTask(app.session.refreshInfo());
    QCOMPARE(page->connectionsLabel()->isVisible(), !label.isEmpty());
    if (!label.isEmpty())
        QCOMPARE(page->connectionsLabel()->text(), label);
    app.clock.advance(MultiScreen::helpSeconds * 1000);
    QTest::mouseClick(page->modeChip(4), Qt::LeftButton);
    QCOMPARE(page->notice(), warning);
    if (warning.isEmpty())
        return;
    app.clock.advance(MultiScreen::warningSeconds * 1000 - 1);
    QCOMPARE(page->notice(), warning);
    app.clock.advance(1);
    QVERIFY(page->notice().isEmpty());
    // Back to two: a line of one still cannot show both.
    QTest::mouseClick(page->modeChip(2), Qt::LeftButton);
    QCOMPARE(page->notice(), max == 1 ? warning : QString());
}

// Four stored cells on a line that refuses a third stream: the warning shows
// at the start, before the help line; two cells play, the other two are down
// and keep asking.
void TestMultiScreen::aLineAtItsLimitLeavesTheLastCellsDown()
{
    App& app = *_app;
    app.line.server.setMaxConnections(fakeline::kDemoUser, 2);
    app.line.server.setEnforceConnections(true);
    runTask(app.session.refreshInfo());
    app.stored(4, {1001, 1002, 1003, 1004});
    MultiScreen* page = app.open();
    QVERIFY(page->notice().startsWith(QStringLiteral("Tu línea permite 2 pantallas")));
    QTRY_VERIFY_WITH_TIMEOUT(app.line.server.openStreams(fakeline::kDemoUser) == 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(app.cell(0)->watch()->downCount() + app.cell(1)->watch()->downCount() +
                                     app.cell(2)->watch()->downCount() + app.cell(3)->watch()->downCount() ==
                                 2,
                             kWait);
    app.clock.advance(LiveWatch::reconnectMs);
    int down = 0, playing = 0;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 down = playing = 0;
                                 for (int i = 0; i < 4; ++i) {
                                     down += app.cell(i)->down() && app.cell(i)->downView()->isVisible();
                                     playing += app.playing(i);
                                 }
                                 return down == 2 && playing == 2;
                             }()),
                             kWait);
    app.clock.advance(MultiScreen::warningSeconds * 1000 - LiveWatch::reconnectMs);
    QVERIFY(page->notice().startsWith(QStringLiteral("Clic: elegir cuadro")));
}

// A plain lower-case match over every category: "canal" finds channels in two
// categories, the case does not matter but accents do; a category ends the search.
void TestMultiScreen::theChooserSearchesEveryCategoryInLowerCase()
{
    App& app = *_app;
    MultiScreen* page = app.open();
    QTRY_VERIFY(focused(page));
    app.key(Qt::Key_Return);
    ChannelPicker* picker = page->picker();
    QVERIFY(picker);
    QTRY_VERIFY(focused(picker->searchField()->lineEdit()));
    QCOMPARE(picker->category(), QStringLiteral("1"));
    QCOMPARE(picker->categories()->selected(), QStringLiteral("1"));
    QCOMPARE(picker->rows().size(), 4);

    const auto ids = [picker] {
        QList<int> out;
        for (const LiveChannel& c : picker->rows().toList())
            out << c.streamId();
        return out;
    };
    QLineEdit* field = picker->searchField()->lineEdit();
    QTest::keyClicks(field, QStringLiteral("CaNaL"));
    QCOMPARE(ids(), (QList<int>{1001, 1004, 1010}));
    QVERIFY(picker->categories()->selected().isEmpty());
    field->clear();
    field->insert(QStringLiteral("pequeñ")); // typed: the test keyboard has no ñ
    QCOMPARE(ids(), (QList<int>{1012}));
    field->clear();
    QTest::keyClicks(field, QStringLiteral("pequen"));
    QVERIFY(ids().isEmpty());
    QVERIFY(picker->emptyShown());

    QTest::mouseClick(picker->categories()->viewport(), Qt::LeftButton, {},
                      picker->categories()->itemRect(2).center());
    QCOMPARE(picker->searchField()->text(), QString());
    QCOMPARE(picker->category(), QStringLiteral("3"));
    QCOMPARE(picker->categories()->selected(), QStringLiteral("3"));
    QCOMPARE(ids(), (QList<int>{1009, 1010, 1011, 1012}));

    // Down from the field into the list, Enter picks.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    QVERIFY(focused(picker->list()));
    QTest::keyClick(picker->list(), Qt::Key_Down);
    QTest::keyClick(picker->list(), Qt::Key_Return);
    QTRY_VERIFY(!page->picker());
    QCOMPARE(app.cell(0)->channel()->streamId(), 1010);

    // Closing picks nothing.
    app.key(Qt::Key_Return);
    QVERIFY(page->picker());
    QTest::keyClick(page->picker()->searchField()->lineEdit(), Qt::Key_Escape);
    QTRY_VERIFY(!page->picker());
    QCOMPARE(app.cell(0)->channel()->streamId(), 1010);
}

// Kids rules put in force while the page is open (the configuration
// changed): the cells whose channels they hide let them go, the chooser shows
// only what they let through, and the stored choice comes back without them.
void TestMultiScreen::rulesThatHideChannelsEmptyTheirCellsAndTheChooser()
{
    App& app = *_app;
    app.stored(2, {1001, 1010});
    MultiScreen* page = app.open();
    QTRY_VERIFY_WITH_TIMEOUT(app.playing(0) && app.playing(1), kWait);
    app.key(Qt::Key_Return);
    ChannelPicker* picker = page->picker();
    QVERIFY(picker);
    QTest::keyClicks(picker->searchField()->lineEdit(), QStringLiteral("canal"));
    QCOMPARE(picker->rows().size(), 3);

    app.catalog.setKidRules(KidRules::fromConfig(Json()));
    QVERIFY(!app.cell(0)->channel());
    QVERIFY(!app.cell(0)->player());
    QCOMPARE(app.cell(1)->channel()->streamId(), 1010);
    QVERIFY(app.playing(1));
    QCOMPARE(picker->rows().size(), 1);
    QCOMPARE(picker->rows().at(0).streamId(), 1010);
    QStringList categories;
    for (const CategoryEntry& e : picker->categories()->entries())
        categories << e.label;
    QCOMPARE(categories, QStringList{"INFANTIL"});
    picker->searchField()->lineEdit()->clear();
    QCOMPARE(picker->category(), QStringLiteral("3"));
    QCOMPARE(picker->rows().size(), 4);

    QTest::keyClick(picker->searchField()->lineEdit(), Qt::Key_Escape);
    QTRY_VERIFY(!page->picker());
    QCOMPARE(app.line.prefs->getInt(MultiScreen::channelKey(0)), 1001);
    app.catalog.setKidRules(std::nullopt);
    QCOMPARE(app.cell(0)->channel()->streamId(), 1001);
    QTRY_VERIFY_WITH_TIMEOUT(app.playing(0), kWait);
}

// Cell 0's channel answers 404: one report, the down look from the second
// failure, a new request every 3 s, and cell 1 playing on untouched; once the
// channel is back, cell 0 plays again.
void TestMultiScreen::aDownCellReconnectsAloneAndReportsOnce()
{
    App& app = *_app;
    fakeline::Fault gone;
    gone.status = 404;
    gone.path = "/live/demo/demo1234/1001.ts";
    app.line.server.setFault(gone);
    app.stored(2, {1001, 1002});
    MultiScreen* page = app.open();
    QTRY_VERIFY_WITH_TIMEOUT(app.playing(1), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(app.cell(0)->watch()->downCount(), 1, kWait);
    QVERIFY(!app.cell(0)->downView()->isVisible());
    QVERIFY(app.cell(0)->spinner()->isVisible());
    for (int round = 2; round <= 4; ++round) {
        app.clock.advance(LiveWatch::reconnectMs - 1);
        QCOMPARE(app.requests(1001), round - 1);
        app.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(app.cell(0)->watch()->downCount(), round, kWait);
        QCOMPARE(app.requests(1001), round);
    }
    QVERIFY(app.cell(0)->down() && app.cell(0)->downView()->isVisible());
    QVERIFY(!app.cell(0)->spinner()->isVisible());
    QVERIFY(app.playing(1));
    QCOMPARE(app.requests(1002), 1);

    const std::vector<std::string> reports = app.line.server.failureReports();
    QCOMPARE(reports.size(), size_t(1));
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(reports.front())).object();
    QCOMPARE(report.value(u"contenido").toString(), QStringLiteral("ES: Canal Sol"));
    QCOMPARE(report.value(u"contenido_tipo").toString(), QStringLiteral("vivo"));
    QCOMPARE(report.value(u"detalle").toString(), QStringLiteral("multipantalla"));
    QCOMPARE(report.value(u"error").toString(), QStringLiteral("NO_ARRANCA"));

    app.line.server.clearFaults();
    app.clock.advance(LiveWatch::reconnectMs);
    QTRY_VERIFY_WITH_TIMEOUT(app.playing(0), kWait);
    QVERIFY(!app.cell(0)->downView()->isVisible());
    QCOMPARE(app.line.server.failureReports().size(), size_t(1));
    Q_UNUSED(page);
}

// Nothing of the players outlives the page: no player object, no stream
// open at the line, no thread of the player library.
void TestMultiScreen::leavingReleasesEveryPlayer()
{
    App& app = *_app;
    // The process keeps one idle instance of the library from the first
    // player on (it holds the decoders' log); it is not the page's.
    delete new Player(PlayerConfig::cell().silent());
    QCOMPARE(Player::instances(), 0);
    QTRY_COMPARE(Player::terminating(), 0);
    const int threadsBefore = playerThreads();
    app.stored(4, {1001, 1002, 1003, 1004});
    MultiScreen* page = app.open();
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(app.playing(i), kWait);
    QCOMPARE(page->findChildren<Player*>().size(), 4);
    QVERIFY(playerThreads() > threadsBefore);
    QCOMPARE(app.line.server.openStreams(fakeline::kDemoUser), 4);

    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QVERIFY(!app.navigator.contains(page));
    QCOMPARE(page->findChildren<Player*>().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(app.line.server.openStreams(fakeline::kDemoUser), 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Player::instances(), 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(Player::terminating(), 0, kWait);
    QCOMPARE(playerThreads(), threadsBefore);
    QTRY_VERIFY(!app.page);
}

// Real pictures need a real display when there is one (the suite runs under Xvfb).
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestMultiScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_multi_screen.moc"
