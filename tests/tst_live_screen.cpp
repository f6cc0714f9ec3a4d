// The live TV section driven like a user, with keys and clicks, against the
// fake line's small catalogue: categories, search, favourites, the preview,
// full screen and back, leaving the section, and the guide's answers.
#include "app_services.h"

#include "core/guide_listings.h"
#include "core/kids.h"
#include "core/guide_store.h"
#include "core/now_next.h"
#include "frame/navigator.h"
#include "pages/guide/guide_grid.h"
#include "pages/guide/guide_page.h"
#include "pages/player/player_screen.h"
#include "sections/live/live_screen.h"
#include "sections/live/live_screen_panel.h"
#include "ui/buttons.h"
#include "ui/category_list.h"
#include "ui/channel_down.h"
#include "ui/channel_list.h"
#include "ui/common.h"
#include "ui/guide_card.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <nlohmann/json.hpp>

using live_screen::PreviewPanel;

namespace {

// A channel's short guide, counted while it runs.
QCoro::Task<QList<EpgEntry>> countedShortGuide(Xtream line, int streamId, int* running)
{
    ++*running;
    struct Done {
        int* running;
        ~Done() { --*running; }
    } done{running};
    co_return co_await line.shortEpg(streamId, 4);
}

constexpr int kWait = 20'000;

// Real services signed in to the fake line's small catalogue, and the screen
// as the base of a window's page stack, the way the shell shows it.
struct App : AppServices {
    // `unreadable`: the action whose answer comes blank, as no list.
    explicit App(const char* unreadable = nullptr)
        : AppServices({}, QDateTime::currentMSecsSinceEpoch()), guide(line.http, clock, line.dir.filePath("support"))
    {
        services.guide = &guide;
        if (unreadable) {
            fakeline::Fault blank;
            blank.path = "/player_api.php";
            blank.action = unreadable;
            blank.body = " ";
            line.server.setFault(blank);
        }
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
        screen = new LiveScreen(services, nullptr, PlayerConfig::preview().silent());
        navigator = std::make_unique<Navigator>(screen);
        navigator->resize(1280, 760);
        navigator->show();
    }
    ~App()
    {
        navigator->popAll();
        navigator.reset();
        line.releaseConnections();
    }

    [[nodiscard]] ChannelList* list() const { return screen->channelList(); }
    [[nodiscard]] PreviewPanel* panel() const { return screen->previewPanel(); }
    [[nodiscard]] QList<int> ids() const
    {
        QList<int> out;
        for (qsizetype i = 0; i < screen->channels().size(); ++i)
            out << screen->channels().at(i).streamId();
        return out;
    }
    [[nodiscard]] int rowOf(int streamId) const { return int(screen->channels().rowOf(streamId)); }
    [[nodiscard]] PlayerScreen* playerPage() const { return qobject_cast<PlayerScreen*>(navigator->top()); }
    // Requests for one live stream's file.
    [[nodiscard]] int streamRequests(int streamId) const
    {
        const std::string path = "/live/demo/demo1234/" + std::to_string(streamId) + ".ts";
        return line.server.count(path);
    }

    void chooseCategory(const QString& id)
    {
        CategoryList* categories = screen->categories();
        for (int i = 0; i < int(categories->entries().size()); ++i)
            if (categories->entries()[size_t(i)].id == id)
                QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, categories->itemRect(i).center());
        QCOMPARE(screen->selectedCategory(), id);
    }
    void type(const QString& text) { QTest::keyClicks(screen->searchField()->lineEdit(), text); }
    void clickRow(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->itemRect(row).center());
    }
    void clickStar(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->starRect(row).center());
    }
    [[nodiscard]] bool playing() const
    {
        Player* player = screen->previewPlayer();
        return player && player->isPlaying() && player->position() > 0;
    }

    GuideStore guide;
    QPointer<LiveScreen> screen;
    std::unique_ptr<Navigator> navigator;
};

} // namespace

