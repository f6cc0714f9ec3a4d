// The search section against the fake line serving small lists of our own:
// the pause after typing, the three sections of hits, what each hit opens,
// and the hearts that follow the profile without a new search.
#include "app_services.h"

#include "core/json.h"
#include "core/kids.h"
#include "frame/navigator.h"
#include "pages/movie/movie_detail.h"
#include "pages/player/player_screen.h"
#include "pages/series/series_detail.h"
#include "sections/search/search_screen.h"
#include "ui/cards.h"
#include "ui/common.h"
#include "ui/hrow.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

// Three of the four names hold "noticia" once case and accents are set aside (1001, 1003 and
// 1004), so that word must give three chips. Their order matters too: the player test opens the
// third hit by its index. "Ñandú" is there for the query without accents.
const char* const kLive =
    "[{\"stream_id\":1001,\"num\":1,\"name\":\"Canal Ñandú Noticias\",\"category_id\":\"1\"},"
    "{\"stream_id\":1002,\"num\":2,\"name\":\"Deportes TV\",\"category_id\":\"1\"},"
    "{\"stream_id\":1003,\"num\":3,\"name\":\"NOTICIAS 24 horas\",\"category_id\":\"1\"},"
    "{\"stream_id\":1004,\"num\":4,\"name\":\"Última Noticia\",\"category_id\":\"1\"}]";
// One title answers "noticia" and two answer "toy". The last one leaves out its rating, so a card
// is also built from an entry without that field. "Toy Story" being the start of "Toy Story 2"
// lets the hearts test tell an exact name from a prefix.
const char* const kMovies =
    "[{\"stream_id\":100001,\"name\":\"Noticias de medianoche\",\"category_id\":\"10\",\"rating\":\"7\"},"
    "{\"stream_id\":100002,\"name\":\"Toy Story\",\"category_id\":\"10\",\"rating\":\"8\"},"
    "{\"stream_id\":100003,\"name\":\"Toy Story 2\",\"category_id\":\"10\"}]";
const char* const kSeries = "[{\"series_id\":1,\"name\":\"Las Noticias del Valle\",\"category_id\":\"20\"},"
                            "{\"series_id\":2,\"name\":\"Crónicas\",\"category_id\":\"20\"}]";

// The fake line's faults are used here to replace a good answer, not to break one. All the lists
// come from the same path, so the action is what picks the request whose body is swapped.
fakeline::Fault answerWith(const char* action, const char* body)
{
    fakeline::Fault f;
    f.path = "/player_api.php";
    f.action = action;
    f.body = body;
    return f;
}

// A signed-in app with the search screen in a shown window. The constructor's order counts:
// answers first, then the stored sign-in, then the session that reads it, then the catalogue that
// loads through the session, and last the screen that searches the catalogue.
struct App : AppServices {
    App()
    {
        // The answers must be in place before ensureLoaded, or the catalogue would fill with the
        // fake line's own lists. The category name "TV" is also what the rules in
        // otherRulesSearchAgain let through.
        line.server.setFault(answerWith("get_live_categories", "[{\"category_id\":\"1\",\"category_name\":\"TV\"}]"));
        line.server.setFault(answerWith("get_vod_categories", "[{\"category_id\":\"10\",\"category_name\":\"Cine\"}]"));
        line.server.setFault(answerWith("get_series_categories", "[{\"category_id\":\"20\",\"category_name\":\"Series\"}]"));
        line.server.setFault(answerWith("get_live_streams", kLive));
        line.server.setFault(answerWith("get_vod_streams", kMovies));
        line.server.setFault(answerWith("get_series", kSeries));
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
        screen = new SearchScreen(services);
        window = std::make_unique<Navigator>(screen.data());
        window->resize(1280, 760);
        window->show();
        // The tests below check keyboard focus and send clicks, which need a window that is really
        // on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~App()
    {
        // Pages a test left open go first, then the window with the search screen, and the
        // connections last, so no page is alive when the connections are released. The services
        // live in the base class and outlast all of this.
        window->popAll();
        window.reset();
        line.releaseConnections();
    }

    // Leaves the clock alone, so the pause stays pending until the test moves it. The keys add to
    // what the field already holds.
    void type(const QString& text) { QTest::keyClicks(screen->field()->lineEdit(), text); }
    // Types, then lets the pause go by.
    void search(const QString& text)
    {
        // Without the clear, a second search in the same test would add its words to the first.
        // The pause runs on the manual clock and passes in one jump; settle then gives the event
        // loop real time for the layout.
        screen->field()->lineEdit()->clear();
        type(text);
        clock.advance(SearchScreen::pauseMs);
        settle();
    }
    // The new hits laid out, as they are by the time a user looks.
    static void settle() { QTest::qWait(20); }
    // Gives an empty text when hits are showing, so comparing it with a message also proves that
    // the empty state is there.
    [[nodiscard]] QString emptyText() const
    {
        return screen->emptyState() ? screen->emptyState()->message() : QString();
    }
    // Call it only when the last search found films: without them movieRow() is null. An item of
    // another type comes back as null.
    [[nodiscard]] PosterCard* movieCard(int index) const
    {
        return qobject_cast<PosterCard*>(screen->movieRow()->item(index));
    }

    // Becomes null by itself if the screen is deleted, so it never points at a dead widget.
    QPointer<SearchScreen> screen;
    std::unique_ptr<Navigator> window;
};

} // namespace

