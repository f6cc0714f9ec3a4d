/*
 * Checks how the remote configuration is fetched from the panel, cached in the preferences and
 * kept when an answer is unusable. Each test builds a RemoteConfig on a fake line and a manual
 * clock, calls init() or refresh(), waits until fetching() ends, and then looks at the values, the
 * changed signal and the number of requests the server counted. init() restores the cached
 * document first and does not wait for the network, so cached values can be read while a fetch is
 * still running. Tests call dispose() before the objects it uses go away.
 */
#include "core/remote_config.h"
#include "test_support.h"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

namespace {

// The blanks around the address check trimming. "windows" stands before "extra", the reverse of
// alphabetical order, so a cache that sorted its keys would be noticed.
const char* kDoc = "{\"windows\": {\"dns\": \" http://tv.example.com:8080 \", \"versionCode\": 12},"
                   " \"vencimiento\": {\"telefono\": \"+52 1 55-1234-5678\"}, \"extra\": {\"kept\": true}}";

int configRequests(const LineFixture& line)
{
    return line.server.count("/panel/config.json");
}

} // namespace

class TestRemoteConfig : public QObject {
    Q_OBJECT

private slots:
    void firstStartWithoutNetwork();
    void fetchesCachesAndRestores();
    void refreshRules();
    void badAnswersKeepTheDocument_data();
    void badAnswersKeepTheDocument();
    void phone_data();
    void phone();
};

void TestRemoteConfig::firstStartWithoutNetwork()
{
    LineFixture line;
    ManualClock clock;
    // Nothing is expected to answer on this port, so the fetch fails quickly and only the defaults
    // are left, such as the phone number passed here.
    RemoteConfig config(line.http, *line.prefs, QStringLiteral("http://127.0.0.1:1/panel"),
                        QStringLiteral("5491100000000"), clock);
    QSignalSpy changes(&config, &RemoteConfig::changed);
    // This also demands the message: Qt Test fails a test when an expected message never comes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^config: ")));
    QVERIFY(runTask(config.init()).ok()); // does not wait for the network
    QTRY_VERIFY(!config.fetching());
    QCOMPARE(changes.size(), 0);
    QVERIFY(config.data().empty());
    QCOMPARE(config.dns(), QString());
    QCOMPARE(config.phone(), QStringLiteral("5491100000000"));
    QVERIFY(config.ads().is_object() && config.ads().empty());
    // A failed fetch must not write anything, or the next start would restore an empty document.
    QVERIFY(!line.prefs->contains(QStringLiteral("remote_config")));
    config.dispose();
}

void TestRemoteConfig::fetchesCachesAndRestores()
{
    fakeline::Options options;
    options.panelConfig = kDoc;
    LineFixture line(options);
    {
        // The first configuration ends with this block, so the second one below can know the
        // document only through the preferences.
        ManualClock clock;
        RemoteConfig config(line.http, *line.prefs, line.panel(), QStringLiteral("1"), clock);
        QSignalSpy changes(&config, &RemoteConfig::changed);
        runTask(config.init());
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(config.dns(), QStringLiteral("http://tv.example.com:8080"));
        QCOMPARE(asInt(field(config.windows(), "versionCode")), 12);
        const auto req = line.server.requests().front();
        QCOMPARE(req.headers.find("User-Agent")->second, std::string("MIRALTV-Windows"));
        // The manual clock has not moved, so the time sent with the request can be compared
        // exactly.
        QCOMPARE(req.params.find("t")->second, std::to_string(clock.nowMs()));
        config.dispose();
    }
    // The cached document, key order and unknown sections included, serves a start without network.
    const QString cached = line.prefs->getString(QStringLiteral("remote_config"));
    QVERIFY(cached.indexOf(QStringLiteral("windows")) < cached.indexOf(QStringLiteral("extra")));
    line.releaseConnections();
    line.server.stop();
    ManualClock clock;
    RemoteConfig offline(line.http, *line.prefs, line.panel(), QStringLiteral("1"), clock);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^config: ")));
    runTask(offline.init());
    QCOMPARE(offline.dns(), QStringLiteral("http://tv.example.com:8080"));
    QVERIFY(field(field(offline.data(), "extra"), "kept").is_boolean());
    QTRY_VERIFY(!offline.fetching());
    offline.dispose();
}

