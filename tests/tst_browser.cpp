// The movies section's grid browser driven with keys and clicks against the
// fake line serving a small list of our own: the category column and its
// counts, the search, the sort menu, the empty texts, and the hearts and
// resume strips that follow the profile store.
#include "app_services.h"
#include "core/json.h"
#include "core/kids.h"

#include "frame/navigator.h"
#include "pages/movie/movie_detail.h"
#include "pages/series/series_detail.h"
#include "sections/movies/movies_screen.h"
#include "sections/series/series_screen.h"
#include "ui/browser.h"
#include "ui/buttons.h"
#include "ui/category_list.h"
#include "ui/common.h"
#include "ui/poster_grid.h"
#include "ui/text_field.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <nlohmann/json.hpp>

using std::chrono::milliseconds;

namespace {

// Three categories, one of them empty, and six films whose names, ratings and
// times tell the orders apart.
const char* const kCategories = "[{\"category_id\":\"10\",\"category_name\":\"Animación\"},"
                                "{\"category_id\":\"20\",\"category_name\":\"Drama\"},"
                                "{\"category_id\":\"30\",\"category_name\":\"Vacía\"}]";
// Served order matters: tests take item 1 of category 10 to be "Toy Story 3" and the first and
// last films by name. Two films fall in category 10, four in 20 and none in 30. Ratings come as
// text, as a bare number, empty and as "abc", so each form goes through the parser.
const char* const kMovies =
    "[{\"stream_id\":100001,\"name\":\"Toy Story 2\",\"category_id\":\"10\",\"rating\":\"7.9\","
    "\"added\":\"1600000000\"},"
    "{\"stream_id\":100002,\"name\":\"Toy Story 3\",\"category_id\":\"10\",\"rating\":8.3,\"added\":\"1700000000\"},"
    "{\"stream_id\":100003,\"name\":\"Érase una vez en el oeste\",\"category_id\":\"20\",\"rating\":\"\","
    "\"added\":\"1500000000\"},"
    "{\"stream_id\":100004,\"name\":\"El Ángel\",\"category_id\":\"20\",\"rating\":\"abc\",\"added\":\"1650000000\"},"
    "{\"stream_id\":100005,\"name\":\"Zodiaco\",\"category_id\":\"20\",\"rating\":\"6\",\"added\":\"1400000000\"},"
    "{\"stream_id\":100006,\"name\":\"ángeles y demonios\",\"category_id\":\"20\",\"rating\":\"5.5\","
    "\"added\":\"1690000000\"}]";

// Id 20 is also a film category, "Drama" there and "Novelas" here, so a section that read the
// other one's list would show the wrong label.
const char* const kSeriesCategories = "[{\"category_id\":\"20\",\"category_name\":\"Novelas\"},"
                                      "{\"category_id\":\"21\",\"category_name\":\"Drama\"}]";
// The served order differs from the order by last_modified, which is 2, 3, 1. Two names share
// "amor", so a search can still show how the rest is sorted.
const char* const kSeries =
    "[{\"series_id\":1,\"name\":\"Amor en Madrid\",\"category_id\":\"20\",\"rating\":\"6\","
    "\"last_modified\":\"1600000000\"},"
    "{\"series_id\":2,\"name\":\"Crónicas del Sur\",\"category_id\":\"21\",\"rating\":\"9\","
    "\"last_modified\":\"1700000000\"},"
    "{\"series_id\":3,\"name\":\"Amores de verano\",\"category_id\":\"20\",\"rating\":\"7.5\","
    "\"last_modified\":\"1650000000\"}]";

// Builds a rule that gives one action of the panel API a fixed body. The other fields of the fault
// keep their defaults, so here it serves test data rather than an error.
fakeline::Fault answerWith(const char* action, const char* body)
{
    fakeline::Fault f;
    f.path = "/player_api.php";
    f.action = action;
    f.body = body;
    return f;
}

// One running copy of the app's services plus, once opened, one section in a window. The services
// are the base class, so they are still alive while the destructor below takes the window down.
struct App : AppServices {
    // `generated`: the fake line's own catalogue rather than the lists above;
    // `unreadable`: the action whose answer comes blank, as no list.
    explicit App(bool generated = false, const char* unreadable = nullptr)
    {
        // The answers must be in place before the session and the catalogue load below, since what
        // is loaded there is what the tests look at.
        if (!generated) {
            line.server.setFault(answerWith("get_vod_categories", kCategories));
            line.server.setFault(answerWith("get_vod_streams", kMovies));
            line.server.setFault(answerWith("get_series_categories", kSeriesCategories));
            line.server.setFault(answerWith("get_series", kSeries));
        }
        // Comes after the lists on purpose: with `generated` false the same action already has an
        // answer, and the blank one set last has to be the one served.
        if (unreadable)
            line.server.setFault(answerWith(unreadable, " \r\n"));
        // The sign-in is stored before the session starts, and the catalogue is loaded last. The
        // outcomes of both tasks are dropped, so a test learns of a failed load from
        // catalog.status(), as init() does.
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
    }

