// A movie's page driven with keys and clicks against the fake line: what it
// shows before and after the server's details (and after they fail), the
// resume and start-over buttons with the player they open, the favourite and
// the trailer.
#include "app_services.h"

#include "frame/navigator.h"
#include "pages/movie/movie_detail.h"
#include "pages/player/playback.h"
#include "pages/player/player_screen.h"
#include "ui/backdrop.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/net_image.h"
#include "ui/spinner.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using std::chrono::milliseconds;

namespace {

// The length matters twice: a place saved at 100 s has to fall inside the film, and one test waits
// for the player to report more than 170 s.
fakeline::Options longerFilms()
{
    fakeline::Options options;
    options.movieSeconds = 180; // a resume place must lie past the first minute
    return options;
}

// Matches the details request by path and action together, so the fault is aimed at that one call.
// The callers add what goes wrong: a delay, an error status or a body of their own.
fakeline::Fault vodInfoFault()
{
    fakeline::Fault f;
    f.path = "/player_api.php";
    f.action = "get_vod_info";
    return f;
}

// Each test builds its own App on the stack, so no saved place, favourite or fault passes from one
// test to the next. The sign-in is stored before the session starts, and the catalogue loads after
// that, because the page and withTrailer() work from its films.
struct App : AppServices {
    App() : AppServices(longerFilms())
    {
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
        base = new QWidget;
        window = std::make_unique<Navigator>(base);
        window->resize(1280, 760);
        window->show();
    }
    // Runs before the members and the AppServices base are destroyed. Pages are therefore popped
    // while the services still exist, and while `outcome` and `closed`, which the running task
    // holds by pointer, can still be written.
    ~App()
    {
        window->popAll();
        window.reset();
        line.releaseConnections();
    }

    // Opens the page as a card would; `closed` turns true when open() completes.
    MovieDetail* open(const Movie& movie)
    {
        // Reset before the task starts, because several tests open a second page with the same App
        // and a leftover true would end their next wait at once.
        closed = false;
        // The task is kept as a member so that it lives as long as the page is open. emplace()
        // destroys the task before it, so tests that open twice wait for `closed` first.
        task.emplace(testsupport::capture(MovieDetail::open(base, services, movie), &outcome, &closed));
        // Read without turning the event loop: open() has to put the page on the stack before it
        // first suspends. The cast gives null if something else is on top.
        return qobject_cast<MovieDetail*>(window->top());
    }
    // A movie of the line whose details carry a trailer, or carry none.
    [[nodiscard]] Movie withTrailer(bool trailer)
    {
        // Asks for the details film by film and waits for each answer. A film whose request fails
        // or that has no poster is passed over; if none fits, the result is a default Movie, which
        // the caller can tell by its stream id.
        for (const Movie& m : catalog.movies()) {
            const Outcome<VodInfo> info = runTask(session.xtream().vodInfo(m.streamId()));
            // With trailer true, a film that has an id gives isEmpty() false, and false != true
            // accepts it. With trailer false, an empty id gives true != false and is accepted too.
            if (info.ok() && info.value->youtubeTrailer.isEmpty() != trailer && !m.streamIcon().isEmpty())
                return m;
        }
        return {};
    }
    // A record of our own for a film the line can play.
    [[nodiscard]] Movie ownRecord(const QString& rating,
                                  const QString& name = QStringLiteral("Película de prueba")) const
    {
        // The stream id is borrowed from the fake catalogue so that playback works; the title,
        // rating and picture are made up, so tests can compare them exactly.
        const fakeline::Movie& m = line.server.catalogue().movies.front();
        // The first arg() fills %1; the second takes two strings and fills %2 with the rating and
        // %3 with the name in one pass. Both go into the JSON unescaped, so a quote or backslash
        // in them would break the record.
        return Movie::listFrom(QStringLiteral("[{\"stream_id\":%1,\"name\":\"%3\",\"rating\":\"%2\","
                                              "\"stream_icon\":\"http://127.0.0.1:9/p.png\"}]")
                                   .arg(m.streamId)
                                   .arg(rating, name)
                                   .toUtf8())
            .first();
    }
    // Null while another page is on top, so it can be polled until the player appears.
    [[nodiscard]] PlayerScreen* player() const { return qobject_cast<PlayerScreen*>(window->top()); }