void TestRemoteConfig::refreshRules()
{
    fakeline::Options options;
    options.panelConfig = kDoc;
    LineFixture line(options);
    ManualClock clock;
    RemoteConfig config(line.http, *line.prefs, line.panel(), QStringLiteral("1"), clock);
    QSignalSpy changes(&config, &RemoteConfig::changed);

    // Two refreshes asked at once share one request and both end with it.
    fakeline::Fault slow;
    slow.path = "/panel/config.json";
    // The delay keeps the first request open long enough for the second call to meet it.
    slow.delayMs = 200;
    line.server.setFault(slow);
    bool firstDone = false, secondDone = false;
    auto first = [&]() -> QCoro::Task<void> {
        co_await config.refresh();
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<void> {
        co_await config.refresh(true);
        secondDone = true;
    };
    // Both coroutines start when called and run on in the event loop, using the lambdas and flags
    // of this function. The wait below must see both end before those go out of scope. Even the
    // forced refresh joins the request already running.
    first();
    second();
    QTRY_VERIFY(firstDone && secondDone);
    QCOMPARE(configRequests(line), 1);
    QCOMPARE(changes.size(), 1);
    line.server.clearFaults();

    // Fresh for 300 s: only a forced refresh fetches again.
    clock.advance(10'000);
    // Only 10 s have passed since the fetch, so this call returns without a request.
    runTask(config.refresh());
    QCOMPARE(configRequests(line), 1);
    runTask(config.refresh(true));
    QCOMPARE(configRequests(line), 2);

    // The periodic timer brings it up to date once the document is stale.
    runTask(config.init());
    QTRY_VERIFY(!config.fetching());
    const int before = configRequests(line);
    QCOMPARE(before, 2); // init's own refresh found the document fresh
    // The last fetch was the forced one and the clock has not moved since, so the document is now
    // 301 s old, just past the limit.
    clock.advance(301'000);
    QTRY_COMPARE(configRequests(line), before + 1);
    config.dispose();
    // After dispose() the same step in time must cause nothing. The short wait gives a late
    // request the chance to show up.
    clock.advance(301'000);
    QTest::qWait(50);
    QCOMPARE(configRequests(line), before + 1);
    line.releaseConnections();
}

// Rows with status 0 are wrong through their body alone. The last column says whether a debug
// message must appear; for the other rows none is required.
void TestRemoteConfig::badAnswersKeepTheDocument_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("logged");
    QTest::newRow("404") << 404 << QString() << false;
    QTest::newRow("a JSON list") << 0 << "[1, 2]" << false;
    QTest::newRow("not JSON") << 0 << "<html>" << true;
    // Latin-1 keeps the byte 0xFF as one character here, and the test turns it back into that
    // single byte, which cannot occur in UTF-8.
    QTest::newRow("not UTF-8") << 0 << QString::fromLatin1("{\"a\": \"\xff\"}") << true;
    QTest::newRow("no section") << 0 << R"({"error": "mantenimiento"})" << true;
    QTest::newRow("nested too deep") << 0
                                     << QStringLiteral("{\"windows\":") + QString(100000, u'[') +
                                            QString(100000, u']') + u'}'
                                     << true;
    // Valid JSON with a usable section, so size is the only reason to refuse it. The padding alone
    // is 262,144 characters and the rest takes it over 256 KiB. Its address differs from the
    // cached one, so accepting it would show.
    QTest::newRow("larger than a configuration may be")
        << 0 << QStringLiteral("{\"windows\": {\"dns\": \"http://x.example.com\"}, \"pad\": \"") + QString(256 * 1024, u'x') +
                    QStringLiteral("\"}")
        << true;
}

void TestRemoteConfig::badAnswersKeepTheDocument()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, logged);
    fakeline::Options options;
    // What the panel serves once the fault is cleared. The different address tells a fetched
    // document from the cached one.
    options.panelConfig = R"({"windows": {"dns": "http://otro.example.com"}})";
    LineFixture line(options);
    // The document of an earlier run, cached.
    const QString stored = QString::fromLatin1(kDoc);
    line.prefs->setString(QStringLiteral("remote_config"), stored);

    fakeline::Fault f;
    f.path = "/panel/config.json";
    f.status = status;
    f.body = body.toLatin1().toStdString();
    line.server.setFault(f);
    ManualClock clock;
    RemoteConfig config(line.http, *line.prefs, line.panel(), QStringLiteral("1"), clock);
    QSignalSpy changes(&config, &RemoteConfig::changed);
    if (logged)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^config: ")));
    runTask(config.init());
    QTRY_VERIFY(!config.fetching());
    QCOMPARE(configRequests(line), 1);
    // Restoring the cached document does not count as a change either: the spy was listening
    // before init().
    QCOMPARE(changes.size(), 0);
    QCOMPARE(config.dns(), QStringLiteral("http://tv.example.com:8080"));
    QCOMPARE(line.prefs->getString(QStringLiteral("remote_config")), stored);

    // Nothing fresh arrived, so the next unforced refresh asks again.
    line.server.clearFaults();
    // Only a good answer starts the 300 s of freshness. A failed fetch leaves the document due,
    // although the clock has not moved.
    runTask(config.refresh());
    QCOMPARE(configRequests(line), 2);
    QCOMPARE(config.dns(), QStringLiteral("http://otro.example.com"));
    config.dispose();
    line.releaseConnections();
}

// Only digits survive: " +52 1 55-1234 " becomes 521551234. When none are left, or the section has
// the wrong type, the number given to the constructor is used, here 999.
void TestRemoteConfig::phone_data()
{
    QTest::addColumn<QString>("vencimiento");
    QTest::addColumn<QString>("phone");
    QTest::newRow("plus, blanks, hyphens") << R"({"telefono": " +52 1 55-1234 "})"
                                           << "521551234";
    QTest::newRow("a JSON number") << R"({"telefono": 5215512345678})"
                                   << "5215512345678";
    QTest::newRow("no digits") << R"({"telefono": "ninguno"})"
                               << "999";
    QTest::newRow("section not an object") << R"("x")"
                                           << "999";
}

void TestRemoteConfig::phone()
{
    QFETCH(QString, vencimiento);
    QFETCH(QString, phone);
    LineFixture line;
    // The row is put in as raw JSON, not as a quoted string, which is how a number or a section of
    // the wrong type can be tried.
    line.prefs->setString(QStringLiteral("remote_config"), QStringLiteral("{\"vencimiento\": %1}").arg(vencimiento));
    ManualClock clock;
    RemoteConfig config(line.http, *line.prefs, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("999"), clock);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^config: ")));
    runTask(config.init());
    // Read before the fetch has ended: the cached document alone must supply the number.
    QCOMPARE(config.phone(), phone);
    QTRY_VERIFY(!config.fetching());
    config.dispose();
}

QTEST_GUILESS_MAIN(TestRemoteConfig)
#include "tst_remote_config.moc"
