// An adult profile leaves something chosen in every section (a channel in
// preview, a search with its hits, a film and a series category, the
// multi-screen's cells), then a kids profile takes over, the way the profiles
// page does it: every section and page is walked and nothing the kids rules
// hide may be shown or played. Back on the adult, the adult's things return.
#include "app_services.h"

#include "core/catalog.h"
#include "core/kids.h"
#include "core/platform/prefs.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "frame/navigator.h"
#include "frame/section.h"
#include "pages/guide/guide_page.h"
#include "pages/multi/multi_cell.h"
#include "pages/multi/multi_screen.h"
#include "pages/player/player_screen.h"
#include "sections/home/home_screen.h"
#include "sections/live/live_screen.h"
#include "sections/live/live_screen_panel.h"
#include "sections/movies/movies_screen.h"
#include "sections/search/search_screen.h"
#include "sections/series/series_screen.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "ui/brand_theme.h"
#include "ui/browser.h"
#include "ui/buttons.h"
#include "ui/cards.h"
#include "ui/category_list.h"
#include "ui/channel_list.h"
#include "ui/hrow.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// Upper limit in milliseconds for the preview to report that it plays. The other QTRY waits keep
// Qt Test's default of five seconds.
constexpr int kWait = 20'000;

// Signed in to the demo line, whose panel sends the kids patterns, with an
// adult and a kids profile.
struct App : AppServices {
    // The order matters. The panel configuration is on the server before the refresh that reads
    // it, the sign-in is stored before the session starts from it, and both profiles are added
    // before the list is loaded, so that choose() can find them by the ids kept here.
    App() : AppServices({}, QDateTime::currentMSecsSinceEpoch())
    {
        line.server.setPanelConfig(fakeline::Server::demoPanelConfig());
        runTask(config.refresh(true));
        storeSignIn();
        runTask(session.init());
        runTask(profiles.attach());
        adult = addProfile("Ana");
        kid = addProfile("Peques", /*kid=*/true);
        QVERIFY(runTask(profiles.loadProfiles()).ok());
    }

    // Selecting takes the whole profile, so the id is looked up in the loaded list first.
    // runTask() waits for the switch to end, so callers see the new profile in force on return.
    void choose(int64_t id)
    {
        const QList<Profile>& all = profiles.profiles();
        const auto it = std::find_if(all.begin(), all.end(), [id](const Profile& p) { return p.id == id; });
        QVERIFY(it != all.end());
        QVERIFY(runTask(profiles.select(*it)).ok());
    }

    // What the kids rules hide, worked out from the lists as served.
    void noteHidden()
    {
        // Built straight from the configuration instead of read from the catalogue, so the
        // expected answer does not depend on the filtering under test.
        const KidRules rules = KidRules::fromConfig(config.infantil());
        QSet<QString> liveCats, movieCats, seriesCats;
        for (const Category& c : catalog.allLiveCategories())
            if (!rules.liveAllowed(c))
                liveCats << c.categoryId;
        for (const Category& c : catalog.allMovieCategories())
            if (!rules.vodAllowed(c))
                movieCats << c.categoryId;
        for (const Category& c : catalog.allSeriesCategories())
            if (!rules.seriesAllowed(c))
                seriesCats << c.categoryId;
        // A channel is hidden through its category: one whose category id is in liveCats goes into
        // the set, whatever its own name says.
        for (const LiveChannel& c : catalog.allLive())
            if (liveCats.contains(c.categoryId().toString()))
                hiddenLive << c.streamId();
        // Films and series are kept by name because the cards and lists are checked by the titles
        // they show. A title shared by a hidden and a permitted item would therefore count as
        // hidden.
        for (const Movie& m : catalog.allMovies())
            if (movieCats.contains(m.categoryId().toString()))
                hiddenTitles << m.name().toString();
        for (const Series& s : catalog.allSeries())
            if (seriesCats.contains(s.categoryId().toString()))
                hiddenTitles << s.name().toString();
        hiddenCategories = liveCats + movieCats + seriesCats;
        // With nothing hidden in the catalogue, the later "not in the hidden set" checks would
        // pass without proving anything.
        QVERIFY(!hiddenLive.isEmpty() && !hiddenTitles.isEmpty());
    }