    // The section as the base of a window's page stack, the way the shell shows it.
    void open()
    {
        screen = new MoviesScreen(services);
        show(screen);
    }
    void openSeries()
    {
        seriesScreen = new SeriesScreen(services);
        show(seriesScreen);
    }
    // Must return void, because QVERIFY leaves the function with a bare return. A failure here
    // ends only this helper: it is recorded, and the calling test runs on.
    void show(QWidget* section)
    {
        window = std::make_unique<Navigator>(section);
        window->resize(1280, 760);
        window->show();
        // Visibility checks and clicks need a window that is really on screen, so nothing goes on
        // until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Pages go first, then the window with its section, and the pooled connections last, so that
    // the server can stop at once. The window is null when a test never opened a section.
    ~App()
    {
        if (window)
            window->popAll();
        window.reset();
        line.releaseConnections();
    }

    // Needs open() or openSeries() first. The series section wins if both were opened.
    [[nodiscard]] CatalogBrowser* browser() const
    {
        return seriesScreen ? seriesScreen->browser() : screen->browser();
    }
    // Reads the items as the browser presents them, after category, search and sort, so the list
    // can be compared with an expected order.
    [[nodiscard]] QStringList titles() const
    {
        QStringList out;
        const BrowserItems& items = browser()->items();
        for (int i = 0; i < items.count; ++i)
            out << items.at(i).title;
        return out;
    }
    // The name must be one the loaded catalogue holds, since the result is dereferenced directly.
    [[nodiscard]] Movie movie(const char* name) const { return *catalog.movieByName(QString::fromUtf8(name)); }

    // Picks the entry with a real click in the column, not through a setter. An id that is not
    // listed gets no click, and the comparison at the end then fails unless it was already the
    // chosen one.
    void chooseCategory(const QString& id)
    {
        CategoryList* categories = browser()->categories();
        for (int i = 0; i < int(categories->entries().size()); ++i)
            if (categories->entries()[size_t(i)].id == id)
                QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, categories->itemRect(i).center());
        QCOMPARE(browser()->category(), id);
    }
    // Keys are added to what the field already holds. A second, unrelated search in the same test
    // has to empty the field first, as the series test does.
    void type(const QString& text) { QTest::keyClicks(browser()->searchField()->lineEdit(), text); }
    // Goes through the sort menu as a user would: opens it, finds the action by its text, clicks
    // it and waits for the menu to close.
    void chooseSort(const QString& label)
    {
        // The click has to return with the menu still open, since the lines below look for it. A
        // menu that blocked until closed would hang the test here.
        QTest::mouseClick(browser()->sortButton(), Qt::LeftButton);
        QMenu* menu = nullptr;
        // Assigns and tests in one go, retried until the popup is there and is a menu. The extra
        // parentheses mark the assignment as meant.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QStringList labels;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            labels << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
            if (a->text() == label)
                chosen = a;
        }
        // The four orders are the ones named in sortOrders_data; a new order in the menu has to be
        // counted here too.
        QCOMPARE(labels.size(), 4);
        QVERIFY(chosen);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        // An open popup takes the mouse, so later clicks would not reach the window before it is
        // gone.
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // Gives "" both when there is no empty state and when it is hidden. As isVisible() also needs
    // shown parents, the answer means something only once the window is up.
    [[nodiscard]] QString emptyText() const
    {
        EmptyState* empty = browser()->emptyState();
        return empty && empty->isVisible() ? empty->message() : QString();
    }