// Each test builds its own App, so profiles, rules and the clock start afresh and the tests can
// run in any order.
class TestSearchScreen : public QObject {
    Q_OBJECT
private slots:
    void oneSearchAfterThePause();
    void sectionsOfHits_data();
    void sectionsOfHits();
    void eachHitOpensWhatItNames();
    void heartsFollowTheProfile();
    void otherRulesSearchAgain();
    void theFieldHasTheKeyboardOnEveryVisit();
};

void TestSearchScreen::oneSearchAfterThePause()
{
    App app;
    // Nobody has clicked yet: the field must take the keyboard as soon as the screen is shown.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.screen->field()->lineEdit()));
    QCOMPARE(app.emptyText(), QStringLiteral("Escribe al menos 2 letras"));
    QVERIFY(app.screen->field()->hintVisible());

    // Typing fast: nothing until 250 ms after the last key, then one search.
    app.type(QStringLiteral("noti"));
    // Each key starts the pause anew. With 250 ms, 249 pass, "c" is typed, and 249 more pass: 498
    // ms since "noti", yet no search. The single millisecond after that completes the pause for
    // "c".
    app.clock.advance(SearchScreen::pauseMs - 1);
    app.type(QStringLiteral("c"));
    app.clock.advance(SearchScreen::pauseMs - 1);
    QCOMPARE(app.screen->searches(), 0);
    app.clock.advance(1);
    QCOMPARE(app.screen->searches(), 1);
    QCOMPARE(app.screen->searchedText(), QStringLiteral("notic"));
    // Ten more pauses without a key add nothing: the pause fires once per edit and doesn't repeat.
    app.clock.advance(10 * SearchScreen::pauseMs);
    QCOMPARE(app.screen->searches(), 1);

    // One letter, blanks around it or not, is not enough.
    app.search(QStringLiteral("  n  "));
    // The length is judged after trimming: five characters were typed, but "n" is one letter. The
    // hits of "notic" must also be gone, as the missing titles show.
    QCOMPARE(app.screen->searchedText(), QStringLiteral("n"));
    QCOMPARE(app.emptyText(), QStringLiteral("Escribe al menos 2 letras"));
    QVERIFY(app.screen->sectionTitles().isEmpty());

    app.search(QStringLiteral("zzz qq"));
    QCOMPARE(app.emptyText(), QStringLiteral("No encontramos nada con \"zzz qq\""));
}

// Each row gives a query and the exact titles expected, in screen order. A section without hits is
// absent from the list; it doesn't appear with a zero.
void TestSearchScreen::sectionsOfHits_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("everything, in another case and without accents")
        << "NOTICIA" << QStringList{"Canales (3)", "Películas (1)", "Series (1)"};
    QTest::newRow("only films") << "toy" << QStringList{"Películas (2)"};
    QTest::newRow("accents folded both ways") << "nandu" << QStringList{"Canales (1)"};
    // The words are matched one by one, not as a phrase: "valle las" finds "Las Noticias del
    // Valle" although the name has them the other way round and apart.
    QTest::newRow("every word, any order") << "valle las" << QStringList{"Series (1)"};
}

void TestSearchScreen::sectionsOfHits()
{
    QFETCH(QString, query);
    QFETCH(QStringList, sections);
    App app;
    app.search(query);
    QCOMPARE(app.screen->sectionTitles(), sections);
    QVERIFY(!app.screen->emptyState());
    // The titles alone could be right over wrong content, so the widgets are checked against the
    // results as well: one chip per channel, and a row that is null exactly when its list is
    // empty.
    QCOMPARE(app.screen->channelChips().size(), int(app.screen->results().live.size()));
    QCOMPARE(app.screen->movieRow() != nullptr, !app.screen->results().movies.isEmpty());
    QCOMPARE(app.screen->seriesRow() != nullptr, !app.screen->results().series.isEmpty());
}