    int64_t adult = 0, kid = 0;
    QSet<int> hiddenLive;
    QSet<QString> hiddenTitles;
    QSet<QString> hiddenCategories;
};

} // namespace

// The single test walks one App through adult, kid and adult again. init() builds the services,
// the shell and the window; the helpers below move between sections and compare what these show
// with the sets noted in App.
class TestKidsSwitch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<App> _app;
    std::unique_ptr<Navigator> _window;
    // A guarded pointer, since this class does not delete the shell itself: it turns null once the
    // shell is destroyed.
    QPointer<Shell> _shell;

    // Returns null when the section is not a T or does not become visible in time. QVERIFY cannot
    // be used here, as it leaves with a plain return and this method has a value to give back, so
    // the caller checks the pointer.
    template <class T> T* go(SectionId id)
    {
        _shell->go(id);
        auto* section = qobject_cast<T*>(_shell->section(int(id)));
        if (!section || !QTest::qWaitFor([section] { return section->isVisible(); }))
            return nullptr;
        return section;
    }
    // The way the profiles page switches: a page over the shell while it happens.
    void switchTo(int64_t id)
    {
        auto* over = new QWidget;
        _window->push(over, 0);
        QTRY_VERIFY(!_shell->isVisible());
        // Chosen only after the shell is out of sight, so the sections get the new rules while
        // hidden and must be right when they are shown again.
        _app->choose(id);
        _window->pop(over, 0);
        QTRY_VERIFY(_shell->isVisible());
    }
    // Goes through real key events, one per character. This alone starts no search in the search
    // section: the caller then advances the clock by SearchScreen::pauseMs.
    void type(TextField* field, const QString& text)
    {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Null when no page is on top or the top page is another kind, so it also serves as the test
    // for whether a player is open.
    [[nodiscard]] PlayerScreen* player() const { return qobject_cast<PlayerScreen*>(_window->top()); }
    void closePlayer()
    {
        QTest::keyClick(player(), Qt::Key_Escape);
        QTRY_VERIFY(!player());
    }
    // Whatever a player page would play holds nothing hidden.
    void checkPlayable(const PlayerScreen* page)
    {
        QVERIFY(page);
        // The whole list is checked and not just the current item, because zapping can reach the
        // others. An item without a stream id is looked up as 0.
        for (const PlayItem& item : page->items())
            QVERIFY2(!_app->hiddenLive.contains(item.streamId.value_or(0)), qPrintable(item.title));
    }
    // Only the first line of a title is compared: "Name\nmore" is looked up as "Name", and a title
    // with no line break is looked up whole. `where` names the list in the failure message.
    void checkTitles(const QStringList& titles, const char* where)
    {
        for (const QString& t : titles)
            QVERIFY2(!_app->hiddenTitles.contains(t.section(QLatin1Char('\n'), 0, 0)),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(where), t)));
    }
    // Reads the cards built so far and skips items that are not poster cards. A null row gives an
    // empty list, which checkTitles() accepts.
    [[nodiscard]] static QStringList cardTitles(const HRow* row)
    {
        QStringList out;
        for (int i = 0; row && i < row->builtCount(); ++i)
            if (const auto* card = qobject_cast<const PosterCard*>(row->item(i)))
                out << card->data().title;
        return out;
    }
    [[nodiscard]] static QStringList browserTitles(const CatalogBrowser* browser)
    {
        QStringList out;
        for (int i = 0; i < browser->items().count; ++i)
            out << browser->items().at(i).title;
        return out;
    }
    // The category in force and the one highlighted in the column have to agree, or the column
    // would point at something other than what is listed.
    void checkBrowser(const CatalogBrowser* browser)
    {
        QVERIFY(!_app->hiddenCategories.contains(browser->category()));
        QCOMPARE(browser->categories()->selected(), browser->category());
        for (const CategoryEntry& e : browser->categories()->entries())
            QVERIFY2(!_app->hiddenCategories.contains(e.id), qPrintable(e.label));
        // An empty list would pass the title check below, so there must be something to look at.
        QVERIFY(browser->items().count > 0);
        checkTitles(browserTitles(browser), "browser");
    }