    // These pointers only watch the sections: they turn null by themselves if the widget is
    // deleted with its window.
    QPointer<MoviesScreen> screen;
    QPointer<SeriesScreen> seriesScreen;
    std::unique_ptr<Navigator> window;
};

const QString heartText = QStringLiteral("Aquí aparecerán las películas que guardes con el corazón");

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of a _data
// table, so each row starts with an App of its own. Some tests build a further App when they need
// other answers from the line.
class TestBrowser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsCategoriesWithTheirCounts();
    void searchNeedsEveryWordAnywhere_data();
    void searchNeedsEveryWordAnywhere();
    void searchStaysAcrossCategories();
    void sortOrders_data();
    void sortOrders();
    void emptyListsSayWhy();
    void aNewOrderOrSearchStartsAtTheTop();
    void rulesThatHideTheCategoryShowTheWholeList();
    void cardsFollowTheProfile();
    void aCardOpensTheMoviesPage();
    void aDoubleClickOnACardOnlyOpensIt();
    void theSeriesSectionHasListsOfItsOwn();
    void aListThatCouldNotBeReadSaysSo_data();
    void aListThatCouldNotBeReadSaysSo();

private:
    std::unique_ptr<App> _app;
};

void TestBrowser::init()
{
    // Loads the small lists. If the status below is not Ready, Qt Test skips the test body instead
    // of running it on an empty catalogue.
    _app = std::make_unique<App>();
    QCOMPARE(_app->catalog.status(), CatalogStatus::Ready);
}

void TestBrowser::cleanup()
{
    // Runs after a failed test too, so the window and the server go away while the QApplication
    // still exists.
    _app.reset();
}

