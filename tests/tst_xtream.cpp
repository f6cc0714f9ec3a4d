/*
 * Checks the Xtream client and the guide and series parsers at two levels. Addresses, encoding and
 * guide entries are tested on fixed strings with no network, while the rest runs requests against
 * a fake server held by a fixture local to that test, so no state passes from one test to the
 * next. A server test goes in a set order: build the fixture, set a fault if one is wanted, drive
 * the client's task to its end with runTask, then compare the value or the error. Error texts are
 * compared word for word in Spanish, so rewording a message in the client means changing it here
 * too.
 */
#include "core/models.h"
#include "core/xtream.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The line's demo account, as the app signs in with it.
Xtream demoLine(LineFixture& line)
{
    // The client sends through the fixture's own Http, so the fixture has to stay alive for as
    // long as the returned client is used.
    const auto demo = fakeline::Server::demoAccount();
    return Xtream(line.http, line.base(), QString::fromStdString(demo.username), QString::fromStdString(demo.password));
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot whose name ends
// in _data is not a test itself: it is called first to fill the table, and the slot of the same
// name without the ending then runs once per row. Renaming one of such a pair without the other
// breaks the link.
class TestXtream : public QObject {
    Q_OBJECT

private slots:
    void normalizeDns_data();
    void normalizeDns();
    void hostOf();
    void urlsEncodeCredentials();
    void guideEntries();
    void guideProgress();
    void failures_data();
    void failures();
    void aListsDeadlineMovesWithItsBytes_data();
    void aListsDeadlineMovesWithItsBytes();
    void authAgainstTheLine();
    void anUntrustedCertificateIsNamed();
    void requestsCarryHeaders();
    void detailsAndGuide();
    void answersPastTheirLimit();
    void everySeriesShapeGivesItsSeasons();
};

// A port is dropped only when it is the default of its own scheme: 443 goes on https and 80 goes
// on http, but 8443 on https stays. In the first row the blanks are trimmed, the missing scheme
// becomes http, the host is lowercased, 8080 is kept and the lone slash is removed.
void TestXtream::normalizeDns_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("base");
    QTest::newRow("host, port, slash, blanks") << "  MiLinea.example.com:8080/ "
                                               << "http://milinea.example.com:8080";
    QTest::newRow("https default port, folder kept, query dropped") << "https://tv.example.com:443/panel/x?y=1"
                                                                    << "https://tv.example.com/panel/x";
    QTest::newRow("folder with a slash") << "tv.example.com:8080/xc/"
                                         << "http://tv.example.com:8080/xc";
    // The file name has to go because apiUrl adds player_api.php to the base itself; left in
    // place, requests would ask for that name twice. The folder before it, /xc, is part of the
    // base and stays.
    QTest::newRow("the API's file pasted") << "http://tv.example.com/xc/player_api.php?username=a"
                                           << "http://tv.example.com/xc";
    QTest::newRow("root slashes") << "http://tv.example.com//"
                                  << "http://tv.example.com";
    QTest::newRow("http default port") << "http://tv.example.com:80"
                                       << "http://tv.example.com";
    QTest::newRow("other port kept on https") << "https://tv.example.com:8443"
                                              << "https://tv.example.com:8443";
    QTest::newRow("user part dropped") << "http://a:b@tv.example.com:25461"
                                       << "http://tv.example.com:25461";
    // With no host there is no usable base, so the result is empty rather than a bare scheme. An
    // empty base is what makes the sign-in answer "No hay servidor configurado", as
    // authAgainstTheLine checks.
    QTest::newRow("bare scheme") << "http://"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks") << "   "
                            << "";
}

void TestXtream::normalizeDns()
{
    QFETCH(QString, typed);
    QFETCH(QString, base);
    QCOMPARE(Xtream::normalizeDns(typed), base);
}

void TestXtream::hostOf()
{
    // Works with or without a scheme, and drops the port, unlike normalizeDns.
    QCOMPARE(Xtream::hostOf(QStringLiteral("Tv.Example.COM:8080")), QStringLiteral("tv.example.com"));
    QCOMPARE(Xtream::hostOf(QStringLiteral("https://Tv.Example.com/x")), QStringLiteral("tv.example.com"));
    // When no host can be found, the typed text comes back trimmed instead of an empty string.
    QCOMPARE(Xtream::hostOf(QStringLiteral("  http://  ")), QStringLiteral("http://"));
}