void TestSearchScreen::eachHitOpensWhatItNames()
{
    App app;
    app.search(QStringLiteral("noticia"));
    // These pointers are used until the end of the test, which holds because no further search
    // replaces the chips.
    const QList<QWidget*> chips = app.screen->channelChips();
    QCOMPARE(chips.size(), 3);
    QApplication::processEvents();

    // The third chip: the player on it, zapping along the hits.
    QTest::mouseClick(chips[2], Qt::LeftButton);
    auto* player = qobject_cast<PlayerScreen*>(app.window->top());
    QVERIFY(player);
    // The player gets the whole list of hits and a starting place in it, not just the channel
    // clicked: three items, index 2.
    QCOMPARE(player->items().size(), 3);
    QCOMPARE(player->index(), 2);
    QCOMPARE(player->item().title, app.screen->results().live[2].name().toString());
    QTest::keyClick(player, Qt::Key_Escape);
    // Depth counts the pages above the search screen, so 0 means the player has gone. Leaving may
    // take a few turns of the event loop, hence the retry; the player pointer must not be used
    // afterwards.
    QTRY_COMPARE(app.window->depth(), 0);
    App::settle();

    // With the keyboard: down from the field to the first chip, down again to the film.
    app.screen->field()->setFocus();
    // Keys go to whatever has the focus at that moment, so each press starts where the one before
    // it ended and a wrong move shows at the next comparison.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), chips[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), chips[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.movieCard(0)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* movie = qobject_cast<MovieDetail*>(app.window->top());
    QVERIFY(movie);
    QCOMPARE(movie->movie().name().toString(), QStringLiteral("Noticias de medianoche"));
    QTest::keyClick(movie, Qt::Key_Escape);
    QTRY_COMPARE(app.window->depth(), 0);
    App::settle();
    // Back where the keyboard was.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.movieCard(0)));

    QWidget* seriesCard = app.screen->seriesRow()->item(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The focus is checked before the mouse click, since the click could move it there by itself.
    QCOMPARE(QApplication::focusWidget(), seriesCard);
    QTest::mouseClick(seriesCard, Qt::LeftButton);
    auto* series = qobject_cast<SeriesDetail*>(app.window->top());
    QVERIFY(series);
    QCOMPARE(series->series().name().toString(), QStringLiteral("Las Noticias del Valle"));
    QTest::keyClick(series, Qt::Key_Escape);
    QTRY_COMPARE(app.window->depth(), 0);
    App::settle();
    // Up, up, up: back in the field.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    // From the series card the presses pass the films and the channels and end in the field.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.screen->field()->lineEdit()));
}

void TestSearchScreen::heartsFollowTheProfile()
{
    App app;
    app.search(QStringLiteral("toy"));
    // Kept to show at the end that the heart changed on the cards already there, without another
    // search.
    const int searches = app.screen->searches();
    QVERIFY(!app.movieCard(1)->data().favourite);
    // Favourite films are kept by name, not by id. The first card, "Toy Story", must stay unmarked
    // although its name begins this one.
    app.profiles.toggleFavMovie(QStringLiteral("Toy Story 2"));
    QTRY_VERIFY(app.movieCard(1)->data().favourite);
    QVERIFY(!app.movieCard(0)->data().favourite);
    QCOMPARE(app.screen->searches(), searches);
}

// The hits found under one set of rules never outlive them: they are looked
// for again at once, and the same words typed again find the same.
void TestSearchScreen::otherRulesSearchAgain()
{
    App app;
    const QStringList everything{"Canales (3)", "Películas (1)", "Series (1)"};
    app.search(QStringLiteral("noticia"));
    QCOMPARE(app.screen->sectionTitles(), everything);

    // Rules that let only the live category "TV" through.
    app.catalog.setKidRules(KidRules::fromConfig(parseJson("{\"live\":[\"TV\"],\"vod\":[\"zz\"],\"series\":[\"zz\"]}")));
    app.settle();
    // Nothing was typed since the rules changed, so the new titles come from the rule change
    // alone. No film or series category is called "zz", which empties both sections.
    QCOMPARE(app.screen->sectionTitles(), QStringList{"Canales (3)"});
    QVERIFY(!app.screen->movieRow());
    QVERIFY(!app.screen->seriesRow());
    // The same words as before the change: an answer remembered from the earlier rules would bring
    // the films and series back.
    app.search(QStringLiteral("noticia"));
    QCOMPARE(app.screen->sectionTitles(), QStringList{"Canales (3)"});

    app.catalog.setKidRules(std::nullopt);
    app.settle();
    QCOMPARE(app.screen->sectionTitles(), everything);
    app.search(QStringLiteral("noticia"));
    QCOMPARE(app.screen->sectionTitles(), everything);

    // An edit still waiting for its pause is searched under the new rules.
    app.type(QStringLiteral(" 24"));
    app.catalog.setKidRules(KidRules::fromConfig(Json()));
    // The clock hasn't moved since " 24" was typed, so the rule change itself took the pending
    // text and searched it at once.
    QCOMPARE(app.screen->searchedText(), QStringLiteral("noticia 24"));
    // Without rules "noticia 24" would find "NOTICIAS 24 horas". Rules read from an empty value
    // let nothing through, so an empty result proves the new rules were in force.
    QVERIFY(app.screen->results().isEmpty());
}

void TestSearchScreen::theFieldHasTheKeyboardOnEveryVisit()
{
    App app;
    // Two rounds, so that the focus is shown to return on a later visit and not just on the first.
    // The test calls left() and entered() itself, as no shell is there to do so.
    for (int visit = 0; visit < 2; ++visit) {
        app.screen->left();
        app.search(QStringLiteral("toy"));
        app.movieCard(0)->setFocus(Qt::TabFocusReason);
        // Makes sure the keyboard really left the field; otherwise the last check would pass
        // without entered() doing anything.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.movieCard(0)));
        app.screen->entered();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.screen->field()->lineEdit()));
    }
}

QTEST_MAIN(TestSearchScreen)
#include "tst_search_screen.moc"