// The profile is filled before the section opens, so this covers the counts made at opening;
// cardsFollowTheProfile covers changes made afterwards.
void TestBrowser::listsCategoriesWithTheirCounts()
{
    App& app = *_app;
    app.profiles.toggleFavMovie(QStringLiteral("Una película que ya no está"));
    app.profiles.toggleFavMovie(QStringLiteral("Toy Story 3"));
    app.profiles.saveMovieProgress(app.movie("Zodiaco"), milliseconds(600'000), milliseconds(6'000'000));
    app.open();

    QStringList shown;
    for (const CategoryEntry& e : app.browser()->categories()->entries())
        shown << QStringLiteral("%1|%2|%3").arg(e.id, e.label).arg(e.count);
    // Four lists of the app's own (all, resume, favourites, recent) and the three categories of
    // the line make 7.
    QCOMPARE(shown.size(), 7);
    // The favourite that left the catalogue is neither listed nor counted.
    QCOMPARE(shown.mid(0, 3),
             QStringList({QStringLiteral("__all|Todas las películas|6"), QStringLiteral("__resume|Seguir viendo|1"),
                          QStringLiteral("__fav|Mis películas|1")}));
    // Only the start is compared, so the number of recent films is left open here.
    QVERIFY(shown[3].startsWith(QStringLiteral("__recent|Recién agregadas|")));
    // A category without films is still listed, with a count of 0.
    QCOMPARE(shown.mid(4), QStringList({QStringLiteral("10|Animación|2"), QStringLiteral("20|Drama|4"),
                                        QStringLiteral("30|Vacía|0")}));

    QCOMPARE(app.browser()->headerTitle(), QStringLiteral("Todas las películas"));
    QCOMPARE(app.browser()->countText(), QStringLiteral("6 títulos"));
    QCOMPARE(app.titles().first(), QStringLiteral("Toy Story 2"));

    app.chooseCategory(QStringLiteral("10"));
    QCOMPARE(app.browser()->headerTitle(), QStringLiteral("Animación"));
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Toy Story 2"), QStringLiteral("Toy Story 3")}));
    QCOMPARE(app.browser()->countText(), QStringLiteral("2 títulos"));

    app.chooseCategory(MoviesScreen::favouritesId);
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Toy Story 3")}));
    QCOMPARE(app.browser()->countText(), QStringLiteral("1 título"));

    app.chooseCategory(MoviesScreen::resumeId);
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Zodiaco")}));
}

// Each row gives its matches in served order, since no sort is chosen. "toy 3" drops "Toy Story
// 2", which lacks the 3, and "erase oes" finds "Érase ... oeste" by pieces of words with the
// accent folded.
void TestBrowser::searchNeedsEveryWordAnywhere_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("both words") << "toy 3" << QStringList{"Toy Story 3"};
    QTest::newRow("any order") << "3 toy" << QStringList{"Toy Story 3"};
    QTest::newRow("accents and case fold") << "ANGEL" << QStringList{"El Ángel", "ángeles y demonios"};
    QTest::newRow("blanks around and between") << "  story   toy " << QStringList{"Toy Story 2", "Toy Story 3"};
    QTest::newRow("inside words") << "erase oes" << QStringList{"Érase una vez en el oeste"};
}

void TestBrowser::searchNeedsEveryWordAnywhere()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    App& app = *_app;
    app.open();
    app.type(typed);
    // Only the outer blanks go: "  story   toy " is kept as "story   toy", and the blanks inside
    // must not matter for the matches.
    QCOMPARE(app.browser()->search(), typed.trimmed());
    QCOMPARE(app.titles(), expected);
    // One match takes the singular, any other number the plural.
    QCOMPARE(app.browser()->countText(), expected.size() == 1 ? QStringLiteral("1 título")
                                                              : QStringLiteral("%1 títulos").arg(expected.size()));
    QVERIFY(app.browser()->clearButton()->isVisible());

    // The button has to empty both the field and the search in force, bring all six films back and
    // then hide itself.
    QTest::mouseClick(app.browser()->clearButton(), Qt::LeftButton);
    QCOMPARE(app.browser()->searchField()->text(), QString());
    QCOMPARE(app.browser()->search(), QString());
    QCOMPARE(app.titles().size(), 6);
    QVERIFY(!app.browser()->clearButton()->isVisible());
}

// Of the films in category 20 none has "toy", so the kept search gives an empty list there and two
// films again in category 10.
void TestBrowser::searchStaysAcrossCategories()
{
    App& app = *_app;
    app.open();
    app.type(QStringLiteral("toy"));
    QCOMPARE(app.titles().size(), 2);

    app.chooseCategory(QStringLiteral("20"));
    QCOMPARE(app.browser()->searchField()->text(), QStringLiteral("toy"));
    QCOMPARE(app.titles(), QStringList());
    QCOMPARE(app.browser()->countText(), QStringLiteral("0 títulos"));
    // With a search typed, the text speaks of the search and not of the category, which does have
    // films.
    QCOMPARE(app.emptyText(), QStringLiteral("Sin resultados para \"toy\""));

    app.chooseCategory(QStringLiteral("10"));
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Toy Story 2"), QStringLiteral("Toy Story 3")}));
    QVERIFY(app.emptyText().isEmpty());
    QVERIFY(app.browser()->grid()->isVisible());
}

