// The fake line as any client sees it over HTTP: what third-party players
// expect of a real line, and the state the demo keeps between runs.
#include "fakeline.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <QXmlStreamReader>
#include <regex>

namespace {

// A server on a free port and a client for it.
struct Line {
    // Port 0 lets the system pick a free one, so the client can be made only after start(), when
    // port() tells which. Without a server no test means anything, so a failed start ends the
    // program. The read timeout keeps a silent server from holding a test for long.
    explicit Line(fakeline::Options options = {}) : server(std::move(options))
    {
        if (!server.start(0))
            qFatal("fakeline could not start");
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(5);
    }

    // The query is appended as it is, so it has to begin with "&"; an empty one makes the plain
    // sign-in request. The result is false when no answer came, which callers check or leave to
    // json().
    httplib::Result api(const std::string& query, const char* user = fakeline::kDemoUser,
                        const char* pass = fakeline::kDemoPass) const
    {
        return client->Get("/player_api.php?username=" + std::string(user) + "&password=" + pass + query);
    }

    // A call to the panel's profiles service; its JSON answer.
    QJsonObject profiles(const QJsonObject& body) const
    {
        // A request that got no answer gives an empty object, so a caller's lookups yield 0, false
        // or an empty list and its comparison fails instead of crashing.
        auto r = client->Post("/panel/perfiles.php", QJsonDocument(body).toJson().toStdString(), "application/json");
        return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
    }

    // Declared before the client, so it is destroyed after it: the client's connection goes while
    // the server still stands.
    fakeline::Server server;
    std::unique_ptr<httplib::Client> client;
};

// No answer and a body that is not JSON both end as a null document, whose object() and array()
// are empty.
QJsonDocument json(const httplib::Result& r)
{
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)) : QJsonDocument();
}

// The sign-in answer without the fields that follow the clock.
QJsonObject timeless(QJsonObject answer)
{
    // toObject() gives a copy, so the fields are removed from the copies and both are put back
    // into the answer at the end. Without that step the clock's fields would stay and two equal
    // answers could differ by a second.
    QJsonObject user = answer.value(u"user_info").toObject();
    user.remove(u"created_at");
    QJsonObject server = answer.value(u"server_info").toObject();
    server.remove(u"timestamp_now");
    server.remove(u"time_now");
    answer[QStringLiteral("user_info")] = user;
    answer[QStringLiteral("server_info")] = server;
    return answer;
}

// "END", "END-500", "END+1" or a number: a byte offset in a file of `total` bytes.
qint64 offset(const QString& expression, qint64 total)
{
    if (!expression.startsWith(u"END"))
        return expression.toLongLong();
    // What follows END keeps its sign, so toLongLong() reads it as a number to add: with 1000
    // bytes, END-500 is 1000 + (-500) = 500, and a bare END is 1000.
    const QString rest = expression.mid(3);
    return total + (rest.isEmpty() ? 0 : rest.toLongLong());
}

std::string expand(QString text, qint64 total)
{
    // END-1 has to be replaced before END. With 1000 bytes "bytes=END-1-" becomes "bytes=999-";
    // the other order would leave "bytes=1000-1-", which asks for something else.
    for (const char* token : {"END-1", "END"})
        text.replace(QLatin1String(token), QString::number(offset(QLatin1String(token), total)));
    return text.toStdString();
}

// Used both as the address to fetch and as the path a fault is set on, so the two cannot drift
// apart.
const char* const kMoviePath = "/movie/demo/demo1234/100001.mp4";

// What a request brought before it ended: status, headers and the bytes that came.
struct Received {
    // Stays 0 when no answer came at all, which no expected status in the tables equals.
    int status = 0;
    httplib::Headers headers;
    std::string body;
};

// Collects the answer through callbacks, so what arrived before a cut, a stall or a wanted stop is
// still there; a plain Get() would report an error in its place. The stop comes between chunks, so
// the body can be somewhat longer than stopAfter.
Received fetch(const Line& line, const std::string& path, const httplib::Headers& headers, size_t stopAfter = SIZE_MAX)
{
    Received got;
    line.client->Get(
        path, headers,
        [&](const httplib::Response& r) {
            // Runs when the headers are in and before the body, so status and headers are known
            // even if the transfer breaks later. Returning true lets the body follow.
            got.status = r.status;
            got.headers = r.headers;
            return true;
        },
        [&](const char* data, size_t size) {
            got.body.append(data, size);
            // False makes the client drop the connection, which is how an endless live stream is
            // left. With the default SIZE_MAX the body is read to its end.
            return got.body.size() < stopAfter;
        });
    return got;
}

// A missing header gives an empty string, which the tests compare with to say that it was not
// sent. The lookup ignores case, as header names do.
std::string header(const Received& r, const char* name)
{
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

} // namespace

class TestFakeline : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signInLikeActionsAnswerAsTheSignIn_data();
    void signInLikeActionsAnswerAsTheSignIn();
    void unknownActionsAnswerAnEmptyList();
    void strayElementsOnlyWhenAsked_data();
    void strayElementsOnlyWhenAsked();
    void fileRanges_data();
    void fileRanges();
    void rangesAreIgnoredOutsideFiles_data();
    void rangesAreIgnoredOutsideFiles();
    void faultsCountFromTheFileStartInRanges_data();
    void faultsCountFromTheFileStartInRanges();
    void guideTableCoversTwoDaysLikeTheShortGuide();
    void xmltvHoldsTheSameGuide();
    void catchupAnswersItsFormsForKeptProgrammesOnly();
    void liveStreamsPastTheAccountsLimitAreRefused();
    void aTakenPortIsRefused();
    void profilesOutliveTheLine();
    void anUnreadableStateIsSetAside_data();
    void anUnreadableStateIsSetAside();
    void demoProfilesComeOnlyToANewPanel();
    void matchesKeepTheirKickOffWithinARun();
    void theTlsSideOffersTheInstallerItServes();