class TestLiveScreen : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsCategoriesWithTheirCounts();
    void filtersByNameAndNumber_data();
    void filtersByNameAndNumber();
    void favouritesToggleWithoutPreviewing();
    void previewStartsAndSwitchesOnOnePlayer();
    void fullScreenPlaysTheListAndThePreviewComesBack();
    void leavingTheSectionStopsThePreview();
    void rulesThatHideTheSelectionDropIt();
    void aPlayerOfChannelsOtherRulesHideCloses();
    void thePanelKeepsItsWidthWhenTheGuideScrolls();
    void aDeadPreviewShowsTheChannelDownAndComesBack();
    void aLateGuideAnswerIsDropped();
    void guideTimesInSpanish();
    void guideShowsOnlyWhatIsLeft_data();
    void guideShowsOnlyWhatIsLeft();
    void programmeGuideActsOnWhatTheFocusIsOn();
    void programmeGuideWithoutAWholeGuideAsksRowByRow();
    void rowsShowTheirProgrammeOnlyWhileInView();
    void channelsThatCouldNotBeReadSaySo();
    void arrowsCrossTheColumns();

private:
    std::unique_ptr<App> _app;
};

void TestLiveScreen::init()
{
    _app = std::make_unique<App>();
    QVERIFY(QTest::qWaitForWindowExposed(_app->navigator.get()));
    QCOMPARE(_app->catalog.status(), CatalogStatus::Ready);
}

void TestLiveScreen::cleanup()
{
    _app.reset();
}

void TestLiveScreen::listsCategoriesWithTheirCounts()
{
    App& app = *_app;
    QStringList shown;
    for (const CategoryEntry& e : app.screen->categories()->entries())
        shown << QStringLiteral("%1|%2|%3").arg(e.id, e.label).arg(e.count);
    // The event category "EVENTOS PPV" is left out, and its channels with it.
    QCOMPARE(shown,
             QStringList({"__all|Todos los canales|8", "__fav|Favoritos|0", "1|ES: NACIONALES|4", "3|INFANTIL|4"}));
    QCOMPARE(app.screen->categories()->selected(), QStringLiteral("__all"));
    QCOMPARE(app.ids(), QList<int>({1001, 1002, 1003, 1004, 1009, 1010, 1011, 1012}));
    QVERIFY(app.panel()->placeholder());
    QCOMPARE(app.panel()->placeholder()->message(),
             QStringLiteral("Elige un canal para verlo aquí.\nDoble clic para pantalla completa."));
}

void TestLiveScreen::filtersByNameAndNumber_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("name, any case, blanks around") << "__all"
                                                   << "  CANAL " << QList<int>{1001, 1004, 1010};
    QTest::newRow("accents make no difference") << "__all"
                                                << "pequenin" << QList<int>{1012};
    QTest::newRow("accented query") << "__all"
                                    << "PEQUEÑÍN" << QList<int>{1012};
    QTest::newRow("exact number") << "__all"
                                  << "10" << QList<int>{1010};
    QTest::newRow("leading zero is no number") << "__all"
                                               << "01" << QList<int>{};
    // 10, 11 and 12 hold a 1 in their numbers, not in their names.
    QTest::newRow("number is matched whole") << "__all"
                                             << "1" << QList<int>{1001};
    QTest::newRow("number inside a category") << "3"
                                              << "9" << QList<int>{1009};
    QTest::newRow("no match") << "3"
                              << "sol" << QList<int>{};
}