void TestBrowser::sortOrders_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("fixed"); // how many leading titles must come in exactly this order
    // The order of kMovies, which the default sort must leave untouched.
    const QStringList server{"Toy Story 2", "Toy Story 3", "Érase una vez en el oeste",
                             "El Ángel",    "Zodiaco",     "ángeles y demonios"};
    QTest::newRow("server") << "Predeterminado" << server << 6;
    // Folded, "ángeles" sorts as "angeles" and comes first. By plain character codes both it and
    // "Érase" would land after "Zodiaco".
    QTest::newRow("a-z, folded") << "A - Z"
                                 << QStringList{"ángeles y demonios", "El Ángel",    "Érase una vez en el oeste",
                                                "Toy Story 2",        "Toy Story 3", "Zodiaco"}
                                 << 6;
    // By `added`: 1700000000, 1690000000, 1650000000, 1600000000, 1500000000, 1400000000.
    QTest::newRow("newest first") << "Más recientes"
                                  << QStringList{"Toy Story 3", "ángeles y demonios",        "El Ángel",
                                                 "Toy Story 2", "Érase una vez en el oeste", "Zodiaco"}
                                  << 6;
    // An empty rating and one that is no number both count as 0: last, in any order.
    QTest::newRow("best rated")
        << "Mejor calificadas"
        << QStringList{"Toy Story 3", "Toy Story 2", "Zodiaco", "ángeles y demonios", "Érase una vez en el oeste",
                       "El Ángel"}
        << 4;
}

void TestBrowser::sortOrders()
{
    QFETCH(QString, label);
    QFETCH(QStringList, expected);
    QFETCH(int, fixed);
    App& app = *_app;
    app.open();
    app.chooseSort(label);
    QCOMPARE(sortLabel(app.browser()->sort()), label);
    const QStringList titles = app.titles();
    QCOMPARE(titles.mid(0, fixed), expected.mid(0, fixed));
    // The titles after the fixed ones are sorted on both sides, so only their presence counts. For
    // "best rated" these are the two films rated 0; with `fixed` at 6 both lists are empty.
    QStringList rest = titles.mid(fixed), wanted = expected.mid(fixed);
    rest.sort();
    wanted.sort();
    QCOMPARE(rest, wanted);

    // The order holds with a search and the catalogue's own list stays as served.
    app.type(QStringLiteral("toy"));
    QCOMPARE(app.titles().size(), 2);
    // The browser must order a view of its own. Had "A - Z" sorted the catalogue in place, its
    // first film would now be "ángeles y demonios".
    QCOMPARE(app.catalog.movies().first().name().toString(), QStringLiteral("Toy Story 2"));
    QCOMPARE(app.catalog.movies().last().name().toString(), QStringLiteral("ángeles y demonios"));
}

// The profile has no progress and no favourites yet, and category 30 is served without films, so
// all three lists are empty, each for its own reason.
void TestBrowser::emptyListsSayWhy()
{
    App& app = *_app;
    app.open();
    // Each list says why it is empty in its own words.
    app.chooseCategory(MoviesScreen::resumeId);
    QCOMPARE(app.browser()->countText(), QStringLiteral("0 títulos"));
    QCOMPARE(app.emptyText(), QStringLiteral("Aquí aparecerán las películas que empieces a ver."));
    app.chooseCategory(MoviesScreen::favouritesId);
    QCOMPARE(app.emptyText(), heartText);
    app.chooseCategory(QStringLiteral("30"));
    QCOMPARE(app.emptyText(), QStringLiteral("Esta categoría no tiene películas."));
    app.type(QStringLiteral("nada"));
    // Category 30 is still chosen, yet the text now names the search: a typed search goes before
    // the category's own words.
    QCOMPARE(app.emptyText(), QStringLiteral("Sin resultados para \"nada\""));
}