    QWidget* base = nullptr;
    std::unique_ptr<Navigator> window;
    // Empty until the first open().
    std::optional<QCoro::Task<void>> task;
    // Written through a pointer by the captured task; read it once `closed` is true.
    Outcome<void> outcome;
    bool closed = false;
};

// Accepts null as not shown. isVisible() also needs every ancestor to be shown, so tests wait for
// the window before they expect true.
bool shown(const QWidget* w)
{
    return w && w->isVisible();
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, and each row gets a
// fresh App.
class TestMovieDetail : public QObject {
    Q_OBJECT
private slots:
    void showsTheRecordThenTheDetails();
    void aFailedRequestStillPlaysTheRecord();
    void factsLine_data();
    void factsLine();
    void resumeButtons_data();
    void resumeButtons();
    void playResumesAndStartOverStartsAtZero();
    void comingBackFromThePlayerShowsWhereItStopped();
    void favouriteToggles();
    void backAndEscapeClose();
    void serverTextIsShownAsWritten();
};

void TestMovieDetail::showsTheRecordThenTheDetails()
{
    App app;
    // Chosen before the fault is set, since the search itself makes details requests that would be
    // slowed down.
    const Movie movie = app.withTrailer(true);
    QVERIFY(movie.streamId() > 0);
    const fakeline::Movie* served = app.line.server.catalogue().movie(movie.streamId());
    fakeline::Fault slow = vodInfoFault();
    // Holds the page in its loading state during the checks below. Waiting for the window turns
    // the event loop, so a prompt answer could arrive before them.
    slow.delayMs = 300;
    app.line.server.setFault(slow);

    MovieDetail* page = app.open(movie);
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    // Loading: the catalogue's poster and rating, a spinner instead of the plot.
    QVERIFY(!page->details());
    QVERIFY(shown(page->spinner()));
    QVERIFY(!shown(page->plotLabel()));
    QVERIFY(!shown(page->trailerButton()));
    QCOMPARE(page->poster()->url(), movie.streamIcon().toString());
    QCOMPARE(page->backdrop()->url(), movie.streamIcon().toString());
    QCOMPARE(page->mainButton()->text(), QStringLiteral("Reproducir"));
    // QCOMPARE needs both sides to have the same type, hence the cast to QWidget.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->mainButton()));
    QVERIFY(!shown(page->startOverButton()));
    QVERIFY(!shown(page->progressStrip()));

    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    // A reference into the page's own copy, so it must not be used once the page is closed further
    // down.
    const VodInfo& details = *page->details();
    QVERIFY(!shown(page->spinner()));
    QVERIFY(shown(page->plotLabel()));
    QCOMPARE(page->plotLabel()->text(), details.plot);
    // The heading is markup and the value is escaped: a cast of "A & B" is expected as "A &amp; B"
    // after the bold word.
    QCOMPARE(page->castLabel()->text(), QStringLiteral("<b>Reparto</b>: ") + details.cast.toHtmlEscaped());
    QCOMPARE(page->directorLabel()->text(), QStringLiteral("<b>Dirección</b>: ") + details.director.toHtmlEscaped());
    // Tested with contains() because a rating star may stand in front of the year.
    QVERIFY(page->factsText().contains(QString::number(served->year) + QStringLiteral(" · ") + details.duration +
                                       QStringLiteral(" · ") + QString::fromStdString(served->genre)));
    QVERIFY(page->backdrop()->url().endsWith(QStringLiteral("/img/backdrop/%1.png").arg(movie.streamId())));
    // The cover from the details replaces the catalogue's poster, which stays when the cover is
    // empty.
    QCOMPARE(page->poster()->url(), details.cover.isEmpty() ? movie.streamIcon().toString() : details.cover);

    QVERIFY(shown(page->trailerButton()));
    QTest::mouseClick(page->trailerButton(), Qt::LeftButton);
    QCOMPARE(app.urls.opened.size(), 1);
    QCOMPARE(app.urls.opened.first().toString(), app.services.settings.trailerBase + details.youtubeTrailer);
    QVERIFY(app.services.settings.trailerBase.endsWith(QStringLiteral("watch?v=")));

    // Without a trailer id there is no button.
    QTest::keyClick(page, Qt::Key_Escape);
    // Closing completes through the event loop, and the task has to be finished before open()
    // replaces it.
    QTRY_VERIFY(app.closed);
    app.line.server.clearFaults();
    page = app.open(app.withTrailer(false));
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QVERIFY(!shown(page->trailerButton()));
}

void TestMovieDetail::aFailedRequestStillPlaysTheRecord()
{
    App app;
    fakeline::Fault broken = vodInfoFault();
    broken.status = 500;
    app.line.server.setFault(broken);
    const Movie movie = app.ownRecord(QStringLiteral("6.8"));
    MovieDetail* page = app.open(movie);
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));