void TestXtream::urlsEncodeCredentials()
{
    Http http;
    const Xtream x(http, QStringLiteral("http://tv.example.com:8080"), QStringLiteral("ana maría@casa"),
                   QStringLiteral("p*(a)!~'s"));
    // Credentials are path segments here, so the space becomes %20, the í its two UTF-8 bytes
    // %C3%AD, and the @ %40, while * ( ) ! ~ ' stay as typed. The flag changes nothing but the
    // ending: .ts for false, .m3u8 for true.
    QCOMPARE(x.liveUrl(42, false),
             QStringLiteral("http://tv.example.com:8080/live/ana%20mar%C3%ADa%40casa/p*(a)!~'s/42.ts"));
    QCOMPARE(x.liveUrl(42, true),
             QStringLiteral("http://tv.example.com:8080/live/ana%20mar%C3%ADa%40casa/p*(a)!~'s/42.m3u8"));
    QCOMPARE(x.movieUrl(7, QStringLiteral("mkv")),
             QStringLiteral("http://tv.example.com:8080/movie/ana%20mar%C3%ADa%40casa/p*(a)!~'s/7.mkv"));
    QCOMPARE(x.episodeUrl(9, QStringLiteral("mp4")),
             QStringLiteral("http://tv.example.com:8080/series/ana%20mar%C3%ADa%40casa/p*(a)!~'s/9.mp4"));
    // Queries are form data: the space becomes '+', and only - . _ ~ stay as they are.
    const QUrl api = x.apiUrl(
        {{QStringLiteral("action"), QStringLiteral("get_vod_info")}, {QStringLiteral("vod_id"), QStringLiteral("12")}});
    // Compares the encoded bytes, since QUrl's display form may show some escapes decoded and
    // would hide a difference. The same password that stayed literal in the paths is now
    // p%2A%28a%29%21~%27s. The username and password come first, then the caller's parameters in
    // the order given.
    QCOMPARE(QString::fromLatin1(api.toEncoded()),
             QStringLiteral("http://tv.example.com:8080/player_api.php?username=ana+mar%C3%ADa%40casa"
                            "&password=p%2A%28a%29%21~%27s&action=get_vod_info&vod_id=12"));
}

void TestXtream::guideEntries()
{
    // Eight elements go in and four come out. Dropped are the one whose stop (0) is before its
    // start (5000), the two with times too large to be real dates (1e300 and 900000000000000000),
    // and the element that is not an object. Times are accepted both as numbers and as strings of
    // digits.
    const Json answer = parseJson(R"({"epg_listings": [
        {"title": "U2VndW5kbw==", "description": "IERlc2NyaXBjacOzbiA=", "start_timestamp": "2000", "stop_timestamp": 2600},
        {"title": "UHJpbWVybw==", "start_timestamp": 1000, "stop_timestamp": "1600"},
        {"title": "no es base64!", "start_timestamp": 3000, "stop_timestamp": 3600},
        {"title": "/w==", "start_timestamp": 4000, "stop_timestamp": 4600},
        {"title": "U2luIGZpbg==", "start_timestamp": 5000, "stop_timestamp": 0},
        {"title": "TGVqb3M=", "start_timestamp": 6000, "stop_timestamp": 1e300},
        {"title": "TGVqb3M=", "start_timestamp": "900000000000000000", "stop_timestamp": "900000000000003600"},
        "texto suelto"
    ]})");
    const QList<EpgEntry> entries = EpgEntry::listFrom(answer);
    QCOMPARE(entries.size(), 4);
    // The entry starting at 1000 is second in the answer but first here: the list is sorted by
    // start, whatever order the server sends.
    QCOMPARE(entries[0].title, QStringLiteral("Primero"));
    QCOMPARE(entries[1].title, QStringLiteral("Segundo"));
    QCOMPARE(entries[1].description, QStringLiteral("Descripción")); // trimmed
    // A title that cannot be decoded is shown as it came, so a server that sends plain text still
    // gives a readable guide.
    QCOMPARE(entries[2].title, QStringLiteral("no es base64!"));
    QCOMPARE(entries[3].title, QStringLiteral("/w==")); // decodes to bytes that are not UTF-8
    QCOMPARE(entries[0].start, QDateTime::fromSecsSinceEpoch(1000));
    // Checked apart from the line above because comparing two QDateTime values compares the
    // instant and ignores the time spec.
    QCOMPARE(entries[0].start.timeSpec(), Qt::LocalTime);
    // An answer of the wrong shape, here a list at the top and then an object where the list
    // should be, gives an empty guide and no exception.
    QVERIFY(EpgEntry::listFrom(parseJson("[1,2]")).isEmpty());
    QVERIFY(EpgEntry::listFrom(parseJson(R"({"epg_listings": {}})")).isEmpty());
}