void TestBrowser::aNewOrderOrSearchStartsAtTheTop()
{
    // Uses the fake line's catalogue, because this test needs a list long enough to scroll.
    App app(/*generated=*/true);
    app.open();
    app.window->resize(1100, 520);
    QScrollBar* bar = app.browser()->grid()->verticalScrollBar();
    // The range is set only once the cards are laid out in the smaller window, so wait for it.
    QTRY_VERIFY(bar->maximum() > 0);
    // Moves to the end and tells whether that moved at all. Without this check a list that does
    // not scroll would pass each comparison with 0.
    const auto scrolled = [bar] {
        bar->setValue(bar->maximum());
        return bar->value() > 0;
    };

    QVERIFY(scrolled());
    app.chooseSort(QStringLiteral("Más recientes"));
    QCOMPARE(bar->value(), 0);
    QVERIFY(scrolled());
    app.type(QStringLiteral("a"));
    QCOMPARE(bar->value(), 0);
    // The same list drawn again (the profile's hearts) keeps its place.
    app.browser()->searchField()->setText(QString());
    QVERIFY(scrolled());
    const int at = bar->value();
    app.browser()->redraw();
    QCOMPARE(bar->value(), at);
}

// The kids rules take away the category on screen: the browser shows the
// whole list they let through rather than an empty one under no entry.
void TestBrowser::rulesThatHideTheCategoryShowTheWholeList()
{
    App& app = *_app;
    app.open();
    app.chooseCategory(QStringLiteral("20"));
    // "animacion" without its accent has to match "Animación", so category 10 stays and the chosen
    // 20 goes. The series rule matches none of the series categories and plays no part in what is
    // checked.
    app.catalog.setKidRules(KidRules::fromConfig(parseJson("{\"vod\":[\"animacion\"],\"series\":[\"x\"]}")));
    QCOMPARE(app.browser()->category(), CatalogBrowser::allId);
    QCOMPARE(app.browser()->categories()->selected(), CatalogBrowser::allId);
    QCOMPARE(app.browser()->headerTitle(), QStringLiteral("Todas las películas"));
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Toy Story 2"), QStringLiteral("Toy Story 3")}));
    QCOMPARE(app.browser()->countText(), QStringLiteral("2 títulos"));

    // A category the rules keep stays chosen.
    app.chooseCategory(QStringLiteral("10"));
    // Lifting the rules brings the other categories back, and this must not move the choice
    // either.
    app.catalog.setKidRules(std::nullopt);
    QCOMPARE(app.browser()->category(), QStringLiteral("10"));
}

void TestBrowser::cardsFollowTheProfile()
{
    App& app = *_app;
    app.open();
    app.chooseCategory(QStringLiteral("10"));
    // A copy taken before the profile changes, to compare with the item read again afterwards.
    // Index 1 is the second film of category 10.
    const BrowserItem before = app.browser()->items().at(1);
    QCOMPARE(before.title, QStringLiteral("Toy Story 3"));
    QVERIFY(!before.favourite);
    QVERIFY(!before.progress);
    QCOMPARE(before.rating, QStringLiteral("8.3"));

    // Changes made elsewhere (the detail page, the player) show at once.
    app.profiles.toggleFavMovie(QStringLiteral("Toy Story 3"));
    app.profiles.saveMovieProgress(app.movie("Toy Story 3"), milliseconds(2'700'000), milliseconds(5'400'000));
    const BrowserItem after = app.browser()->items().at(1);
    QVERIFY(after.favourite);
    QVERIFY(after.progress);
    // 2,700,000 of 5,400,000 ms is 0.5.
    QCOMPARE(*after.progress, 0.5);
    QVERIFY(!app.browser()->items().at(0).favourite);
    // Entry 1 is the resume list and entry 2 the favourites, in the order checked by
    // listsCategoriesWithTheirCounts. Both go from 0 to 1 without the section being opened again.
    QCOMPARE(app.browser()->categories()->entries()[1].count, 1);
    QCOMPARE(app.browser()->categories()->entries()[2].count, 1);
    QCOMPARE(app.browser()->category(), QStringLiteral("10"));
}