    // details() gets a value after a failed request too; that is how the page shows it has stopped
    // waiting.
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QVERIFY(!shown(page->spinner()));
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(page->plotLabel()), static_cast<QWidget*>(page->castLabel()),
                       static_cast<QWidget*>(page->directorLabel()), static_cast<QWidget*>(page->trailerButton())})
        QVERIFY(!shown(w));
    QCOMPARE(page->factsText(), QStringLiteral("★ 6.8"));
    QCOMPARE(page->poster()->url(), QStringLiteral("http://127.0.0.1:9/p.png"));
    QCOMPARE(page->backdrop()->url(), QStringLiteral("http://127.0.0.1:9/p.png"));

    // Enter on the button that has the keyboard plays the film.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->mainButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(app.player());
    PlayerScreen* player = app.player();
    QCOMPARE(player->item().title, QStringLiteral("Película de prueba"));
    QVERIFY(player->item().url.contains(QStringLiteral("/movie/")));
    // No place was saved for this film, so the player is given no start position.
    QVERIFY(!player->item().start);
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));
    // Escape left the player alone; the page's own open() is still pending.
    QVERIFY(!app.closed);
}

// Ratings are shown with one decimal: 7.44 becomes 7.4, 8.26 becomes 8.3 and 5 becomes 5.0. Parts
// that are missing take their separator with them, as the last row shows with neither year nor
// duration.
void TestMovieDetail::factsLine_data()
{
    QTest::addColumn<QString>("recordRating");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("facts");
    QTest::newRow("the record's rating while the details have none") << "7.44"
                                                                     << "{}"
                                                                     << "★ 7.4";
    QTest::newRow("the details' rating wins") << "3"
                                              << "{\"rating\":\"8.26\"}"
                                              << "★ 8.3";
    QTest::newRow("zero: no star") << "0"
                                   << "{\"rating\":\"0\"}"
                                   << "";
    QTest::newRow("no number: no star") << "abc"
                                        << "{}"
                                        << "";
    QTest::newRow("year, duration and genre in order")
        << ""
        << "{\"releasedate\":\"2019-05-01\",\"duration\":\"01:45:00\",\"genre\":\"Drama\"}"
        << "2019 · 01:45:00 · Drama";
    QTest::newRow("a date too short for a year") << "5"
                                                 << "{\"releasedate\":\"201\",\"genre\":\"Drama\"}"
                                                 << "★ 5.0 · Drama";
}

void TestMovieDetail::factsLine()
{
    QFETCH(QString, recordRating);
    QFETCH(QString, info);
    QFETCH(QString, facts);
    App app;
    fakeline::Fault answer = vodInfoFault();
    // The row's JSON object becomes the whole "info" value, so "{}" stands for details that arrive
    // with nothing in them.
    answer.body = QStringLiteral("{\"info\":%1,\"movie_data\":{}}").arg(info).toStdString();
    app.line.server.setFault(answer);
    MovieDetail* page = app.open(app.ownRecord(recordRating));
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QCOMPARE(page->factsText(), facts);
}

// Seconds are dropped from the label: 3,929,000 ms is 65 min 29 s and reads "1h 5min". Exactly one
// hour keeps its "0min".
void TestMovieDetail::resumeButtons_data()
{
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<QString>("main");
    QTest::newRow("none") << qint64(0) << "Reproducir";
    QTest::newRow("under an hour") << qint64(2'700'000) << "Continuar (45min)";
    QTest::newRow("one hour") << qint64(3'600'000) << "Continuar (1h 0min)";
    QTest::newRow("an hour and five minutes") << qint64(3'929'000) << "Continuar (1h 5min)";
}