void TestLiveScreen::filtersByNameAndNumber()
{
    QFETCH(QString, category);
    QFETCH(QString, query);
    QFETCH(QList<int>, expected);
    App& app = *_app;
    app.chooseCategory(category);
    app.type(query);
    QCOMPARE(app.ids(), expected);
    if (expected.isEmpty()) {
        QVERIFY(app.screen->channelsEmpty());
        QCOMPARE(app.screen->channelsEmpty()->message(), QStringLiteral("No hay canales"));
    } else {
        QVERIFY(!app.screen->channelsEmpty());
        QCOMPARE(app.list()->count(), expected.size());
    }

    // The query outlives a change of category; the clear button empties both.
    app.chooseCategory(QStringLiteral("__all"));
    QCOMPARE(app.screen->searchField()->text(), query);
    auto* clear = app.screen->searchField()->findChild<IconButton*>();
    QVERIFY(clear && clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(app.screen->searchField()->text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(app.ids().size(), 8);
}

void TestLiveScreen::favouritesToggleWithoutPreviewing()
{
    App& app = *_app;
    app.chooseCategory(QStringLiteral("__fav"));
    QVERIFY(app.screen->channelsEmpty());
    QCOMPARE(app.screen->channelsEmpty()->message(),
             QStringLiteral("Marca canales con la estrella\npara tenerlos aquí"));

    app.chooseCategory(QStringLiteral("__all"));
    const int canalChispas = app.rowOf(1010), antena = app.rowOf(1003);
    QVERIFY(!app.list()->starShown(antena)); // hidden until the row is highlighted
    app.clickStar(canalChispas);
    app.clickStar(antena);
    QVERIFY(app.profiles.isFavLive(1010) && app.profiles.isFavLive(1003));
    QVERIFY(app.list()->starShown(antena));
    // A star is not a row: nothing was selected and no player was made.
    QVERIFY(!app.screen->selectedChannel());
    QVERIFY(!app.screen->previewPlayer());
    QCOMPARE(app.line.server.count("/player_api.php", "get_short_epg"), 0);

    // The tooltip says what a click would do.
    QHelpEvent help(QEvent::ToolTip, app.list()->starRect(antena).center(),
                    app.list()->viewport()->mapToGlobal(app.list()->starRect(antena).center()));
    QApplication::sendEvent(app.list()->viewport(), &help);
    QCOMPARE(QToolTip::text(), QStringLiteral("Quitar de favoritos"));

    // A favourite that is no longer in the catalogue counts but is not listed.
    app.profiles.toggleFavLive(999999);
    app.chooseCategory(QStringLiteral("__fav"));
    QCOMPARE(app.ids(), QList<int>({1010, 1003})); // in the order they were marked
    QCOMPARE(app.screen->categories()->entries()[1].count, 3);

    // Taking the star off in the favourites list drops the row at once.
    app.clickStar(app.rowOf(1010));
    QCOMPARE(app.ids(), QList<int>({1003}));
    QCOMPARE(app.screen->categories()->entries()[1].count, 2);
    QVERIFY(!app.screen->selectedChannel());
}

void TestLiveScreen::previewStartsAndSwitchesOnOnePlayer()
{
    App& app = *_app;
    app.clickRow(app.rowOf(1001));
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1001);
    QVERIFY(app.screen->previewing());
    QVERIFY(!app.panel()->videoArea()->overlay()->playButton()->isVisible());
    QCOMPARE(app.panel()->nameLabel()->text(), QStringLiteral("ES: Canal Sol"));
    QCOMPARE(app.panel()->numberLabel()->text(), QStringLiteral("Canal 1"));
    QPointer<Player> player = app.screen->previewPlayer();
    QVERIFY(player);
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return !app.panel()->guideCards().isEmpty(); }, kWait));
    int onNow = 0;
    for (GuideCard* card : app.panel()->guideCards())
        onNow += card->onNow();
    QCOMPARE(onNow, 1);

    // The star of the info row toggles the favourite and leaves the preview be.
    QTest::mouseClick(app.panel()->favouriteButton(), Qt::LeftButton);
    QVERIFY(app.profiles.isFavLive(1001));
    QCOMPARE(app.panel()->favouriteButton()->text(), QStringLiteral("En favoritos"));
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1001);
    QVERIFY(app.screen->previewing());

    // Hovering the picture fades in "Pantalla completa"; leaving fades it out.
    live_screen::VideoOverlay* overlay = app.panel()->videoArea()->overlay();
    QWindow* window = app.navigator->windowHandle();
    QTest::mouseMove(window, overlay->mapTo(app.navigator.get(), overlay->rect().center()));
    QVERIFY(QTest::qWaitFor([&] { return overlay->fade() == 1.0; }, kWait));
    QVERIFY(overlay->fullscreenButton()->isVisible());
    QTest::mouseMove(window, app.list()->mapTo(app.navigator.get(), QPoint(5, 5)));
    QVERIFY(QTest::qWaitFor([&] { return overlay->fade() == 0.0; }, kWait));
    QVERIFY(!overlay->fullscreenButton()->isVisible());

    // Another row, chosen with the keys: the same player switches to the other stream.
    app.list()->setFocus(Qt::TabFocusReason);
    QCOMPARE(app.list()->tracker().current(), 0);
    for (int i = 0; i < app.rowOf(1009); ++i)
        QTest::keyClick(app.list(), Qt::Key_Down);
    QTest::keyClick(app.list(), Qt::Key_Return);
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1009);
    QCOMPARE(app.panel()->favouriteButton()->text(), QStringLiteral("Favorito"));
    QVERIFY(QTest::qWaitFor([&] { return app.streamRequests(1009) > 0; }, kWait));
    QCOMPARE(app.screen->previewPlayer(), player.data());
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));
}