void TestXtream::guideProgress()
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1000);
    const EpgEntry e{{}, {}, start, start.addSecs(100)};
    // Progress is the elapsed part of the entry, held between 0 and 1. With 100 seconds in all, 25
    // seconds in gives 0.25, 5 seconds before the start gives 0 and 500 seconds after it gives 1.
    QCOMPARE(e.progress(start.addSecs(-5)), 0.0);
    QCOMPARE(e.progress(start.addSecs(25)), 0.25);
    QCOMPARE(e.progress(start.addSecs(500)), 1.0);
    // Start and stop are equal, so the length is zero; the answer must be 0 and not the result of
    // a division by zero.
    const EpgEntry empty{{}, {}, start, start};
    QCOMPARE(empty.progress(start), 0.0);
}

void TestXtream::failures_data()
{
    // Each row breaks one thing and leaves the other columns at 0 or false, so a failing row
    // points to one cause. 401 and 403 share a message about the account, other statuses put their
    // number in the text, and a late, missing or cut answer reads as a connection problem.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("html");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("noAnswer");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("message");
    const QString offline = QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet.");
    QTest::newRow("401") << 401 << false << 0 << false << false
                         << "Usuario o contraseña incorrectos, o la cuenta está suspendida.";
    QTest::newRow("403") << 403 << false << 0 << false << false
                         << "Usuario o contraseña incorrectos, o la cuenta está suspendida.";
    QTest::newRow("500") << 500 << false << 0 << false << false << "El servidor respondió 500";
    QTest::newRow("404") << 404 << false << 0 << false << false << "El servidor respondió 404";
    QTest::newRow("html with 200") << 0 << true << 0 << false << false << "Respuesta inválida del servidor";
    // The server waits 3000 ms while the test allows 800, so the client gives up long before the
    // answer leaves.
    QTest::newRow("slower than the time-out") << 0 << false << 3000 << false << false << offline;
    QTest::newRow("no answer") << 0 << false << 0 << true << false << offline;
    QTest::newRow("cut mid-body") << 0 << false << 0 << false << true << offline;
}

void TestXtream::failures()
{
    QFETCH(int, status);
    QFETCH(bool, html);
    QFETCH(int, delayMs);
    QFETCH(bool, noAnswer);
    QFETCH(bool, cut);
    QFETCH(QString, message);

    LineFixture line;
    // The fault is tied to one path and one action, the same ones the request below uses.
    fakeline::Fault f;
    f.path = "/player_api.php";
    f.action = "get_vod_info";
    f.status = status;
    f.htmlBody = html;
    f.delayMs = delayMs;
    f.noAnswer = noAnswer;
    f.closeMidBody = cut;
    line.server.setFault(f);

    const Xtream x = demoLine(line);
    const Xtream::Params params{{QStringLiteral("action"), QStringLiteral("get_vod_info")},
                                {QStringLiteral("vod_id"), QStringLiteral("1")}};
    // The real time-out is a minute; the same path is taken with a short one.
    const auto text = runTask(x.getText(params, 800));
    // getText does not look at the body, so an HTML page sent with 200 counts as a success there.
    // The error appears once getJson tries to parse it, which is why this row makes a second
    // request with the fault still set.
    if (html) {
        QVERIFY(text.ok());
        QCOMPARE(runTask(x.getJson(params)).error, message);
    } else {
        QCOMPARE(text.error, message);
    }
    line.releaseConnections();
}

void TestXtream::aListsDeadlineMovesWithItsBytes_data()
{
    QTest::addColumn<bool>("trickle");  // the list leaves slowly, well past the deadline
    QTest::addColumn<int>("stallAfter"); // bytes sent before the line falls silent; -1: never
    QTest::addColumn<int>("idleMs");     // 0: a plain whole-answer deadline
    QTest::addColumn<bool>("arrives");
    // The first two rows send the list at the same slow pace and differ only in the idle limit:
    // with 400 ms it arrives, with 0 the 500 ms deadline cuts it off. In the third, 200 bytes
    // arrive and then nothing, so the idle limit has to end the wait.
    QTest::newRow("still coming past the deadline") << true << -1 << 400 << true;
    QTest::newRow("the same under a plain deadline") << true << -1 << 0 << false;
    QTest::newRow("silent after a start") << false << 200 << 400 << false;
}