void TestBrowser::aCardOpensTheMoviesPage()
{
    App& app = *_app;
    app.open();
    app.chooseCategory(QStringLiteral("10"));
    PosterGrid* grid = app.browser()->grid();
    // The grid numbers its cards like items(), so card 1 is "Toy Story 3". The cast below gives
    // null if anything but a film's page is on top.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(1).center().toPoint());
    auto* page = qobject_cast<MovieDetail*>(app.window->top());
    QVERIFY(page);
    QCOMPARE(page->movie().name().toString(), QStringLiteral("Toy Story 3"));
    // What the page changes shows on the card once the page is closed.
    QTest::mouseClick(page->favouriteButton(), Qt::LeftButton);
    QTest::keyClick(page, Qt::Key_Escape);
    // Depth counts the pages above the section, so 0 means the section is showing again. It is
    // retried because the page need not be gone when the key returns.
    QTRY_COMPARE(app.window->depth(), 0);
    QVERIFY(app.browser()->items().at(1).favourite);
    QCOMPARE(app.browser()->categories()->entries()[2].count, 1);

    // From the keyboard: into the grid, the first card, one to the right, Enter.
    grid->setFocus(Qt::TabFocusReason);
    // Home fixes the starting card whatever was current before, so one step right lands on index
    // 1.
    QTest::keyClick(grid, Qt::Key_Home);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    page = qobject_cast<MovieDetail*>(app.window->top());
    QVERIFY(page);
    QCOMPARE(page->movie().name().toString(), QStringLiteral("Toy Story 3"));
    // The section kept its place under the page.
    QCOMPARE(app.browser()->category(), QStringLiteral("10"));
}

// Users double-click posters: the second press lands on the page that the
// first one opened, where a button may lie under the pointer.
void TestBrowser::aDoubleClickOnACardOnlyOpensIt()
{
    App& app = *_app;
    app.open();
    PosterGrid* grid = app.browser()->grid();
    // This first visit only finds out where the page's main button lies; the double click itself
    // comes further down.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(0).center().toPoint());
    auto* page = qobject_cast<MovieDetail*>(app.window->top());
    QVERIFY(page);
    // Layout requests still waiting are carried out now, or the button could be measured before it
    // has its final place.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Kept in window coordinates, because page and grid are different widgets and the point is
    // used again after the page has closed.
    const QPoint spot = page->mainButton()->mapTo(app.window.get(), page->mainButton()->rect().center());
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_COMPARE(app.window->depth(), 0);
    // Guards the setup: with no card at that point the double click would open nothing and prove
    // nothing.
    QVERIFY2(grid->itemAt(grid->viewport()->mapFrom(app.window.get(), spot)) >= 0,
             "a card lies under the page's main button");

    // Sent to the native window and not to the grid, so Qt looks up the widget under the pointer
    // for each event. The second press can then reach the page opened by the first, which a click
    // aimed at the grid's viewport would never do.
    QTest::mouseDClick(app.window->windowHandle(), Qt::LeftButton, {}, spot);
    // Exactly one page: the second press neither started the main button's action on a further
    // page nor closed this one.
    QCOMPARE(app.window->depth(), 1);
    QVERIFY(qobject_cast<MovieDetail*>(app.window->top()));
}