void TestLiveScreen::fullScreenPlaysTheListAndThePreviewComesBack()
{
    App& app = *_app;
    app.type(QStringLiteral("canal"));
    app.clickRow(app.rowOf(1004));
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));

    // Enter with the focus in the panel: the filtered list, at the selected channel.
    app.panel()->body()->setFocus();
    QTest::keyClick(app.panel()->body(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return app.playerPage() != nullptr; }, kWait));
    PlayerScreen* page = app.playerPage();
    QStringList titles;
    for (const PlayItem& item : page->items())
        titles << item.title;
    QCOMPARE(titles, QStringList({"ES: Canal Sol", "ES: Canal Estrella", "Canal Chispas"}));
    QCOMPARE(page->index(), 1);
    QVERIFY(!app.screen->previewing());
    QVERIFY(app.screen->fullscreenOpen());

    // Zapping in the player: the preview comes back on the channel last
    // watched there, chosen in the column.
    QTest::keyClick(page, Qt::Key_PageDown);
    QCOMPARE(page->index(), 2);
    QTest::keyClick(page, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->fullscreenOpen(); }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return app.screen->isVisible(); }, kWait));
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1010);
    QCOMPARE(app.list()->current(), app.rowOf(1010));
    app.clock.advance(LiveScreen::restartMs - 1);
    QVERIFY(!app.screen->previewing());
    app.clock.advance(1);
    QVERIFY(app.screen->previewing());
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1010);
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));
    app.clickRow(app.rowOf(1004));
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));

    // A search that hides the selected channel: it still plays, ahead of the list.
    app.type(QStringLiteral(" chispas"));
    QCOMPARE(app.ids(), QList<int>({1010}));
    QTest::mouseClick(app.panel()->watchButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return app.playerPage() != nullptr; }, kWait));
    titles.clear();
    for (const PlayItem& item : app.playerPage()->items())
        titles << item.title;
    QCOMPARE(titles, QStringList({"ES: Canal Estrella", "Canal Chispas"}));
    QCOMPARE(app.playerPage()->index(), 0);
    QTest::keyClick(app.playerPage(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->fullscreenOpen(); }, kWait));

    // A double click on a row goes full screen from the list too; leaving the
    // section before the delay is up keeps the preview off.
    app.list()->setFocus();
    QTest::mouseDClick(app.list()->viewport(), Qt::LeftButton, {}, app.list()->itemRect(app.rowOf(1010)).center());
    QVERIFY(QTest::qWaitFor([&] { return app.playerPage() != nullptr; }, kWait));
    QCOMPARE(app.playerPage()->items().size(), 1);
    QCOMPARE(app.playerPage()->item().title, QStringLiteral("Canal Chispas"));
    QTest::keyClick(app.playerPage(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->fullscreenOpen(); }, kWait));
    app.screen->hide();
    app.clock.advance(LiveScreen::restartMs);
    QVERIFY(!app.screen->previewing());
}

// Kids rules put in force while an adult's category and channel show: the
// column falls back to every channel the rules let through, and the preview,
// its buttons and its guide let go of the channel; one the rules keep stays.
void TestLiveScreen::rulesThatHideTheSelectionDropIt()
{
    App& app = *_app;
    app.chooseCategory(QStringLiteral("3"));
    app.clickRow(app.rowOf(1010));
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));
    app.catalog.setKidRules(KidRules::fromConfig(Json()));
    QCOMPARE(app.screen->selectedCategory(), QStringLiteral("3"));
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1010);
    QVERIFY(app.screen->previewing());
    app.catalog.setKidRules(std::nullopt);

    app.chooseCategory(QStringLiteral("1"));
    app.clickRow(app.rowOf(1004));
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->guideLoading(); }, kWait));
    QVERIFY(!app.screen->guide().isEmpty());

    app.catalog.setKidRules(KidRules::fromConfig(Json()));
    QCOMPARE(app.screen->selectedCategory(), QStringLiteral("__all"));
    QCOMPARE(app.screen->categories()->selected(), QStringLiteral("__all"));
    QCOMPARE(app.ids(), QList<int>({1009, 1010, 1011, 1012}));
    QVERIFY(!app.screen->selectedChannel());
    QVERIFY(!app.screen->previewing());
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->previewPlayer()->isPlaying(); }, kWait));
    QVERIFY(app.screen->guide().isEmpty());
    QVERIFY(app.panel()->placeholder());
    QCOMPARE(app.list()->current(), -1);

    // Nothing left to play: Enter in the panel and the guide's button give no adult channel.
    const int before = app.streamRequests(1004);
    QTest::keyClick(app.panel(), Qt::Key_Return);
    QVERIFY(!app.playerPage());
    QCOMPARE(app.streamRequests(1004), before);
}