void TestMovieDetail::resumeButtons()
{
    QFETCH(qint64, positionMs);
    QFETCH(QString, main);
    App app;
    const Movie movie = app.ownRecord(QString());
    // The place is saved before the page opens, so the buttons must be right from the first look.
    // The zero row saves nothing at all.
    if (positionMs > 0)
        app.profiles.saveMovieProgress(movie, milliseconds(positionMs), milliseconds(7'200'000));
    MovieDetail* page = app.open(movie);
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QCOMPARE(page->mainButton()->text(), main);
    QCOMPARE(shown(page->startOverButton()), positionMs > 0);
    QCOMPARE(page->startOverButton()->text(), QStringLiteral("Desde el inicio"));
    QCOMPARE(shown(page->progressStrip()), positionMs > 0);
    // The strip works in whole percents, rounded down by the integer division: 3,929,000 * 100 /
    // 7,200,000 is 54, so 0.54 is expected; 45 minutes of two hours is 37.5 % and gives 0.37.
    if (positionMs > 0)
        QCOMPARE(page->progressStrip()->value(), double(positionMs * 100 / 7'200'000) / 100);
    // The buttons share one row whatever is shown: the strip's fixed width
    // must not narrow the column.
    QTRY_COMPARE(page->mainButton()->y(), page->favouriteButton()->y());
}

void TestMovieDetail::playResumesAndStartOverStartsAtZero()
{
    App app;
    const Movie movie = app.ownRecord(QString());
    // 100 s is 1 min 40 s, hence "1min" on the button, while the player must receive the exact
    // 100,000 ms.
    app.profiles.saveMovieProgress(movie, milliseconds(100'000), milliseconds(180'000));
    MovieDetail* page = app.open(movie);
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QCOMPARE(page->mainButton()->text(), QStringLiteral("Continuar (1min)"));

    QTest::mouseClick(page->mainButton(), Qt::LeftButton);
    PlayerScreen* player = app.player();
    QVERIFY(player);
    // Checked first because the next line dereferences the optional.
    QVERIFY(player->item().start);
    QCOMPARE(*player->item().start, milliseconds(100'000));
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));

    QTest::mouseClick(page->startOverButton(), Qt::LeftButton);
    player = app.player();
    QVERIFY(player);
    QVERIFY(!player->item().start);
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));

    // Watched to the end (as the player reports it): the entry goes, and the page follows.
    app.profiles.saveMovieProgress(movie, milliseconds(179'000), milliseconds(180'000));
    // The saved place is looked up by the film's title, not by its stream id.
    QVERIFY(!app.profiles.movieResume(QStringLiteral("Película de prueba")));
    // Compared without waiting: the open page has to update within the save call itself.
    QCOMPARE(page->mainButton()->text(), QStringLiteral("Reproducir"));
    QVERIFY(!shown(page->startOverButton()));
    QVERIFY(!shown(page->progressStrip()));
}

// The demo's road: play, seek, leave; the page offers to go on from there.
void TestMovieDetail::comingBackFromThePlayerShowsWhereItStopped()
{
    App app;
    MovieDetail* page = app.open(app.ownRecord(QString()));
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QTest::mouseClick(page->mainButton(), Qt::LeftButton);
    PlayerScreen* player = app.player();
    QVERIFY(player);
    // Position and duration are in seconds here. The keys wait until the film is running and its
    // length is known, so that there is something to seek in.
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0 && player->duration() > 170, 30'000);
    // Nine presses of → in a row: 90 s ahead, each counted from the last.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(player, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 90, 30'000);
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(app.window->top(), static_cast<QWidget*>(page));

    // A place from 90 s up to just under 120 s reads as one minute, and 90 of 180 s is the 0.5
    // that the strip must reach.
    QCOMPARE(page->mainButton()->text(), QStringLiteral("Continuar (1min)"));
    QVERIFY(shown(page->startOverButton()));
    QVERIFY(shown(page->progressStrip()));
    QVERIFY2(page->progressStrip()->value() >= 0.5, qPrintable(QString::number(page->progressStrip()->value())));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->mainButton()));
}