private slots:
    void initTestCase() { applyBrandTheme(*qApp); }
    // The adult is selected before the catalogue loads, and noteHidden() needs that catalogue. The
    // shell comes last, so it starts out on a signed-in adult with everything loaded.
    void init()
    {
        _app = std::make_unique<App>();
        _app->choose(_app->adult);
        QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
        _app->noteHidden();
        _shell = new Shell(_app->services);
        _window = std::make_unique<Navigator>(_shell.data());
        _window->resize(1360, 820);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    void cleanup()
    {
        // This also runs after a failed init(), when there may be no window. Deferred deletes are
        // flushed while the services still exist, and the window goes before _app because the
        // shell was built on its services.
        if (_window) {
            _window->popAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        _window.reset();
        _app.reset();
    }

    void nothingHiddenReachesTheKidsProfile()
    {
        App& app = *_app;
        // One channel from each side of the rules. The next check confirms it, since the rest of
        // the test rests on the difference.
        const int adultChannel = 1004, kidsChannel = 1010;
        QVERIFY(app.hiddenLive.contains(adultChannel) && !app.hiddenLive.contains(kidsChannel));
        // The word has to match on both sides: the adult's hits must include a hidden channel and
        // the kids' hits must not be empty. Both are checked below.
        const QString word = QStringLiteral("canal");

        // The adult leaves something everywhere.
        auto* live = go<LiveScreen>(SectionId::Live);
        QVERIFY(live);
        const QString nationals = app.catalog.liveById(adultChannel)->categoryId().toString();
        live->categories()->setFocus();
        emit live->categories()->chosen(nationals);
        QCOMPARE(live->selectedCategory(), nationals);
        ChannelList* list = live->channelList();
        // The row is a position in the list as filtered, so it is worked out after the category is
        // chosen.
        const int row = int(live->channels().rowOf(adultChannel));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(row).center());
        // The preview must really be playing here, or finding it stopped under the kids profile
        // would say nothing.
        QTRY_VERIFY_WITH_TIMEOUT(live->previewPlayer() && live->previewPlayer()->isPlaying(), kWait);
        app.profiles.toggleFavLive(adultChannel);

        auto* search = go<SearchScreen>(SectionId::Search);
        type(search->field(), word);
        app.clock.advance(SearchScreen::pauseMs);
        // Asked of the catalogue directly as the expected answer, and kept for the last
        // comparison, after the return to the adult.
        const SearchResults adultHits = app.catalog.search(word);
        QCOMPARE(search->results().live.size(), adultHits.live.size());
        QVERIFY(std::any_of(adultHits.live.begin(), adultHits.live.end(),
                            [&](const LiveChannel& c) { return app.hiddenLive.contains(c.streamId()); }));

        auto* movies = go<MoviesScreen>(SectionId::Movies);
        const QString hiddenFilms = app.catalog.allMovieCategories().first().categoryId;
        QVERIFY(app.hiddenCategories.contains(hiddenFilms));
        movies->browser()->selectCategory(hiddenFilms);
        auto* series = go<SeriesScreen>(SectionId::Series);
        const QString hiddenSeries = app.catalog.allSeriesCategories().first().categoryId;
        QVERIFY(app.hiddenCategories.contains(hiddenSeries));
        series->browser()->selectCategory(hiddenSeries);
        // A hidden channel in the first cell and a permitted one in the second, to tell dropping
        // one channel from emptying the whole screen.
        app.line.prefs->setInt(MultiScreen::channelKey(0), adultChannel);
        app.line.prefs->setInt(MultiScreen::channelKey(1), kidsChannel);

        switchTo(app.kid);
        QVERIFY(app.catalog.kidRules().has_value());
        // The switch leaves the section alone: Series was the last one opened, so its browser is
        // checked next without going there.
        QCOMPARE(_shell->nav().index(), int(SectionId::Series));

        // Series and films: the whole list the rules let through.
        checkBrowser(series->browser());
        QCOMPARE(series->browser()->category(), CatalogBrowser::allId);
        movies = go<MoviesScreen>(SectionId::Movies);
        checkBrowser(movies->browser());
        QCOMPARE(movies->browser()->category(), CatalogBrowser::allId);

        // Search: looked for again under the kids rules, and the same word again finds the same.
        search = go<SearchScreen>(SectionId::Search);
        const SearchResults kidsHits = app.catalog.search(word);
        QVERIFY(!kidsHits.live.isEmpty());
        // The first pass reads what the switch left, with no key pressed. The typing at the end of
        // it feeds the second pass.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(search->searchedText(), word);
            QCOMPARE(search->results().live.size(), kidsHits.live.size());
            for (const LiveChannel& c : search->results().live)
                QVERIFY(!app.hiddenLive.contains(c.streamId()));
            QStringList titles;
            for (const Movie& m : search->results().movies)
                titles << m.name().toString();
            for (const Series& s : search->results().series)
                titles << s.name().toString();
            checkTitles(titles + cardTitles(search->movieRow()) + cardTitles(search->seriesRow()), "search");
            QCOMPARE(search->channelChips().size(), kidsHits.live.size());
            type(search->field(), word);
            app.clock.advance(SearchScreen::pauseMs);
        }
        QTest::mouseClick(search->channelChips().first(), Qt::LeftButton);
        QTRY_VERIFY(player());
        checkPlayable(player());
        closePlayer();

        // Live: no hidden category, channel, preview or guide; what plays is the kids'.
        live = go<LiveScreen>(SectionId::Live);
        QCOMPARE(live->selectedCategory(), LiveScreen::allId);
        QCOMPARE(live->categories()->selected(), LiveScreen::allId);
        for (const CategoryEntry& e : live->categories()->entries())
            QVERIFY2(!app.hiddenCategories.contains(e.id), qPrintable(e.label));
        QVERIFY(!live->channels().isEmpty());
        for (const LiveChannel& c : live->channels().toList())
            QVERIFY(!app.hiddenLive.contains(c.streamId()));
        // The adult left 1004 selected and playing, so the selection, the preview and its guide
        // must all have been let go.
        QVERIFY(!live->selectedChannel());
        QVERIFY(!live->previewing());
        QVERIFY(live->previewPanel()->placeholder());
        QVERIFY(live->guide().isEmpty());
        // Enter in the panel opens the selected channel full screen; with none selected it must
        // open nothing.
        QTest::keyClick(live->previewPanel(), Qt::Key_Return);
        QVERIFY(!player());
        GuidePage* guide = live->openGuide();
        QVERIFY(guide);
        for (const LiveChannel& c : guide->channels())
            QVERIFY(!app.hiddenLive.contains(c.streamId()));
        _window->pop(guide, 0);
        QTRY_VERIFY(live->isVisible());
        QTest::mouseDClick(live->channelList()->viewport(), Qt::LeftButton, {},
                           live->channelList()->itemRect(0).center());
        QTRY_VERIFY(player());
        checkPlayable(player());
        // The list was checked above; this is the item that actually plays.
        QVERIFY(!app.hiddenLive.contains(player()->item().streamId.value_or(0)));
        closePlayer();

        // Home: every row is the kids'.
        auto* home = go<HomeScreen>(SectionId::Home);
        QVERIFY(home);
        for (const LiveChannel& c : home->rows().channels)
            QVERIFY(!app.hiddenLive.contains(c.streamId()));
        for (const QString& title : home->rowTitles())
            checkTitles(cardTitles(home->row(title)), "home");

        // The multi-screen leaves the stored adult channel out, in its cells and its chooser.
        MultiScreen* multi = MultiScreen::open(_shell, app.services, _shell, PlayerConfig::cell().silent());
        QVERIFY(multi);
        QTRY_VERIFY(multi->isVisible());
        // The hidden channel leaves its cell empty and the permitted one stays in the second cell:
        // the channels do not move up.
        QVERIFY(!multi->cell(0)->channel());
        QCOMPARE(multi->cell(1)->channel()->streamId(), kidsChannel);
        _window->pop(multi, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Hidden from kids: the shell's own action cannot reach them.
        _shell->go(SectionId::Events);
        // The request for Events is refused and the shell stays on Home, the section opened last.
        QCOMPARE(_shell->nav().index(), int(SectionId::Home));

        // Back on the adult, the adult's search comes back.
        switchTo(app.adult);
        search = go<SearchScreen>(SectionId::Search);
        // Compared with the count taken before the first switch. That count includes a hidden
        // channel, so results left over from the kids profile would fall short.
        QCOMPARE(search->results().live.size(), adultHits.live.size());
        QCOMPARE(search->results().movies.size(), app.catalog.search(word).movies.size());
    }
};

// Supplies main() with the application object that initTestCase() themes. The .moc include follows
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestKidsSwitch)
#include "tst_kids_switch.moc"