// The configuration brings other kids rules while a list plays full screen:
// a list they cut into closes; one they leave whole plays on.
void TestLiveScreen::aPlayerOfChannelsOtherRulesHideCloses()
{
    App& app = *_app;
    app.chooseCategory(QStringLiteral("3"));
    QTest::mouseDClick(app.list()->viewport(), Qt::LeftButton, {}, app.list()->itemRect(0).center());
    QVERIFY(QTest::qWaitFor([&] { return app.playerPage() != nullptr; }, kWait));
    app.catalog.setKidRules(KidRules::fromConfig(Json()));
    QVERIFY(app.playerPage());
    app.catalog.setKidRules(std::nullopt);
    QVERIFY(app.playerPage());
    QTest::keyClick(app.playerPage(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->fullscreenOpen(); }, kWait));

    app.chooseCategory(QStringLiteral("1"));
    QTest::mouseDClick(app.list()->viewport(), Qt::LeftButton, {}, app.list()->itemRect(0).center());
    QVERIFY(QTest::qWaitFor([&] { return app.playerPage() != nullptr; }, kWait));
    app.catalog.setKidRules(KidRules::fromConfig(Json()));
    QVERIFY(!app.playerPage());
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->fullscreenOpen(); }, kWait));
    // The channel the player ended on is not brought back under rules that hide it.
    const std::optional<LiveChannel>& selected = app.screen->selectedChannel();
    QVERIFY(!selected || app.catalog.liveById(selected->streamId()));
}

void TestLiveScreen::thePanelKeepsItsWidthWhenTheGuideScrolls()
{
    App& app = *_app;
    app.clickRow(app.rowOf(1004));
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->guideLoading(); }, kWait));
    QScrollBar* bar = app.panel()->findChild<QScrollArea*>()->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    const int withBar = app.panel()->videoArea()->width();
    app.panel()->setGuide({}, false, app.clock.now());
    QTRY_VERIFY(!bar->isVisible());
    QTest::qWait(20);
    QCOMPARE(app.panel()->videoArea()->width(), withBar);
}

void TestLiveScreen::leavingTheSectionStopsThePreview()
{
    App& app = *_app;
    app.clickRow(app.rowOf(1002));
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));
    app.screen->left(); // the shell moves to another section, then hides this one
    QVERIFY(!app.screen->previewing());
    QVERIFY(!app.screen->inView());
    app.screen->hide();
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->previewPlayer()->isPlaying(); }, kWait));
    app.screen->show();
    app.screen->entered();
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1002);
    QVERIFY(!app.screen->previewing());
    QVERIFY(app.panel()->videoArea()->overlay()->playButton()->isVisible());
    QVERIFY(!app.screen->videoSurface()->isVisible());

    // The play button starts it again.
    QTest::mouseClick(app.panel()->videoArea()->overlay()->playButton(), Qt::LeftButton);
    QVERIFY(app.screen->previewing());
    QVERIFY(QTest::qWaitFor([&] { return app.playing(); }, kWait));
}

// A preview whose channel answers nothing playable: asked for again every
// 3 s, the channel-down look from the second failure, nothing reported; once
// the channel is back the picture returns and the look goes.
void TestLiveScreen::aDeadPreviewShowsTheChannelDownAndComesBack()
{
    App& app = *_app;
    fakeline::Fault gone;
    gone.status = 404;
    gone.path = "/live/demo/demo1234/1001.ts";
    app.line.server.setFault(gone);
    app.clickRow(app.rowOf(1001));
    LiveWatch* watch = app.screen->previewWatch();
    ChannelDownOverlay* down = app.panel()->videoArea()->channelDown();
    QVERIFY(QTest::qWaitFor([&] { return watch->downCount() == 1; }, kWait));
    QVERIFY(!down->isVisible());
    app.clock.advance(LiveWatch::reconnectMs - 1);
    QCOMPARE(app.streamRequests(1001), 1);
    app.clock.advance(1);
    QVERIFY(QTest::qWaitFor([&] { return app.streamRequests(1001) == 2 && watch->down(); }, kWait));
    QVERIFY(down->isVisible());
    QCOMPARE(down->texts(), QStringList({"Canal caído", "Reconectando solo cada 3 segundos…"}));

    app.line.server.clearFaults();
    app.clock.advance(LiveWatch::reconnectMs);
    QVERIFY(QTest::qWaitFor([&] { return app.playing() && !down->isVisible(); }, kWait));
    QVERIFY(app.line.server.failureReports().empty());
}