private:
    // One line for the range cases, and its film as a whole.
    std::unique_ptr<Line> _files;
    // The reference for the range and fault tests. The fault test compares bytes from a line of
    // its own with it, so the film has to be the same on every line the tests start.
    std::string _film;
};

void TestFakeline::initTestCase()
{
    // A check that fails here makes Qt Test skip the tests that follow, which could not work
    // without the film.
    _files = std::make_unique<Line>();
    const Received whole = fetch(*_files, kMoviePath, {});
    QCOMPARE(whole.status, 200);
    QCOMPARE(header(whole, "Accept-Ranges"), std::string("bytes"));
    // The fault table uses fixed offsets up to 69,999, and they mean what the rows say only in a
    // longer film.
    QVERIFY(whole.body.size() > 100'000);
    _film = whole.body;
}

// Two streams held open by readers of their own; with enforcement a third is
// refused until one of them ends, and "max_connections" says the limit.
void TestFakeline::liveStreamsPastTheAccountsLimitAreRefused()
{
    Line line;
    line.server.setMaxConnections(fakeline::kDemoUser, 2);
    const auto signIn = line.api("");
    QCOMPARE(json(signIn).object().value(u"user_info").toObject().value(u"max_connections").toString(), QStringLiteral("2"));

    // Shared by the reader threads and the test: when it turns true, their callbacks return false
    // and the streams end. It is atomic because one thread writes it while others read it.
    std::atomic<bool> quit{false};
    std::vector<std::thread> readers;
    for (const char* path : {"/live/demo/demo1234/1001.ts", "/live/demo/demo1234/1002.ts"})
        readers.emplace_back([&, path] {
            httplib::Client client("127.0.0.1", line.server.port());
            client.Get(path, [&](const char*, size_t) { return !quit; });
        });
    // The readers connect in their own time, so the test waits until the server counts both before
    // it tries a third.
    QTRY_COMPARE_WITH_TIMEOUT(line.server.openStreams(fakeline::kDemoUser), 2, 20'000);
    const std::string third = "/live/demo/demo1234/1003.ts";
    QCOMPARE(fetch(line, third, {}, 1000).status, 200); // not enforced yet

    line.server.setEnforceConnections(true);
    // The third stream was just dropped by its client, and the server may take a moment to notice.
    // Waiting for the count to fall back to two makes sure the refusal comes from the two readers
    // and not from a leftover.
    QTRY_COMPARE_WITH_TIMEOUT(line.server.openStreams(fakeline::kDemoUser), 2, 5'000);
    QCOMPARE(fetch(line, third, {}, 1000).status, 403);
    // Set before the joins, which would otherwise wait for streams that have no end.
    quit = true;
    for (std::thread& reader : readers)
        reader.join();
    // The server sees the closed connections a little after the threads are gone, so the count is
    // waited for. Enforcement is still on when the third stream is then let in.
    QTRY_COMPARE_WITH_TIMEOUT(line.server.openStreams(fakeline::kDemoUser), 0, 5'000);
    QCOMPARE(fetch(line, third, {}, 1000).status, 200);
}

void TestFakeline::signInLikeActionsAnswerAsTheSignIn_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("get_profile") << QStringLiteral("get_profile");
    QTest::newRow("get_account_info") << QStringLiteral("get_account_info");
    QTest::newRow("get_server_info") << QStringLiteral("get_server_info");
}

void TestFakeline::signInLikeActionsAnswerAsTheSignIn()
{
    QFETCH(QString, action);
    Line line;
    const std::string query = "&action=" + action.toStdString();

    // The sign-in is the request without an action, and its answer is the measure for the other:
    // apart from the clock's fields both must be equal.
    const auto signIn = line.api("");
    const auto asked = line.api(query);
    QVERIFY(signIn && asked);
    QCOMPARE(asked->status, 200);
    const QJsonObject answer = json(asked).object();
    QCOMPARE(answer.value(u"user_info").toObject().value(u"auth").toInt(), 1);
    // The port travels as text, and it is the one the system picked, not a fixed value.
    QCOMPARE(answer.value(u"server_info").toObject().value(u"port").toString(), QString::number(line.server.port()));
    QCOMPARE(timeless(answer), timeless(json(signIn).object()));

    // The same checks: a wrong password is not authorised, a suspended account gets its status.
    const auto wrong = line.api(query, fakeline::kDemoUser, "mala");
    QVERIFY(wrong);
    QCOMPARE(wrong->status, 200);
    QCOMPARE(QByteArray::fromStdString(wrong->body),
             QByteArray::fromStdString(line.api("", fakeline::kDemoUser, "mala")->body));
    // The -1 tells a missing field from a real 0: an answer without auth would fail here instead
    // of passing for a refusal.
    QCOMPARE(json(wrong).object().value(u"user_info").toObject().value(u"auth").toInt(-1), 0);
    QCOMPARE(line.api(query, fakeline::kSuspendedUser, fakeline::kSuspendedPass)->status, 403);
}

void TestFakeline::unknownActionsAnswerAnEmptyList()
{
    Line line;
    // Action names are case-sensitive: GET_LIVE_STREAMS is as unknown as an invented name.
    for (const char* action : {"get_nothing", "GET_LIVE_STREAMS", "get_epg"}) {
        const auto valid = line.api(std::string("&action=") + action);
        QVERIFY(valid);
        QCOMPARE(valid->status, 200);
        QCOMPARE(valid->body, std::string("[]"));
        // The password is checked before the action is looked at, and here a wrong one gets 401,
        // while the plain sign-in answers 200 with auth 0.
        QCOMPARE(line.api(std::string("&action=") + action, fakeline::kDemoUser, "mala")->status, 401);
    }
}

void TestFakeline::strayElementsOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("stray");
    QTest::addColumn<bool>("quirks");
    // By default the lists hold no stray element but are untidy, which shows as ids sent as text;
    // the other rows switch on the stray element with and without that untidiness.
    QTest::newRow("default") << false << true;
    QTest::newRow("stray, untidy") << true << true;
    QTest::newRow("stray, tidy") << true << false;
}

void TestFakeline::strayElementsOnlyWhenAsked()
{
    QFETCH(bool, stray);
    QFETCH(bool, quirks);
    fakeline::Options options;
    options.strayElements = stray;
    options.quirks = quirks;
    Line line(options);
    const fakeline::Catalogue& c = line.server.catalogue();
    struct List {
        const char* action;
        size_t items;
        const char* id;
        // A reference into the server's catalogue, so these rows are valid only while line lives.
        const std::vector<fakeline::Category>& categories;
    };
    const List lists[] = {{"get_live_streams", c.channels.size(), "stream_id", c.liveCategories},
                          {"get_vod_streams", c.movies.size(), "stream_id", c.vodCategories},
                          {"get_series", c.series.size(), "series_id", c.seriesCategories}};
    for (const List& list : lists) {
        const std::string query = std::string("&action=") + list.action;
        qsizetype objects = 0, others = 0, idsAsText = 0;
        for (const QJsonValue& v : json(line.api(query)).array()) {
            // A bool adds 0 or 1. Each element lands in one of the two counts, and a stray one
            // cannot count as a text id, because toObject() gives it an empty object.
            objects += v.isObject();
            others += !v.isObject();
            idsAsText += v.toObject().value(QLatin1String(list.id)).isString();
        }
        // What a tolerant reader keeps is the catalogue, with or without the stray element.
        QCOMPARE(objects, qsizetype(list.items));
        QCOMPARE(others, stray ? 1 : 0);
        // Some ids are text when the lists are untidy, and none when they are tidy.
        QCOMPARE(idsAsText > 0, quirks);

        // A list narrowed to one category never has the stray element, even when the full list
        // does. The category is the catalogue's first, which must have at least one title.
        const QJsonArray one = json(line.api(query + "&category_id=" + list.categories.front().id)).array();
        QVERIFY(!one.isEmpty());
        for (const QJsonValue& v : one)
            QVERIFY(v.isObject());
    }
}

void TestFakeline::fileRanges_data()
{
    // Offsets may name the file's end: END is its size, END-1 its last byte.
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("first"); // of the bytes sent (206)
    QTest::addColumn<QString>("last");

    QTest::newRow("from the start") << "bytes=0-99" << 206 << "0"
                                    << "99";
    QTest::newRow("inside") << "bytes=1000-1999" << 206 << "1000"
                            << "1999";
    QTest::newRow("one byte") << "bytes=7-7" << 206 << "7"
                              << "7";
    QTest::newRow("open") << "bytes=100-" << 206 << "100"
                          << "END-1";
    QTest::newRow("the last byte") << "bytes=END-1-" << 206 << "END-1"
                                   << "END-1";
    // A last byte past the end is not an error: it is cut to the film's own last byte, and
    // Content-Range tells the real one.
    QTest::newRow("past the end, cut") << "bytes=10-999999999999" << 206 << "10"
                                       << "END-1";
    QTest::newRow("suffix") << "bytes=-500" << 206 << "END-500"
                            << "END-1";
    // Asking for more final bytes than there are gives the whole film, yet still as 206 with its
    // range.
    QTest::newRow("suffix longer than the file") << "bytes=-999999999999" << 206 << "0"
                                                 << "END-1";
    QTest::newRow("unit in capitals") << "Bytes=5-9" << 206 << "5"
                                      << "9";
    // Offsets count from 0, so END is one past the last byte and nothing can be sent from there.
    QTest::newRow("start at the end") << "bytes=END-" << 416 << ""
                                      << "";
    QTest::newRow("start past the end") << "bytes=999999999999-" << 416 << ""
                                        << "";
    // The last zero bytes are a well-formed range that no file can satisfy, hence 416 and not the
    // whole film.
    QTest::newRow("empty suffix") << "bytes=-0" << 416 << ""
                                  << "";
    // From here on the header is one the server does not act on, malformed or of a form it does
    // not serve, and it answers as if none had been sent: 200 and the whole film.
    QTest::newRow("last before first: whole") << "bytes=9-5" << 200 << ""
                                              << "";
    QTest::newRow("other unit: whole") << "items=0-9" << 200 << ""
                                       << "";
    QTest::newRow("several ranges: whole") << "bytes=0-9,20-29" << 200 << ""
                                           << "";
    QTest::newRow("not a range: whole") << "bytes=abc" << 200 << ""
                                        << "";
}

void TestFakeline::fileRanges()
{
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const auto total = qint64(_film.size());
    // The placeholders are filled in here and not in the table, because the film's size is known
    // only at run time.
    const Received got = fetch(*_files, kMoviePath, {{"Range", expand(range, total)}});
    QCOMPARE(got.status, status);
    if (status == 206) {
        const qint64 from = offset(first, total), to = offset(last, total);
        // For "bytes=-500" of 200,000 bytes this expects "bytes 199500-199999/200000".
        QCOMPARE(header(got, "Content-Range"),
                 QStringLiteral("bytes %1-%2/%3").arg(from).arg(to).arg(total).toStdString());
        // Both ends are included, so a range holds one byte more than their difference: 7-7 is one
        // byte.
        QCOMPARE(header(got, "Content-Length"), std::to_string(to - from + 1));
        QVERIFY(got.body == _film.substr(size_t(from), size_t(to - from + 1)));
    } else if (status == 416) {
        // With 416 there is no range to name; the star stands in its place, and the total lets the
        // client ask again within the film.
        QCOMPARE(header(got, "Content-Range"), "bytes */" + std::to_string(total));
    } else {
        QCOMPARE(header(got, "Content-Range"), std::string());
        QVERIFY(got.body == _film);
    }
}

void TestFakeline::rangesAreIgnoredOutsideFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("range");
    QTest::newRow("sign-in") << "/player_api.php?username=demo&password=demo1234"
                             << "bytes=0-9";
    QTest::newRow("list") << "/player_api.php?username=demo&password=demo1234&action=get_vod_streams"
                          << "bytes=-100";
    // Even a range that makes no sense must not disturb an answer that takes no ranges.
    QTest::newRow("sign-in, bad range") << "/player_api.php?username=demo&password=demo1234"
                                        << "bytes=9-5";
    QTest::newRow("panel config") << "/panel/config.json"
                                  << "bytes=0-";
    QTest::newRow("avatar") << "/panel/avatars/zorro.png"
                            << "bytes=0-9";
    QTest::newRow("poster") << "/img/poster/100001.png"
                            << "bytes=0-9";
    QTest::newRow("live playlist") << "/live/demo/demo1234/1001.m3u8"
                                   << "bytes=0-9";
    // The live stream has no size and no end, so this row reads a little of it and leaves.
    QTest::newRow("live stream") << "/live/demo/demo1234/1001.ts"
                                 << "bytes=0-9";
}

void TestFakeline::rangesAreIgnoredOutsideFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, range);
    fakeline::Options options;
    options.panelConfig = fakeline::Server::demoPanelConfig();
    Line line(options);
    const bool endless = path.endsWith(u".ts");
    // 4096 bytes are enough to see that the stream flows; other answers are read whole so that
    // they can be compared.
    const size_t enough = endless ? 4096 : SIZE_MAX;
    const Received plain = fetch(line, path.toStdString(), {}, enough);
    const Received ranged = fetch(line, path.toStdString(), {{"Range", range.toStdString()}}, enough);
    QCOMPARE(plain.status, 200);
    QCOMPARE(ranged.status, 200);
    QCOMPARE(header(ranged, "Content-Range"), std::string());
    // Ten bytes is what "bytes=0-9" would bring, so a longer body shows that the range was not
    // applied, also where the content cannot be compared.
    QVERIFY(ranged.body.size() > 10);
    // The sign-in tells the server's time, which may tick between the two asks.
    const auto timeless = [](std::string body) {
        // Finds either field with its value as text or as a number and puts 0 in its place, $1
        // keeping the name: "timestamp_now":123 becomes "timestamp_now":0. Static, so the
        // expression is compiled once.
        static const std::regex now("\"(timestamp_now|time_now)\":(\"[^\"]*\"|[0-9]+)");
        return std::regex_replace(body, now, "\"$1\":0");
    };
    // Live playlists and streams move on with time, so two requests need not bring the same bytes
    // and only status, headers and size are checked.
    if (!endless && !path.endsWith(u".m3u8"))
        QVERIFY(timeless(ranged.body) == timeless(plain.body));
}