// Real lists take minutes on a slow line: the time limit grows with what
// arrives, and a line that stops sending is still given up on. The real
// limits are 180 s and 60 s; the same paths are taken with short ones.
void TestXtream::aListsDeadlineMovesWithItsBytes()
{
    QFETCH(bool, trickle);
    QFETCH(int, stallAfter);
    QFETCH(int, idleMs);
    QFETCH(bool, arrives);
    LineFixture line;
    const Xtream x = demoLine(line);
    const Xtream::Params list{{QStringLiteral("action"), QStringLiteral("get_vod_streams")}};
    // Fetched before the fault is set: it gives the bytes to expect, and its size fixes the pace
    // of the slow run.
    const auto whole = runTask(x.getChunks(list, Xtream::listTimeoutMs));
    QVERIFY(whole.ok());
    const QByteArray expected = whole.value->join();

    // A list of 6000 bytes would go at 4000 bytes a second and take 1.5 s, three times the 500 ms
    // deadline, with gaps of 50 ms that stay well under the 400 ms idle limit. The floor of 400
    // bytes a second matters for lists under 600 bytes; the list must be longer than 200 bytes to
    // outlast the deadline at that pace.
    fakeline::Fault slow;
    slow.path = "/player_api.php";
    slow.action = "get_vod_streams";
    // About a second and a half for the whole list, a piece every 50 ms.
    slow.bytesPerSecond = trickle ? std::max<int64_t>(400, expected.size() * 2 / 3) : 0;
    slow.stallAfterBytes = stallAfter;
    line.server.setFault(slow);
    const auto got = runTask(x.getChunks(list, 500, idleMs));
    if (arrives) {
        QVERIFY2(got.ok(), qPrintable(got.error));
        // The pieces are joined before comparing because the same bytes may be split at other
        // places in each run.
        QCOMPARE(got.value->join(), expected);
    } else {
        QCOMPARE(got.error, QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet."));
    }
    line.releaseConnections();
}

// The TLS side of the line with a certificate nobody vouched for: the
// network is fine, so the message must not send the user to check it.
void TestXtream::anUntrustedCertificateIsNamed()
{
    fakeline::Options options;
    options.tls = true;
    LineFixture line(options);
    const auto demo = fakeline::Server::demoAccount();
    const QString user = QString::fromStdString(demo.username);
    const QString pass = QString::fromStdString(demo.password);
    // Signing in with the fixture's Http first shows that the TLS side and the account work, so
    // the failure below can come only from the other Http not accepting the certificate.
    QVERIFY(runTask(Xtream(line.http, line.tlsBase(), user, pass).auth()).ok());

    Http untrusting;
    const Xtream x(untrusting, line.tlsBase(), user, pass);
    QCOMPARE(runTask(x.auth()).error, QStringLiteral("El servidor no tiene un certificado válido."));
    const Xtream::Params list{{QStringLiteral("action"), QStringLiteral("get_live_streams")}};
    // A list is fetched in chunks rather than read as one answer, so the message is checked on
    // that path as well.
    QCOMPARE(runTask(x.getChunks(list, Xtream::listTimeoutMs)).error,
             QStringLiteral("El servidor no tiene un certificado válido."));
}

void TestXtream::authAgainstTheLine()
{
    fakeline::Options options;
    // Setting the accounts replaces the list, so the demo account has to be named again next to
    // this one. Its 403 gives the longer message that mentions a suspended account; a wrong
    // password gives the shorter one.
    fakeline::Account suspended{"suspendido", "x"};
    suspended.httpStatus = 403;
    options.accounts = {fakeline::Server::demoAccount(), suspended};
    LineFixture line(options);

    const auto demo = fakeline::Server::demoAccount();
    const QString user = QString::fromStdString(demo.username);
    auto ok = runTask(Xtream(line.http, line.base(), user, QString::fromStdString(demo.password)).auth());
    QVERIFY2(ok.ok(), qPrintable(ok.error));
    QCOMPARE(asInt(field(field(*ok.value, "user_info"), "auth")), 1);

    auto wrong = runTask(Xtream(line.http, line.base(), user, QStringLiteral("mala")).auth());
    QCOMPARE(wrong.error, QStringLiteral("Usuario o contraseña incorrectos"));

    auto banned = runTask(Xtream(line.http, line.base(), QStringLiteral("suspendido"), QStringLiteral("x")).auth());
    QCOMPARE(banned.error, QStringLiteral("Usuario o contraseña incorrectos, o la cuenta está suspendida."));

    auto none = runTask(Xtream(line.http, QString(), user, QStringLiteral("x")).auth());
    QCOMPARE(none.error, QStringLiteral("No hay servidor configurado"));

    // Port 1 on the local machine normally has no listener, so the connection is refused at once
    // without leaving the machine.
    auto refused = runTask(Xtream(line.http, QStringLiteral("http://127.0.0.1:1"), user, QStringLiteral("x")).auth());
    QCOMPARE(refused.error, QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet."));

    // What the sign-in accepts is decided by "user_info"."auth" alone.
    struct Case {
        const char* body;
        bool accepted;
    };
    // Number, boolean and string forms are accepted, and a string is read without regard to blanks
    // or case, as " True " shows. A missing "user_info", one that is not an object, or a list
    // around the whole answer counts as refused, with the wrong-password message and not a parsing
    // error.
    const Case cases[] = {
        {R"({"user_info": {"auth": "1"}})", true},    {R"({"user_info": {"auth": 1.0}})", true},
        {R"({"user_info": {"auth": true}})", true},   {R"({"user_info": {"auth": " True "}})", true},
        {R"({"user_info": {"auth": false}})", false}, {R"({"user_info": {"auth": "false"}})", false},
        {R"({"user_info": {"auth": "0"}})", false},   {R"({"server_info": {}})", false},
        {R"([{"user_info": {"auth": 1}}])", false},   {R"({"user_info": "1"})", false},
    };
    for (const Case& c : cases) {
        fakeline::Fault f;
        f.path = "/player_api.php";
        // The sign-in is the request to player_api.php that carries no action, so the fault is
        // matched on that absence.
        f.actionMustBeAbsent = true;
        f.body = c.body;
        line.server.setFault(f);
        auto r = runTask(Xtream(line.http, line.base(), user, QStringLiteral("x")).auth());
        // The body is passed as the failure text, since the loop would otherwise not tell which
        // case failed.
        QVERIFY2(r.ok() == c.accepted, c.body);
        if (!c.accepted)
            QCOMPARE(r.error, QStringLiteral("Usuario o contraseña incorrectos"));
    }
    line.releaseConnections();
}

void TestXtream::requestsCarryHeaders()
{
    LineFixture line;
    const Xtream x(line.http, line.base(), QStringLiteral("usuario con espacio"), QStringLiteral("cl@ve"));
    // The result is ignored on purpose: this account is not one the line was given, and what
    // counts is the request the server recorded.
    runTask(x.auth());
    const auto requests = line.server.requests();
    // Checked before front() is used: QCOMPARE leaves the test on a mismatch, so an empty list is
    // never read. It also shows that one sign-in makes exactly one request.
    QCOMPARE(requests.size(), size_t(1));
    const auto& r = requests.front();
    QCOMPARE(r.path, std::string("/player_api.php"));
    QCOMPARE(r.headers.find("User-Agent")->second, std::string("MIRALTV-Windows"));
    QCOMPARE(r.headers.find("Accept")->second, std::string("application/json"));
    // The server's parameters are already decoded, so the space and the @ coming back intact show
    // that the form encoding survives the round trip.
    QCOMPARE(r.params.find("username")->second, std::string("usuario con espacio"));
    QCOMPARE(r.params.find("password")->second, std::string("cl@ve"));
    line.releaseConnections();
}

void TestXtream::detailsAndGuide()
{
    LineFixture line;
    const Xtream x = demoLine(line);
    // Zero means no channel found yet, so the loop keeps the first one that has a guide.
    int withGuide = 0;
    for (const auto& c : line.server.catalogue().channels)
        if (c.hasEpg && !withGuide)
            withGuide = c.streamId;
    auto guide = runTask(x.shortEpg(withGuide, 4));
    QVERIFY2(guide.ok(), qPrintable(guide.error));
    QVERIFY(!guide.value->isEmpty() && guide.value->size() <= 4);
    QVERIFY(!guide.value->front().title.isEmpty());
    // The guide has to lie around the present: the first entry may start at most six hours from
    // now, and the last may not have ended more than six hours ago.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(guide.value->front().start <= now.addSecs(6 * 3600) && guide.value->back().stop >= now.addSecs(-6 * 3600));

    const auto list =
        runTask(x.getText({{QStringLiteral("action"), QStringLiteral("get_series")}}, Xtream::listTimeoutMs));
    QVERIFY(list.ok());
    const QList<Series> series = Series::listFrom(list.value->toUtf8());
    QVERIFY(!series.isEmpty());
    auto info = runTask(x.seriesInfo(series.front().seriesId()));
    QVERIFY2(info.ok(), qPrintable(info.error));
    QVERIFY(!info.value->seasons.isEmpty());
    // Episodes are looked up by the season's own text. value() gives an empty list for an unknown
    // key, so this also fails when the two do not match.
    QVERIFY(!info.value->episodes.value(info.value->seasons.front()).isEmpty());
    line.releaseConnections();
}

// Each kind of answer has its own bound; one byte past it is refused with a
// message, an answer of exactly that size is read.
void TestXtream::answersPastTheirLimit()
{
    LineFixture line;
    const Xtream x = demoLine(line);
    // Builds a JSON object of exactly the size asked for. The head comes without its closing
    // brace; the 2 leaves room for the final quote and brace. With the 23-byte sign-in head and a
    // size of 100, the text before the padding is 31 bytes, 67 x's follow, and the last 2 bytes
    // make 100. The size must be at least the head plus 10 bytes, or the unsigned subtraction
    // wraps round.
    const auto padded = [](const std::string& head, qint64 size) {
        std::string body = head + ",\"pad\":\"";
        body.append(size_t(size) - body.size() - 2, 'x');
        return body + "\"}";
    };
    struct Case {
        // An empty action stands for the sign-in, which selects both the fault's matching and the
        // call made below.
        const char* action;
        qint64 limit;
        std::string head;
    };
    const Case cases[] = {
        {"", Xtream::signInMaxBytes, R"({"user_info":{"auth":1})"},
        {"get_vod_info", Xtream::answerMaxBytes, R"({"info":{"plot":"p"})"},
    };
    for (const Case& c : cases) {
        for (const qint64 size : {c.limit, c.limit + 1}) {
            fakeline::Fault f;
            f.path = "/player_api.php";
            f.action = c.action;
            f.actionMustBeAbsent = !*c.action;
            f.body = padded(c.head, size);
            // Tests the helper itself, because a body one byte off would make the limit check
            // meaningless.
            QCOMPARE(qint64(f.body.size()), size);
            line.server.setFault(f);
            const QString error = *c.action ? runTask(x.vodInfo(1)).error : runTask(x.auth()).error;
            QCOMPARE(error, size > c.limit ? QStringLiteral("La respuesta del servidor es demasiado grande.") : QString());
        }
    }
    line.releaseConnections();
}

// The line sends its series' details in every layout real servers use (see
// the fake line's shapes): seasons keyed or listed, episodes that do not say
// their season, a seasons list missing, empty or with a season too many,
// "info" as a list. Each gives exactly the line's seasons and episodes.
void TestXtream::everySeriesShapeGivesItsSeasons()
{
    LineFixture line;
    const Xtream x = demoLine(line);
    const fakeline::Catalogue& catalogue = line.server.catalogue();
    QVERIFY(catalogue.series.size() >= 6); // the small line holds every shape at least once
    for (const fakeline::Series& series : catalogue.series) {
        const auto info = runTask(x.seriesInfo(series.seriesId));
        QVERIFY2(info.ok(), qPrintable(info.error));
        // The expected list is "1", "2" and so on up to the season count, in that order. Comparing
        // whole lists catches a season that is missing, added or out of place.
        QStringList seasons;
        for (int season = 1; season <= series.seasons; ++season)
            seasons << QString::number(season);
        QCOMPARE(info.value->seasons, seasons);
        // Each episode is sought under its own season's key, so one filed under the wrong season
        // counts as not found even if its id and number are right.
        for (const fakeline::Episode& e : catalogue.episodes(series)) {
            const QList<Episode> got = info.value->episodes.value(QString::number(e.season));
            const bool found = std::any_of(got.begin(), got.end(), [&](const Episode& g) {
                return g.id == e.id && g.episodeNum == e.episodeNum;
            });
            QVERIFY2(found, qPrintable(QStringLiteral("serie %1, episodio %2").arg(series.seriesId).arg(e.id)));
        }
    }
    line.releaseConnections();
}

// The tests need an event loop for the network but no window, so a core application is enough. The
// moc file is included below because a class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestXtream)
#include "tst_xtream.moc"