void TestLiveScreen::aLateGuideAnswerIsDropped()
{
    App& app = *_app;
    fakeline::Fault slow;
    slow.path = "/player_api.php";
    slow.action = "get_short_epg";
    slow.delayMs = 1500;
    app.line.server.setFault(slow);
    app.clickRow(app.rowOf(1001));
    QVERIFY(QTest::qWaitFor([&] { return app.line.server.count("/player_api.php", "get_short_epg") == 1; }, kWait));
    app.line.server.clearFaults();
    app.clickRow(app.rowOf(1002));
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->guideLoading(); }, kWait));
    const QList<EpgEntry> second = app.screen->guide();
    QVERIFY(!second.isEmpty());

    // The first channel's answer lands afterwards and changes nothing.
    QVERIFY(QTest::qWaitFor([&] { return app.line.server.count("/player_api.php", "get_short_epg") == 2; }, kWait));
    QTest::qWait(2000);
    QCOMPARE(app.screen->guide().size(), second.size());
    for (qsizetype i = 0; i < second.size(); ++i)
        QCOMPARE(app.screen->guide().at(i).title, second.at(i).title);
    QVERIFY(!app.screen->guideLoading());
    QCOMPARE(app.screen->selectedChannel()->streamId(), 1002);
}

void TestLiveScreen::guideTimesInSpanish()
{
    // The locale keeps "p. m." together with a no-break space.
    const QDate day(2026, 3, 1);
    QCOMPARE(GuideCard::timeText(QDateTime(day, QTime(13, 5))), QStringLiteral("1:05 p.\u00A0m."));
    QCOMPARE(GuideCard::timeText(QDateTime(day, QTime(0, 30))), QStringLiteral("12:30 a.\u00A0m."));
}

void TestLiveScreen::guideShowsOnlyWhatIsLeft_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("later");
    QTest::addColumn<QString>("message");
    QTest::newRow("failed guide") << 500 << qint64(0) << "Este canal no tiene guía disponible.";
    // The fake guide covers about a day: two days later every entry has ended,
    // is no guide either.
    QTest::newRow("only past entries") << 0 << qint64(2) * 24 * 3600 * 1000 << "Este canal no tiene guía disponible.";
}

void TestLiveScreen::guideShowsOnlyWhatIsLeft()
{
    QFETCH(int, status);
    QFETCH(qint64, later);
    QFETCH(QString, message);
    App& app = *_app;
    if (status) {
        fakeline::Fault fault;
        fault.path = "/player_api.php";
        fault.action = "get_short_epg";
        fault.status = status;
        app.line.server.setFault(fault);
    }
    app.clock.advance(later);
    app.clickRow(app.rowOf(1003));
    QVERIFY(app.panel()->guideSpinnerShown());
    QVERIFY(QTest::qWaitFor([&] { return !app.screen->guideLoading(); }, kWait));
    QVERIFY(!app.panel()->guideSpinnerShown());
    QCOMPARE(app.screen->guide().isEmpty(), status != 0);
    QCOMPARE(app.panel()->guideCards().size(), 0);
    QCOMPARE(app.panel()->guideMessage(), message);
}