void TestFakeline::faultsCountFromTheFileStartInRanges_data()
{
    QTest::addColumn<QString>("effect"); // "end", "stall" or "cut"
    QTest::addColumn<qint64>("at");      // the fault's offset from the file's start
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("received");

    // The fault lies 50,000 bytes into the film and the range starts at 20,000, so 30,000 bytes
    // come although the header promises the rest of the film.
    QTest::newRow("end inside the range")
        << "end" << qint64(50'000) << "bytes=20000-" << 206 << qint64(-1) << qint64(30'000);
    // The range starts after the fault: the headers promise 10,000 bytes and none follow.
    QTest::newRow("end before the range")
        << "end" << qint64(50'000) << "bytes=60000-69999" << 206 << qint64(10'000) << qint64(0);
    // The range is over before the fault is reached, so it arrives whole.
    QTest::newRow("end after a bounded range")
        << "end" << qint64(50'000) << "bytes=0-9999" << 206 << qint64(10'000) << qint64(10'000);
    // 50,000 - 40,000 = 10,000 bytes arrive, then nothing more, and the client's timeout ends the
    // request.
    QTest::newRow("stall inside the range")
        << "stall" << qint64(50'000) << "bytes=40000-" << 206 << qint64(-1) << qint64(10'000);
    // 1000 to 20999 is 20,000 bytes, and the cut comes half-way through what was announced, not
    // half-way through the film.
    QTest::newRow("cut of a range") << "cut" << qint64(0) << "bytes=1000-20999" << 206 << qint64(20'000)
                                    << qint64(10'000);
    // The range is refused before the fault matters. The last two values are not compared, as the
    // test returns once it has seen the 416.
    QTest::newRow("unsatisfiable with a fault")
        << "end" << qint64(50'000) << "bytes=999999999-" << 416 << qint64(-2) << qint64(-1);
}

void TestFakeline::faultsCountFromTheFileStartInRanges()
{
    QFETCH(QString, effect);
    QFETCH(qint64, at);
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(qint64, announced); // -1: to the file's end
    QFETCH(qint64, received);  // -1: not compared
    Line line;
    const auto total = qint64(_film.size());

    fakeline::Fault fault;
    fault.path = kMoviePath;
    // -1 switches an effect off, so a row has exactly one of the three at work.
    fault.endAfterBytes = effect == u"end" ? at : -1;
    fault.stallAfterBytes = effect == u"stall" ? at : -1;
    fault.closeMidBody = effect == u"cut";
    line.server.setFault(fault);
    // Short, because a stalled row waits this long; it has to be set before the request.
    line.client->set_read_timeout(1); // a stalled body ends the request here

    const Received got = fetch(line, kMoviePath, {{"Range", range.toStdString()}});
    QCOMPARE(got.status, status);
    if (status != 206)
        return;
    // The start is what stands between "=" and the first "-": "bytes=20000-" gives 20000. This
    // works because the rows here name their start; a suffix range would give 0.
    const qint64 from = range.section(u'=', 1).section(u'-', 0, 0).toLongLong();
    // The header holds the promise and the body what was kept of it: a faulty answer still
    // announces the full length, which is how a player can tell that it was cut.
    QCOMPARE(header(got, "Content-Length"), std::to_string(announced < 0 ? total - from : announced));
    QCOMPARE(qint64(got.body.size()), received);
    // What did arrive must be the film's bytes from the range's start on, so a fault shortens the
    // body and never shifts it.
    QVERIFY(got.body == _film.substr(size_t(from), got.body.size()));
}

void TestFakeline::xmltvHoldsTheSameGuide()
{
    Line line;
    const fakeline::Catalogue& c = line.server.catalogue();
    const auto guided = std::find_if(c.channels.begin(), c.channels.end(), [](auto& ch) { return ch.hasEpg; });
    // Taken from the catalogue, so the test follows the demo's channels without a fixed number.
    const std::string id = std::to_string(guided->streamId);
    QVERIFY(!line.client->Get("/xmltv.php?username=demo&password=wrong")->body.empty());
    QCOMPARE(line.client->Get("/xmltv.php?username=demo&password=wrong")->status, 401);
    const auto got = line.client->Get("/xmltv.php?username=demo&password=demo1234");
    QVERIFY(got && got->status == 200);

    QXmlStreamReader xml(QByteArray::fromStdString(got->body));
    int channels = 0;
    QList<std::pair<QString, QString>> times; // of the guided channel's programmes
    while (!xml.atEnd()) {
        // Skips end tags, texts and the rest. Attributes belong to the reader's current element,
        // so the times are copied out as strings before it moves on.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"channel")
            ++channels;
        if (xml.name() == u"programme" &&
            xml.attributes().value(QLatin1String("channel")) == QString::fromStdString(guided->epgChannelId))
            times << std::pair{xml.attributes().value(QLatin1String("start")).toString(),
                               xml.attributes().value(QLatin1String("stop")).toString()};
    }
    // A parse error also ends the loop above, so without this check a broken file would look like
    // a short guide.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Channels without a guide are left out of the file: the count is of those that have one.
    QCOMPARE(channels, int(std::count_if(c.channels.begin(), c.channels.end(), [](auto& ch) { return ch.hasEpg; })));

    // The table's programmes, in XMLTV's form of time.
    const QJsonArray table =
        json(line.api("&action=get_simple_data_table&stream_id=" + id)).object().value(u"epg_listings").toArray();
    // The table sends Unix seconds as text and XMLTV wants digits with an offset: "0" becomes
    // "19700101000000 +0000".
    const auto xmltvTime = [](const QJsonValue& v) {
        return QDateTime::fromSecsSinceEpoch(v.toString().toLongLong(), Qt::UTC).toString(u"yyyyMMddHHmmss") +
               QStringLiteral(" +0000");
    };
    // The file starts at yesterday's midnight, the table a day before now...
    QVERIFY(table.size() > 16);
    // Finds where the table's first programme stands in the file, since the file begins earlier.
    // If it is not there, the index ends at the list's size and the next check fails.
    qsizetype at = 0;
    while (at < times.size() && times[at].first != xmltvTime(table[0].toObject().value(u"start_timestamp")))
        ++at;
    // ...and ends half a day ahead, the table a day.
    QVERIFY(at + table.size() / 2 <= times.size());
    // From that place on both lists must run in step, programme by programme, until the file ends.
    for (qsizetype i = 0; at + i < times.size(); ++i) {
        const QJsonObject p = table[i].toObject();
        QCOMPARE(times[at + i].first, xmltvTime(p.value(u"start_timestamp")));
        QCOMPARE(times[at + i].second, xmltvTime(p.value(u"stop_timestamp")));
    }
}

void TestFakeline::catchupAnswersItsFormsForKeptProgrammesOnly()
{
    // One line answers both forms of the catch-up address and the other has its script switched
    // off, so the same request can be tried on each.
    fakeline::Options pathOnly;
    pathOnly.catchupScript = false;
    Line both, path(pathOnly);
    const fakeline::Catalogue& c = both.server.catalogue();
    // One channel that keeps programmes and one that does not; both have to exist in the catalogue
    // for the cases below.
    const auto kept = std::find_if(c.channels.begin(), c.channels.end(), [](auto& ch) { return ch.archiveDays > 0; });
    const auto none = std::find_if(c.channels.begin(), c.channels.end(), [](auto& ch) { return ch.archiveDays == 0; });
    QVERIFY(kept != c.channels.end() && none != c.channels.end());
    // Two hours ago on the line's clock (six hours behind UTC), and two days ago.
    const auto lineClock = [](qint64 secondsAgo) {
        // The six hours are taken off before formatting as UTC, which gives the line's local time:
        // two hours before 18:30 UTC is written with 10-30. A negative argument gives a time
        // ahead.
        return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - secondsAgo - 6 * 3600, Qt::UTC)
            .toString(u"yyyy-MM-dd:HH-mm")
            .toStdString();
    };
    const auto pathForm = [&](int id, const std::string& start, const char* pass = fakeline::kDemoPass) {
        return "/timeshift/demo/" + std::string(pass) + "/30/" + start + "/" + std::to_string(id) + ".ts";
    };
    const auto scriptForm = [&](int id, const std::string& start) {
        return "/streaming/timeshift.php?username=demo&password=demo1234&stream=" + std::to_string(id) +
               "&start=" + start + "&duration=30";
    };
    // old is four days back, so the case that uses it holds while the chosen channel keeps fewer
    // days than that.
    const std::string recent = lineClock(2 * 3600), old = lineClock(4 * 86400), ahead = lineClock(-2 * 3600);
    struct Case {
        const Line* line;
        std::string target;
        int status;
    };
    const Case cases[] = {
        {&both, pathForm(kept->streamId, recent), 200},
        {&both, scriptForm(kept->streamId, recent), 200},
        {&path, pathForm(kept->streamId, recent), 200},
        {&path, scriptForm(kept->streamId, recent), 404}, // a line that speaks one form only
        {&both, pathForm(none->streamId, recent), 404},   // no archive
        {&both, pathForm(kept->streamId, old), 404},      // older than it keeps
        {&both, pathForm(kept->streamId, ahead), 404},    // not aired yet
        {&both, pathForm(kept->streamId, "2026-13-01:00-00"), 404},
        {&both, pathForm(kept->streamId, recent, "wrong"), 401},
    };
    for (const Case& k : cases) {
        const auto got = k.line->client->Get(k.target);
        QVERIFY2(got, k.target.c_str());
        // The cases have no row names, so the message carries the address and the status that
        // came.
        QVERIFY2(got->status == k.status, (k.target + " -> " + std::to_string(got->status)).c_str());
        if (k.status == 200) {
            QCOMPARE(QString::fromStdString(got->get_header_value("Content-Type")), QStringLiteral("video/mp2t"));
            QVERIFY(got->body.size() > 10'000 && got->body[0] == 0x47); // MPEG-TS sync byte
        }
    }
}

void TestFakeline::guideTableCoversTwoDaysLikeTheShortGuide()
{
    Line line;
    const fakeline::Catalogue& c = line.server.catalogue();
    const auto guided = std::find_if(c.channels.begin(), c.channels.end(), [](auto& ch) { return ch.hasEpg; });
    const auto unguided = std::find_if(c.channels.begin(), c.channels.end(), [](auto& ch) { return !ch.hasEpg; });
    QVERIFY(guided != c.channels.end() && unguided != c.channels.end());
    const std::string id = std::to_string(guided->streamId);

    // This and the reading after the requests enclose the moment the server used for its answers.
    // The checks below take whichever bound leaves room for a second that passed in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QJsonArray table =
        json(line.api("&action=get_simple_data_table&stream_id=" + id)).object().value(u"epg_listings").toArray();
    const QJsonArray shortGuide =
        json(line.api("&action=get_short_epg&limit=6&stream_id=" + id)).object().value(u"epg_listings").toArray();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(table.size() > 16);
    QCOMPARE(shortGuide.size(), 6);

    // Timestamps come as text, as this kind of line sends them; a missing one reads as 0.
    const auto seconds = [](const QJsonObject& p, const char* key) {
        return p.value(QLatin1String(key)).toString().toLongLong();
    };
    const auto utc = [](qint64 t) {
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(u"yyyy-MM-dd HH:mm:ss");
    };
    // 0 marks the first programme, which has no earlier one to join on to. After that each must
    // start exactly where the last one stopped, without a gap or an overlap.
    qint64 previousStop = 0;
    int onAir = 0;
    QMap<QString, QJsonObject> byId;
    for (const QJsonValue& v : table) {
        const QJsonObject p = v.toObject();
        const qint64 start = seconds(p, "start_timestamp"), stop = seconds(p, "stop_timestamp");
        for (const char* key : {"id", "epg_id", "title", "description", "lang", "start", "end", "start_timestamp",
                                "stop_timestamp", "stream_id"})
            QVERIFY2(p.value(QLatin1String(key)).isString(), key);
        QCOMPARE(p.value(u"stream_id").toString(), QString::fromStdString(id));
        // The readable times and the timestamps must name the same instant, the readable ones in
        // UTC.
        QCOMPARE(p.value(u"start").toString(), utc(start));
        QCOMPARE(p.value(u"end").toString(), utc(stop));
        // Programmes last from half an hour (1800 s) to an hour and a half (5400 s), ends
        // included.
        QVERIFY(stop - start >= 1800 && stop - start <= 5400);
        // Titles travel in Base64, so this decodes the title and asks that something is left.
        QVERIFY(!QByteArray::fromBase64(p.value(u"title").toString().toLatin1()).isEmpty());
        QVERIFY(previousStop == 0 || start == previousStop);
        previousStop = stop;
        // Kept programmes of an archive channel: ended, and within its days.
        const bool kept = guided->archiveDays > 0 && stop <= now && start >= now - guided->archiveDays * 86400;
        QCOMPARE(p.value(u"has_archive").toInt(-1), kept ? 1 : 0);
        const int playing = p.value(u"now_playing").toInt(-1);
        QVERIFY(playing == 0 || playing == 1);
        if (playing) {
            ++onAir;
            // The server's clock read some moment between before and now, so the programme must
            // have begun by the later one and not have ended by the earlier one.
            QVERIFY(start <= now && before < stop);
        }
        // Kept by id, so that the short guide's programmes can be found in the table further down.
        byId.insert(p.value(u"id").toString(), p);
    }
    // Because the programmes follow each other without overlap, exactly one can be on the air.
    QCOMPARE(onAir, 1);
    // From a day before to a day after.
    const QJsonObject first = table.first().toObject(), last = table.last().toObject();
    // The first programme is the one that was on a day before: it began by then and had not ended.
    // The next check does the same for the last one, a day ahead.
    QVERIFY(seconds(first, "start_timestamp") <= before - 86400 && seconds(first, "stop_timestamp") > before - 86400);
    QVERIFY(seconds(last, "start_timestamp") < now + 86400 && seconds(last, "stop_timestamp") >= now + 86400);

    for (const QJsonValue& v : shortGuide) {
        const QJsonObject p = v.toObject();
        // An id the table does not have gives an empty object, and the comparisons then fail, so
        // the short guide must be a part of the table.
        const QJsonObject same = byId.value(p.value(u"id").toString());
        for (const char* key : {"title", "description", "start_timestamp", "stop_timestamp"})
            QCOMPARE(same.value(QLatin1String(key)), p.value(QLatin1String(key)));
    }

    // A channel without a guide and the id 1 get the same empty listing and no error.
    for (int stream : {unguided->streamId, 1})
        QCOMPARE(line.api("&action=get_simple_data_table&stream_id=" + std::to_string(stream))->body,
                 std::string(R"({"epg_listings":[]})"));
}

void TestFakeline::aTakenPortIsRefused()
{
    Line first;
    fakeline::Server second;
    // start() must report the taken port as false and not fall back to another one, and the first
    // line must go on answering.
    QVERIFY(!second.start(first.server.port()));
    QCOMPARE(first.api("")->status, 200);
}

void TestFakeline::profilesOutliveTheLine()
{
    QTemporaryDir dir;
    fakeline::Options options;
    // Neither of the two folders exists yet, so the line has to make the whole path.
    options.stateDir = dir.filePath(QStringLiteral("datos/fakeline")).toStdString();
    const QJsonObject library{{"favoritos", QJsonArray{1001, 1002}}, {"vistos", QJsonObject{{"100001", 42}}}};
    qint64 id = 0, stamp = 0;
    {
        // The inner block ends this line before the next one opens the same folder, as two runs of
        // the demo would.
        Line line(options);
        id = line.profiles({{"action", "create"},
                            {"account", "demo"},
                            {"name", "Ana"},
                            {"color", "#112233"},
                            {"kid", true},
                            {"avatar", "zorro"}})
                 .value(u"id")
                 .toInteger();
        QVERIFY(id > 0);
        // The server stamps each saved library, and the stamp has to come back unchanged after the
        // restart.
        stamp = line.profiles({{"action", "put"}, {"account", "demo"}, {"id", id}, {"data", library}})
                    .value(u"updated")
                    .toInteger();
        QVERIFY(stamp > 0);
    }
    // Only the state itself is left, never a half-written copy.
    QCOMPARE(QDir(QString::fromStdString(options.stateDir)).entryList(QDir::Files), QStringList{"profiles.json"});

    Line again(options);
    const QJsonArray listed = again.profiles({{"action", "list"}, {"account", "demo"}}).value(u"profiles").toArray();
    QCOMPARE(listed.size(), 1);
    const QJsonObject profile = listed.first().toObject();
    QCOMPARE(profile.value(u"id").toInteger(), id);
    QCOMPARE(profile.value(u"name").toString(), QStringLiteral("Ana"));
    QCOMPARE(profile.value(u"color").toString(), QStringLiteral("#112233"));
    QCOMPARE(profile.value(u"kid").toBool(), true);
    QCOMPARE(profile.value(u"avatar").toString(), QStringLiteral("zorro"));
    const QJsonObject got = again.profiles({{"action", "get"}, {"account", "demo"}, {"id", id}});
    QCOMPARE(got.value(u"updated").toInteger(), stamp);
    // The library is compared whole: the panel stores what it was given, nested objects included.
    QCOMPARE(got.value(u"data").toObject(), library);
    QVERIFY(again.profiles({{"action", "list"}, {"account", "otra"}}).value(u"profiles").toArray().isEmpty());

    // Ids and stamps go on from where they were.
    const qint64 next =
        again.profiles({{"action", "create"}, {"account", "demo"}, {"name", "Luis"}}).value(u"id").toInteger();
    QVERIFY(next > id);
    // A stamp that started over after a restart could be lower than one a client already holds,
    // and newer data would then look older.
    QVERIFY(again.server.profiles().setData("demo", id, "{}") > stamp);
}

// The account identifier the app computes for a line reached on loopback.
std::string accountId(const char* host = "127.0.0.1", const char* user = fakeline::kDemoUser,
                      const char* pass = fakeline::kDemoPass)
{
    return QCryptographicHash::hash(QByteArray(host) + '|' + user + '|' + pass, QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A panel kept in a folder starts the demo account with its two profiles
// once: what the user changes later stays changed in later runs, and a new
// folder (the demo started over) has them again.
void TestFakeline::demoProfilesComeOnlyToANewPanel()
{
    QTemporaryDir dir;
    fakeline::Options options;
    options.stateDir = dir.filePath(QStringLiteral("fakeline")).toStdString();
    options.demoProfiles = true;
    const QString account = QString::fromStdString(accountId());
    const auto names = [&](const Line& line) {
        QStringList out;
        for (const QJsonValue p : line.profiles({{"action", "list"}, {"account", account}}).value(u"profiles").toArray())
            out << p[u"name"].toString() + (p[u"kid"].toBool() ? QStringLiteral(" (kid)") : QString());
        return out;
    };
    // Lives outside the blocks because the second run asks for the profile the first one found.
    qint64 ana = 0;
    {
        Line line(options);
        QCOMPARE(names(line), (QStringList{"Ana", "Niños (kid)"}));
        // Whichever loopback name the app reaches the line by; no other account.
        QCOMPARE(line.server.profiles().list(accountId("localhost")).size(), size_t(2));
        QVERIFY(line.server.profiles().list(accountId("127.0.0.1", fakeline::kExpiredUser, fakeline::kExpiredPass)).empty());
        // The list keeps its order, Ana first and the kids profile last, which front() and back()
        // rely on.
        ana = line.server.profiles().list(account.toStdString()).front().id;
        const QJsonObject got = line.profiles({{"action", "get"}, {"account", account}, {"id", ana}});
        // The starting profile comes with a saved library: it already has a stamp and a film left
        // half-way.
        QVERIFY(got.value(u"updated").toInteger() > 0);
        QVERIFY(got.value(u"data").toObject().contains(u"vod_resume_model"));
        const qint64 kid = line.server.profiles().list(account.toStdString()).back().id;
        QVERIFY(line.profiles({{"action", "delete"}, {"account", account}, {"id", kid}}).value(u"ok").toBool());
        // Saves an empty library over the starting one. The second run must find it empty, which
        // shows that the demo's content is not put back.
        QVERIFY(line.profiles({{"action", "put"}, {"account", account}, {"id", ana}, {"data", QJsonObject()}})
                    .value(u"ok")
                    .toBool());
    }
    {
        Line again(options);
        QCOMPARE(names(again), QStringList{"Ana"});
        QCOMPARE(again.profiles({{"action", "get"}, {"account", account}, {"id", ana}}).value(u"data").toObject(),
                 QJsonObject());
    }
    // The second line has ended with its block, so nothing holds the folder when it is removed.
    QVERIFY(QDir(QString::fromStdString(options.stateDir)).removeRecursively());
    Line fresh(options);
    QCOMPARE(names(fresh), (QStringList{"Ana", "Niños (kid)"}));
}

// Kick-off times are the run's: the same on every request while the panel's
// clock moves on, and each match's state follows that clock.
void TestFakeline::matchesKeepTheirKickOffWithinARun()
{
    // The test moves this clock while the server reads it from a thread of its own, hence the
    // atomic. The pointer is shared because the options and the server hold copies of the
    // function.
    auto now = std::make_shared<std::atomic<int64_t>>(1'767'225'600 + 20 * 60);
    fakeline::Options options;
    options.eventsClock = [now] { return now->load(); };
    Line line(options);
    const auto events = [&] {
        // Eight channel names bring eight matches, enough for finished, running and coming ones at
        // the same moment.
        const QJsonObject body{{"names", QJsonArray{"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8"}}};
        auto r = line.client->Post("/panel/eventos.php", QJsonDocument(body).toJson().toStdString(),
                                   "application/json");
        QStringList times, states;
        for (const QJsonValue e : json(r).object().value(u"events").toArray()) {
            times << e[u"time"].toString();
            states << e[u"state"].toString();
            // A score exactly once the match has begun.
            if (e[u"score"].toArray().size() != (e[u"state"].toString() == u"pre" ? 0 : 2))
                states << QStringLiteral("bad score");
        }
        return std::pair(times, states);
    };
    const auto [times, states] = events();
    QCOMPARE(times.size(), 8);
    QVERIFY(states.contains(u"post") && states.contains(u"in") && states.contains(u"pre"));

    *now += 59; // within the minute of the first answer, as a refresh soon after
    // Neither the times nor the states may change within these 59 seconds.
    QCOMPARE(events(), std::pair(times, states));

    *now += 50 * 60;
    const auto [later, laterStates] = events();
    QCOMPARE(later, times);
    // Fifty minutes on, more matches are under way than at first, while their kick-off times have
    // not moved.
    QVERIFY(laterStates.count(u"in") > states.count(u"in"));
    QVERIFY(!laterStates.contains(u"bad score"));

    *now += 6 * 3600;
    const auto [evening, eveningStates] = events();
    QCOMPARE(evening, times);
    // Six more hours are past the end of the last match, so all eight are finished.
    QCOMPARE(eveningStates, QStringList(8, QStringLiteral("post")));
}

void TestFakeline::anUnreadableStateIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray(R"({"next_id":3,"stamp":9,"accounts":{"demo":[{"id":1,)");
    // This one is valid JSON but has text where the id should be a number: being readable as JSON
    // is not enough.
    QTest::newRow("not the state") << QByteArray(R"({"accounts":{"demo":[{"id":"uno"}]}})");
    // An empty file is not taken for a new panel; it is set aside like the others.
    QTest::newRow("empty") << QByteArray();
}

void TestFakeline::anUnreadableStateIsSetAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("profiles.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out what is still buffered, so the line finds the full content when it
    // starts.
    file.close();
    fakeline::Options options;
    options.stateDir = dir.path().toStdString();

    {
        Line line(options);
        // The line starts all the same, with no profiles.
        QVERIFY(line.server.profiles().list("demo").empty());
        QFile aside(dir.filePath(QStringLiteral("profiles.json.bad")));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The old bytes are kept as they were under another name, and the next check shows that
        // the file was moved and not copied.
        QCOMPARE(aside.readAll(), content);
        QVERIFY(!QFile::exists(file.fileName()));
        QVERIFY(line.profiles({{"action", "create"}, {"account", "demo"}, {"name", "Ana"}}).value(u"ok").toBool());
    }
    Line again(options);
    // The profile created after the setback was saved under the usual name, so the next run reads
    // it back.
    QCOMPARE(again.server.profiles().list("demo").size(), size_t(1));
}

void TestFakeline::theTlsSideOffersTheInstallerItServes()
{
    fakeline::Options options;
    options.tls = true;
    options.panelConfig = fakeline::Server::demoPanelConfig();
    Line line(options);
    QVERIFY(line.server.tlsPort() > 0);
    QCOMPARE(line.server.tlsBaseUrl(), "https://127.0.0.1:" + std::to_string(line.server.tlsPort()));

    httplib::SSLClient tls("localhost", line.server.tlsPort()); // the other name the certificate holds
    // The line's own certificate is the authority to check against. With verification on, a
    // certificate that does not fit makes the request fail, and the empty JSON then fails the
    // checks below.
    tls.set_ca_cert_path(line.server.certificatePath().c_str());
    tls.enable_server_certificate_verification(true);
    tls.set_read_timeout(5);
    const QJsonObject windows = json(tls.Get("/panel/config.json")).object().value(u"windows").toObject();
    QCOMPARE(windows.value(u"versionCode").toInt(), 12);
    // The address has to be built from the port in use, as that port is not fixed.
    QCOMPARE(windows.value(u"url").toString().toStdString(), line.server.tlsBaseUrl() + fakeline::Server::kInstallerPath);
    const std::string digest = windows.value(u"sha256").toString().toStdString();

    const httplib::Result installer = tls.Get(fakeline::Server::kInstallerPath);
    QVERIFY(installer);
    QCOMPARE(installer->status, 200);
    QCOMPARE(installer->get_header_value("Content-Length"), std::to_string(installer->body.size()));
    // rfind() with position 0 looks at the very start alone, so this asks whether the body begins
    // with that line.
    QVERIFY(installer->body.rfind("#!/bin/sh\n", 0) == 0);
    QCOMPARE(installer->body, line.server.installer());
    // The digest is computed over the bytes that came, so what the config announces and what is
    // served have to belong together.
    QCOMPARE(QCryptographicHash::hash(QByteArray::fromStdString(installer->body), QCryptographicHash::Sha256)
                 .toHex()
                 .toStdString(),
             digest);
    // Reading the config does not count as a download: the one request is the one made above.
    QCOMPARE(line.server.count(fakeline::Server::kInstallerPath), 1);
}

QTEST_GUILESS_MAIN(TestFakeline)
#include "tst_fakeline.moc"