void TestMovieDetail::favouriteToggles()
{
    App app;
    MovieDetail* page = app.open(app.ownRecord(QString()));
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    const QString name = QStringLiteral("Película de prueba");
    QCOMPARE(page->favouriteButton()->text(), QStringLiteral("Mis películas"));
    QTest::mouseClick(page->favouriteButton(), Qt::LeftButton);
    QCOMPARE(page->favouriteButton()->text(), QStringLiteral("En mis películas"));
    QVERIFY(app.profiles.isFavMovie(name));
    QTest::mouseClick(page->favouriteButton(), Qt::LeftButton);
    QCOMPARE(page->favouriteButton()->text(), QStringLiteral("Mis películas"));
    QVERIFY(!app.profiles.isFavMovie(name));

    // A title with a character reference shows decoded and is kept as sent.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(app.closed);
    page = app.open(app.ownRecord(QString(), QStringLiteral("Tom &amp; Jerry")));
    QTest::mouseClick(page->favouriteButton(), Qt::LeftButton);
    // The earlier favourite was switched off again, so the list must hold exactly this title, in
    // the undecoded form the server sent.
    QCOMPARE(app.profiles.favMovieNames(), QStringList{QStringLiteral("Tom &amp; Jerry")});
    QCOMPARE(page->favouriteButton()->text(), QStringLiteral("En mis películas"));
    bool titled = false;
    // The title is looked for among all the page's labels, and one match is enough.
    for (const QLabel* label : page->findChildren<QLabel*>())
        titled = titled || label->text() == QStringLiteral("Tom & Jerry");
    QVERIFY(titled);
}

void TestMovieDetail::backAndEscapeClose()
{
    App app;
    MovieDetail* page = app.open(app.ownRecord(QString()));
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QVERIFY(!app.closed);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(app.closed);
    // Going back is a normal end of open(), not an error.
    QVERIFY(app.outcome.ok());
    QCOMPARE(app.window->depth(), 0);

    page = app.open(app.ownRecord(QString()));
    QVERIFY(page);
    // Sent to whichever widget has the keyboard, so the key has to find its way from there up to
    // the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(app.closed);
    QCOMPARE(app.window->depth(), 0);
}

// Generates main() with a QApplication. The moc file is included because the Q_OBJECT class is
// declared in this source file; the slot defined further down still counts, since its declaration
// is in the class.
QTEST_MAIN(TestMovieDetail)
#include "tst_movie_detail.moc"

// Titles, plots and credits are text: markup in them is shown as written.
void TestMovieDetail::serverTextIsShownAsWritten()
{
    App app;
    fakeline::Fault answer = vodInfoFault();
    // Markup goes into fields that end up in different kinds of label: the plot in a plain one,
    // the cast behind a bold heading.
    answer.body = R"({"info":{"plot":"<i>Uno</i> & dos","cast":"<b>Ana</b>","genre":"<u>Drama</u>"},"movie_data":{}})";
    app.line.server.setFault(answer);
    const Movie movie = Movie::listFrom(QStringLiteral("[{\"stream_id\":%1,\"name\":\"<b>4K</b> Avatar\"}]")
                                            .arg(app.line.server.catalogue().movies.front().streamId)
                                            .toUtf8())
                            .first();
    MovieDetail* page = app.open(movie);
    QTRY_VERIFY_WITH_TIMEOUT(page->details().has_value(), 10'000);
    QStringList plain;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // A plain-text label shows tags literally, so its text is collected as it is. Any other
        // label could interpret them, so there an unescaped "<b>Ana" must not occur; the escaped
        // form "&lt;b&gt;Ana" passes.
        if (label->textFormat() == Qt::PlainText)
            plain << label->text();
        else
            QVERIFY2(!label->text().contains(QStringLiteral("<b>Ana")), qPrintable(label->text()));
    }
    // Title and plot must each be the complete text of some plain label, with tags and ampersand
    // untouched.
    for (const char* written : {"<b>4K</b> Avatar", "<i>Uno</i> & dos"})
        QVERIFY2(plain.contains(QString::fromUtf8(written)), written);
    app.line.server.clearFaults();
}