// The whole guide over the list the column shows: Enter plays what is on now,
// plays a kept programme from its start, and says why it cannot otherwise.
void TestLiveScreen::programmeGuideActsOnWhatTheFocusIsOn()
{
    App& app = *_app;
    QTest::mouseClick(app.screen->guideButton(), Qt::LeftButton);
    auto* page = qobject_cast<GuidePage*>(app.navigator->top());
    QVERIFY(page);
    QCOMPARE(page->channels().size(), app.screen->channels().size());
    QVERIFY(QTest::qWaitFor([&] { return app.guide.status() == GuideStore::Status::Ready; }, kWait));
    GuideGrid* grid = page->grid();
    QTRY_COMPARE(page->focusWidget(), grid); // the keyboard starts on the grid

    // A channel that keeps a day or more, and one that keeps nothing, both in the guide.
    int kept = -1, notKept = -1;
    for (int row = 0; row < page->channels().size(); ++row) {
        grid->focusRow(row);
        grid->goToNow();
        if (!grid->focused().programme)
            continue;
        int& slot = page->channels().at(row).archiveDays() > 0 ? kept : notKept;
        if (slot < 0)
            slot = row;
    }
    QVERIFY(kept >= 0 && notKept >= 0);

    const auto closePlayer = [&] {
        auto* player = qobject_cast<PlayerScreen*>(app.navigator->top());
        QVERIFY(player);
        QTest::keyClick(player, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.navigator->top() == page; }, kWait));
    };

    // On now: the channel, live, with the rows' list to zap through.
    grid->focusRow(kept);
    grid->goToNow();
    QVERIFY(page->bandState().contains(QStringLiteral("En emisión")));
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return qobject_cast<PlayerScreen*>(app.navigator->top()); }, kWait));
    auto* player = qobject_cast<PlayerScreen*>(app.navigator->top());
    QCOMPARE(player->items().size(), page->channels().size());
    QCOMPARE(player->index(), kept);
    QVERIFY(player->item().live && !player->item().catchup);
    closePlayer();

    // The programme before: from its start, through catch-up.
    QTest::keyClick(grid, Qt::Key_Left);
    const GuideGrid::Cell past = grid->focused();
    QVERIFY(past.programme && past.stopMs <= app.clock.nowMs());
    QCOMPARE(page->bandTitle(), past.title);
    QVERIFY(page->bandState().contains(QStringLiteral("desde el inicio")));
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return qobject_cast<PlayerScreen*>(app.navigator->top()); }, kWait));
    player = qobject_cast<PlayerScreen*>(app.navigator->top());
    QVERIFY(player->item().catchup.has_value());
    QCOMPARE(player->item().catchup->startMs, past.startMs);
    closePlayer();

    // A channel that keeps nothing says so, and so does what is still to come.
    grid->focusRow(notKept);
    grid->goToNow();
    QTest::keyClick(grid, Qt::Key_Left);
    QVERIFY(grid->focused().stopMs <= app.clock.nowMs());
    QVERIFY(page->bandState().contains(GuidePage::noArchiveText));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(app.navigator->top(), page);
    QTRY_COMPARE(page->window()->findChild<SnackBar*>()->text(), GuidePage::noArchiveText);
    grid->goToNow();
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(app.navigator->top(), page);
    QTRY_COMPARE(page->window()->findChild<SnackBar*>()->text(), GuidePage::notYetText);

    // Esc goes back to the section.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return app.navigator->top() == nullptr; }, kWait));

    // A search that leaves no channel has no guide to show, and says why.
    app.type(QStringLiteral("zzzz"));
    QVERIFY(app.screen->channels().isEmpty());
    QTest::mouseClick(app.screen->guideButton(), Qt::LeftButton);
    QCOMPARE(app.navigator->top(), nullptr);
    QTRY_COMPARE(app.screen->window()->findChild<SnackBar*>()->text(), QStringLiteral("No hay canales en esta lista"));
}

// A line that serves no whole guide: the rows in view are asked for one by
// one, a few a second, and fill in as their answers come.
void TestLiveScreen::programmeGuideWithoutAWholeGuideAsksRowByRow()
{
    App& app = *_app;
    fakeline::Fault none;
    none.path = "/xmltv.php";
    none.status = 404;
    app.line.server.setFault(none);
    QTest::mouseClick(app.screen->guideButton(), Qt::LeftButton);
    auto* page = qobject_cast<GuidePage*>(app.navigator->top());
    QVERIFY(page);
    QVERIFY(QTest::qWaitFor([&] { return app.guide.status() == GuideStore::Status::Unavailable; }, kWait));
    QVERIFY(page->listings());
    GuideGrid* grid = page->grid();
    const auto asked = [&] { return app.line.server.count("/player_api.php", "get_simple_data_table"); };

    // The focused row first, and no more than a second's worth at once.
    QVERIFY(QTest::qWaitFor([&] { return grid->focused().programme; }, kWait));
    QVERIFY(asked() >= 1 && asked() <= GuideListings::Limits().perSecond);
    QVERIFY(page->statusText().isEmpty());
    const int inView = std::min<int>(int(page->channels().size()), grid->visibleRows() + 1);
    for (int second = 0; second < 10 && asked() < inView; ++second) {
        app.clock.advance(1000);
        QTest::qWait(50);
    }
    QVERIFY(QTest::qWaitFor([&] { return asked() == inView; }, kWait));
    app.clock.advance(5000);
    QTest::qWait(100);
    QCOMPARE(asked(), inView); // nothing out of view, nothing twice

    // A kept programme's "has_archive" reaches the band.
    for (int row = 0; row < page->channels().size(); ++row) {
        if (page->channels().at(row).archiveDays() == 0)
            continue;
        grid->focusRow(row);
        grid->goToNow();
        QTest::keyClick(grid, Qt::Key_Left);
        if (grid->focused().programme)
            QVERIFY(page->bandState().contains(QStringLiteral("desde el inicio")));
        break;
    }
}