// The same browser over the series: its own special lists, the time the
// "recent" order reads, and a card that opens the series' page.
void TestBrowser::theSeriesSectionHasListsOfItsOwn()
{
    App& app = *_app;
    app.profiles.toggleFavSeries(QStringLiteral("Una serie que ya no está"));
    app.profiles.toggleFavSeries(QStringLiteral("Crónicas del Sur"));
    // Needs a name the catalogue holds, as the result is dereferenced. This one film-like entry is
    // what the "Vistas recientemente" list counts.
    app.profiles.addRecentSeries(*app.catalog.seriesByName(QStringLiteral("Amores de verano")));
    app.openSeries();

    QStringList shown;
    for (const CategoryEntry& e : app.browser()->categories()->entries())
        shown << QStringLiteral("%1|%2|%3").arg(e.id, e.label).arg(e.count);
    // The four lists of the app's own and two categories of the line.
    QCOMPARE(shown.size(), 6);
    QCOMPARE(shown.mid(0, 3),
             QStringList({QStringLiteral("__all|Todas las series|3"), QStringLiteral("__resume|Vistas recientemente|1"),
                          QStringLiteral("__fav|Mis series|1")}));
    QVERIFY(shown[3].startsWith(QStringLiteral("__recent|Con capítulos nuevos|")));
    QCOMPARE(shown.mid(4), QStringList({QStringLiteral("20|Novelas|2"), QStringLiteral("21|Drama|1")}));
    QCOMPARE(app.browser()->searchField()->label(), QStringLiteral("Buscar en series"));

    app.chooseSort(QStringLiteral("Más recientes"));
    // By last_modified: 1700000000, 1650000000, 1600000000. The search below drops the first and
    // must keep the other two in this order.
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Crónicas del Sur"), QStringLiteral("Amores de verano"),
                                        QStringLiteral("Amor en Madrid")}));
    app.type(QStringLiteral("amor"));
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Amores de verano"), QStringLiteral("Amor en Madrid")}));
    app.chooseCategory(SeriesScreen::favouritesId);
    // The favourite "Crónicas del Sur" does not contain "amor", so the list is empty through the
    // search, and the hearts text would be wrong here.
    QCOMPARE(app.emptyText(), QStringLiteral("Sin resultados para \"amor\""));
    app.browser()->searchField()->setText(QString());
    QCOMPARE(app.titles(), QStringList({QStringLiteral("Crónicas del Sur")}));
    QVERIFY(app.browser()->items().at(0).favourite);

    // The card opens the series' page; the section keeps its place under it.
    PosterGrid* grid = app.browser()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(0).center().toPoint());
    auto* page = qobject_cast<SeriesDetail*>(app.window->top());
    QVERIFY(page);
    QCOMPARE(page->series().name().toString(), QStringLiteral("Crónicas del Sur"));
    // Takes the heart away from the only favourite of the list lying under the page. Once back,
    // that list must be empty and still chosen, not replaced by another.
    QTest::mouseClick(page->favouriteButton(), Qt::LeftButton);
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_COMPARE(app.window->depth(), 0);
    QCOMPARE(app.emptyText(), QStringLiteral("Aquí aparecerán las series que guardes con el corazón"));
    QCOMPARE(app.browser()->category(), SeriesScreen::favouritesId);
}

void TestBrowser::aListThatCouldNotBeReadSaysSo_data()
{
    QTest::addColumn<bool>("series");
    QTest::newRow("films") << false;
    QTest::newRow("series") << true;
}

// A list that came as no list is empty for another reason than a line
// without titles: the section says it could not be loaded, in every list.
void TestBrowser::aListThatCouldNotBeReadSaysSo()
{
    QFETCH(bool, series);
    // The blank answer goes to the list of the section under test. The catalogue still ends up
    // Ready, so the section cannot tell from the status alone that its list is missing.
    App app(false, series ? "get_series" : "get_vod_streams");
    QCOMPARE(app.catalog.status(), CatalogStatus::Ready);
    series ? app.openSeries() : app.open();
    const QString told = series ? QStringLiteral("No se pudieron cargar las series.")
                                : QStringLiteral("No se pudieron cargar las películas.");
    QCOMPARE(app.emptyText(), told);
    // Favourites would normally ask for hearts; with the list unread, the loading message has to
    // win there as well.
    app.chooseCategory(series ? SeriesScreen::favouritesId : MoviesScreen::favouritesId);
    QCOMPARE(app.emptyText(), told);

    // Another list missing leaves this one's own words.
    App other(false, series ? "get_vod_streams" : "get_series");
    series ? other.openSeries() : other.open();
    other.chooseCategory(series ? SeriesScreen::favouritesId : MoviesScreen::favouritesId);
    // Films and series share this beginning, so one check serves both rows.
    QVERIFY(other.emptyText().startsWith(QStringLiteral("Aquí aparecerán las ")));
}

// The tests use widgets and need a QApplication, which this macro sets up before running the
// slots. The .moc include must stay below, since the Q_OBJECT class is defined in this source and
// not in a header.
QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