// The column asks for the programme on now of the rows it shows, and of
// none while it is hidden.
void TestLiveScreen::rowsShowTheirProgrammeOnlyWhileInView()
{
    App& app = *_app;
    QList<int> asked;
    int running = 0;
    NowNext nowNext(
        app.clock,
        [&](int streamId) {
            asked << streamId;
            return countedShortGuide(app.session.xtream(), streamId, &running);
        },
        [&](int streamId) { return app.catalog.liveById(streamId); }, {.perSecond = 2, .inFlight = 2});
    app.navigator->resize(1024, 420); // some of the rows out of view
    QVERIFY(QTest::qWaitFor([&] { return app.list()->visibleRange().second < app.list()->count() - 1; }, kWait));
    ChannelList* list = app.list();
    list->setNowNext(&nowNext);
    const auto rowIds = [&](int first, int last) {
        QList<int> ids;
        for (int row = first; row <= last; ++row)
            ids << app.screen->channels().at(row).streamId();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto settleAsked = [&](qsizetype count) {
        for (int second = 0; second < 10 && asked.size() < count; ++second) {
            QVERIFY(QTest::qWaitFor([&] { return running == 0; }, kWait));
            app.clock.advance(1000);
        }
        QVERIFY(QTest::qWaitFor([&] { return running == 0; }, kWait));
    };
    const auto [first, last] = list->visibleRange();
    QVERIFY2(first == 0 && last > 2 && last < list->count() - 1,
             qPrintable(QStringLiteral("%1-%2 of %3").arg(first).arg(last).arg(list->count())));
    settleAsked(last + 1);
    QList<int> sortedAsked = asked;
    std::sort(sortedAsked.begin(), sortedAsked.end());
    QCOMPARE(sortedAsked, rowIds(first, last));
    QVERIFY(QTest::qWaitFor([&] { return nowNext.onNow(asked.constLast()) != nullptr; }, kWait));
    int shown = 0;
    for (int row = first; row <= last; ++row)
        shown += nowNext.onNow(app.screen->channels().at(row).streamId()) != nullptr;
    QVERIFY(shown > 0); // one channel in nine has no guide

    // Hidden (a page over the window, the window away), scrolling asks nothing.
    app.navigator->hide();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    app.clock.advance(5000);
    QTest::qWait(50);
    QCOMPARE(asked.size(), qsizetype(last + 1));
    app.navigator->show();
    const auto [bottomFirst, bottomLast] = list->visibleRange();
    QCOMPARE(bottomLast, list->count() - 1);
    settleAsked(list->count());
    sortedAsked = asked;
    std::sort(sortedAsked.begin(), sortedAsked.end());
    QCOMPARE(sortedAsked, rowIds(0, list->count() - 1)); // each row once
    QVERIFY(bottomFirst <= last);                        // the rows still in view were not asked again
}

// Channels that came as no list are not a line without channels.
void TestLiveScreen::channelsThatCouldNotBeReadSaySo()
{
    _app.reset();
    App app("get_live_streams");
    QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
    QVERIFY(app.screen->channelsEmpty());
    QCOMPARE(app.screen->channelsEmpty()->message(), QStringLiteral("No se pudieron cargar los canales."));
    app.chooseCategory(LiveScreen::favouritesId);
    QCOMPARE(app.screen->channelsEmpty()->message(), QStringLiteral("No se pudieron cargar los canales."));
}

// Down from the search goes to the first channel, Right from the categories
// to the channels; Left and Up (from the first channel) come back.
void TestLiveScreen::arrowsCrossTheColumns()
{
    App& app = *_app;
    QVERIFY(QTest::qWaitForWindowExposed(app.navigator.get()));
    QVERIFY(app.list()->count() > 3);
    QLineEdit* search = app.screen->searchField()->lineEdit();
    const auto press = [](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };

    search->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    QVERIFY(app.list()->hasFocus());
    QCOMPARE(app.list()->current(), 0);
    press(Qt::Key_Down);
    QCOMPARE(app.list()->current(), 1); // within the list, as before
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    QVERIFY(search->hasFocus());

    app.screen->categories()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    QVERIFY(app.list()->hasFocus());
    press(Qt::Key_Left);
    QVERIFY(app.screen->categories()->hasFocus());
}

QTEST_MAIN(TestLiveScreen)
#include "tst_live_screen.moc"
