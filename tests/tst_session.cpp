/*
 * Checks how a session signs in, comes back at the next start, refreshes its account facts and
 * signs out, against a fake line on this machine. Each session is built over a fixture that holds
 * the server, the HTTP client and the preferences, plus a secret store for the password. A second
 * session over the same preferences and store plays the next start of the app, as it can know only
 * what the first one saved. Calls are run to their end with runTask, and a refresh started without
 * it is deliberately left in flight. The tests share one keyring, whose password entry is removed
 * before each of them.
 */
#include "core/models.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/xtream.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <nlohmann/json.hpp>

namespace {

// The password store of the machine's keyring; a test run without one skips,
// unless the suite says a keyring must be there.
bool keyringUsable(KeychainSecretStore& store)
{
    // The probe is removed before the result is looked at, so it isn't left behind. A write can
    // finish without error and still say false, so both are checked; the value is read only once
    // ok() holds.
    const auto written = runTask(store.write(QStringLiteral("probe"), QStringLiteral("x")));
    runTask(store.remove(QStringLiteral("probe")));
    return written.ok() && *written.value;
}

// A file that can't be opened reads as empty, and an empty text contains no password either. The
// callers therefore first look for the user name, which must be there, and only then for the
// password, which must not.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstStartIsSignedOut();
    void signInKeepsThePasswordProtected();
    void restoresWithoutNetwork();
    void aLateRefreshChangesNothing();
    void legacyPasswordMigrates();
    void failedSignInChangesNothing();
    void aLineUnderAFolderSignsInThere();
    void unavailableStoreAsksAgainNextStart();
    void signOut();
    void configuredServerWins();
    void accountKeys();
    void preferHls_data();
    void preferHls();
    void userInfo_data();
    void userInfo();
    void bloatedAccountFactsStayOutOfThePreferences();

private:
    // Made once in initTestCase and handed by reference to the sessions, so it has to outlive them
    // all.
    std::unique_ptr<KeychainSecretStore> _keyring;
};

void TestSession::initTestCase()
{
    _keyring = std::make_unique<KeychainSecretStore>(QStringLiteral("Miral TV pruebas"), 5000);
    if (!keyringUsable(*_keyring)) {
        // Where the variable is set, a missing keyring is a failure and can't hide as a skip. A
        // skip at this point leaves out every test of the class.
        if (qEnvironmentVariableIsSet("MIRALTV_REQUIRE_KEYRING"))
            QFAIL("no keyring: run under scripts/test");
        QSKIP("no keyring available");
    }
}

void TestSession::init()
{
    // Runs before each test and each data row. A password left by the test before, or by a run
    // that was cut short, would otherwise sign a new session in.
    runTask(_keyring->remove(QString::fromLatin1(Session::passwordEntry)));
}

void TestSession::firstStartIsSignedOut()
{
    LineFixture line;
    // The null first argument means no remote configuration, so the server's address has to come
    // from the user: needsServerField() is true below.
    Session s(nullptr, line.http, *line.prefs, *_keyring);
    // A new session knows nothing until init() has read the preferences and the store; Loading
    // keeps that apart from being signed out.
    QCOMPARE(s.state(), SessionState::Loading);
    QVERIFY(runTask(s.init()).ok());
    QCOMPARE(s.state(), SessionState::LoggedOut);
    QVERIFY(s.needsServerField());
    // Signed out, the cache id is a fixed word and not an empty text, while the account has no
    // value at all.
    QCOMPARE(s.cacheId(), QStringLiteral("none"));
    QVERIFY(!s.account());
    QCOMPARE(line.server.requests().size(), size_t(0));
}

void TestSession::signInKeepsThePasswordProtected()
{
    LineFixture line;
    Session s(nullptr, line.http, *line.prefs, *_keyring);
    runTask(s.init());
    // Listening starts after init(), whose own step from Loading to LoggedOut would otherwise be
    // counted. What remains is the single change made by the login.
    QSignalSpy states(&s, &Session::stateChanged);
    const QString typed = QStringLiteral("  127.0.0.1:%1  ").arg(line.server.port());
    auto r = runTask(s.login(QStringLiteral(" demo "), QStringLiteral("demo1234"), typed));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(s.state(), SessionState::LoggedIn);
    QCOMPARE(states.size(), 1);
    QCOMPARE(s.user(), QStringLiteral("demo"));
    QCOMPARE(s.savedDns(), typed.trimmed()); // stored as typed, normalised on use
    QCOMPARE(s.xtream().base(), QStringLiteral("http://127.0.0.1:%1").arg(line.server.port()));
    QVERIFY(s.userInfo() && s.userInfo()->active());
    QCOMPARE(line.prefs->getString(QStringLiteral("user")), QStringLiteral("demo"));
    QVERIFY(line.prefs->contains(QStringLiteral("user_info")));

    // Read from the keyring directly and not through the session, which would also know the
    // password from memory.
    const auto stored = runTask(_keyring->read(QString::fromLatin1(Session::passwordEntry)));
    QCOMPARE(stored.value->value, QStringLiteral("demo1234"));
    // The preferences reach the disk later than setString returns. Reading the file before this
    // wait could find it old or not yet there.
    line.prefs->waitWritten();
    QVERIFY(readFile(line.dir.filePath(QStringLiteral("prefs.ini"))).contains(QStringLiteral("demo")));
    QVERIFY(!readFile(line.dir.filePath(QStringLiteral("prefs.ini"))).contains(QStringLiteral("demo1234")));
    line.releaseConnections();
}

void TestSession::restoresWithoutNetwork()
{
    LineFixture line;
    {
        // The inner block ends this session before the next is made, so nothing in memory can help
        // the restore.
        Session s(nullptr, line.http, *line.prefs, *_keyring);
        runTask(s.init());
        QVERIFY(runTask(s.login(QStringLiteral("demo"), QStringLiteral("demo1234"), line.base())).ok());
    }
    line.releaseConnections();
    line.server.stop();
    // Cleared after the server has stopped, so the count below starts from zero and covers the
    // restoring session alone.
    line.server.clearRequests();

    Session again(nullptr, line.http, *line.prefs, *_keyring);
    QVERIFY(runTask(again.init()).ok());
    QCOMPARE(again.state(), SessionState::LoggedIn);
    QCOMPARE(again.pass(), QStringLiteral("demo1234"));
    QVERIFY(again.userInfo().has_value()); // read back from the stored answer
    QCOMPARE(line.server.requests().size(), size_t(0));

    // The refresh fails quietly: the user stays signed in with what was known.
    QVERIFY(runTask(again.refreshInfo()).ok());
    QCOMPARE(again.state(), SessionState::LoggedIn);
    QVERIFY(again.userInfo().has_value());
}

// A refresh answered after a sign-out, or after the session is gone, is dropped.
void TestSession::aLateRefreshChangesNothing()
{
    LineFixture line;
    fakeline::Fault slow;
    slow.path = "/player_api.php";
    // The waits below last 600 ms, twice this delay, so the answer has had time to arrive before
    // the state is checked again.
    slow.delayMs = 300;
    {
        auto s = std::make_unique<Session>(nullptr, line.http, *line.prefs, *_keyring);
        runTask(s->init());
        QVERIFY(runTask(s->login(QStringLiteral("demo"), QStringLiteral("demo1234"), line.base())).ok());
        // Set after the login, which uses the same path and would be held up too.
        line.server.setFault(slow);
        // Not passed to runTask on purpose: the request must still be open when the sign-out runs.
        s->refreshInfo();
        runTask(s->logout());
        // Checked now and again after the wait: the first shows that the sign-out clears the
        // facts, the second that the late answer doesn't put them back.
        QVERIFY(!s->userInfo().has_value());
        QTest::qWait(600);
        QCOMPARE(s->state(), SessionState::LoggedOut);
        QVERIFY(!s->userInfo().has_value());
        line.server.clearFaults();

        QVERIFY(runTask(s->login(QStringLiteral("demo"), QStringLiteral("demo1234"), line.base())).ok());
        line.server.setFault(slow);
        s->refreshInfo();
        // Destroys the session with its request still open. The HTTP client belongs to the fixture
        // and lives on, so the answer does come back; the test passes if that touches nothing of
        // the dead session.
        s.reset();
    }
    QTest::qWait(600); // the answer arrives with nobody to take it
    line.releaseConnections();
}

void TestSession::legacyPasswordMigrates()
{
    LineFixture line;
    line.prefs->setString(QStringLiteral("user"), QStringLiteral("demo"));
    // The old layout, with the password in the preferences in plain text. The first init() must
    // move it to the keyring and delete it here.
    line.prefs->setString(QStringLiteral("pass"), QStringLiteral("demo1234"));
    line.prefs->setString(QStringLiteral("dns"), line.base());
    // Broken on purpose: facts that can't be parsed are dropped and cost the user nothing more, as
    // the session still comes up signed in.
    line.prefs->setString(QStringLiteral("user_info"), QStringLiteral("{no es json"));
    Session s(nullptr, line.http, *line.prefs, *_keyring);
    runTask(s.init());
    QCOMPARE(s.state(), SessionState::LoggedIn);
    QVERIFY(!s.userInfo());
    QVERIFY(!line.prefs->contains(QStringLiteral("pass")));
    QCOMPARE(runTask(_keyring->read(QString::fromLatin1(Session::passwordEntry))).value->value,
             QStringLiteral("demo1234"));
}

void TestSession::failedSignInChangesNothing()
{
    LineFixture line;
    Session s(nullptr, line.http, *line.prefs, *_keyring);
    runTask(s.init());
    QSignalSpy changes(&s, &Session::changed);
    auto wrong = runTask(s.login(QStringLiteral("demo"), QStringLiteral("mala"), line.base()));
    QCOMPARE(wrong.error, QStringLiteral("Usuario o contraseña incorrectos"));
    // An address of blanks counts as none. With no configuration to supply another, the login ends
    // with a message of its own.
    auto noServer = runTask(s.login(QStringLiteral("demo"), QStringLiteral("demo1234"), QStringLiteral("  ")));
    QCOMPARE(noServer.error, QStringLiteral("Escribe la dirección del servidor"));
    QCOMPARE(s.state(), SessionState::LoggedOut);
    QVERIFY(s.user().isEmpty() && s.savedDns().isEmpty() && !s.userInfo());
    // No key at all, not just no user: a failed login must not leave half of itself, such as the
    // address, for the next start to find.
    QVERIFY(line.prefs->keys().isEmpty());
    QCOMPARE(changes.size(), 0);
    line.releaseConnections();
}

// Some providers serve the line under a folder of their host: given with
// the address, every request and stream address keeps it.
void TestSession::aLineUnderAFolderSignsInThere()
{
    fakeline::Options options;
    options.folder = "/xc";
    LineFixture line(options);
    // The password store is beside the point here, so a store in memory takes the place of the
    // keyring. It is declared before the session that refers to it.
    MemorySecretStore store;
    Session s(nullptr, line.http, *line.prefs, store);
    runTask(s.init());
    const QString demo = QString::fromLatin1(fakeline::kDemoUser);
    const QString pass = QString::fromLatin1(fakeline::kDemoPass);
    // The same line without its folder answers 404, which proves that the folder is needed. The
    // session must be able to try again after this.
    QCOMPARE(runTask(s.login(demo, pass, line.base())).error, QStringLiteral("El servidor respondió 404"));

    // The closing slash is dropped: ".../xc/" becomes the base ".../xc", so the paths added later
    // don't get a double slash.
    const auto in = runTask(s.login(demo, pass, line.base() + QStringLiteral("/xc/")));
    QVERIFY2(in.ok(), qPrintable(in.error));
    const QString folder = line.base() + QStringLiteral("/xc");
    QCOMPARE(s.xtream().base(), folder);
    const Xtream::Params list{{QStringLiteral("action"), QStringLiteral("get_live_streams")}};
    const auto channels = runTask(s.xtream().getChunks(list, Xtream::listTimeoutMs));
    QVERIFY2(channels.ok(), qPrintable(channels.error));
    // The number of channels is compared with the server's own catalogue, so the list has to be
    // the real one and complete, not just any answer without an error.
    QCOMPARE(LiveChannel::listFrom(channels.value->join()).size(), qsizetype(line.server.catalogue().channels.size()));
    QVERIFY(s.liveUrl(1001).startsWith(folder + QStringLiteral("/live/demo/demo1234/")));
    QVERIFY(s.xtream().episodeUrl(7, QStringLiteral("mkv")).startsWith(folder + QStringLiteral("/series/")));
    line.releaseConnections();
}

void TestSession::unavailableStoreAsksAgainNextStart()
{
    LineFixture line;
    MemorySecretStore broken;
    // A store that can't keep anything. The login must still work, with passwordStored() saying
    // that it won't last.
    broken.available = false;
    {
        Session s(nullptr, line.http, *line.prefs, broken);
        runTask(s.init());
        QVERIFY(runTask(s.login(QStringLiteral("demo"), QStringLiteral("demo1234"), line.base())).ok());
        QCOMPARE(s.state(), SessionState::LoggedIn); // works for this run
        QVERIFY(!s.passwordStored());
    }
    line.prefs->waitWritten();
    QVERIFY(readFile(line.dir.filePath(QStringLiteral("prefs.ini"))).contains(QStringLiteral("demo")));
    // A failing store is no reason to fall back on the preferences: the password must not end up
    // in the file.
    QVERIFY(!readFile(line.dir.filePath(QStringLiteral("prefs.ini"))).contains(QStringLiteral("demo1234")));
    Session next(nullptr, line.http, *line.prefs, broken);
    runTask(next.init());
    // The user name was saved but its password wasn't, and a name alone doesn't restore a session.
    QCOMPARE(next.state(), SessionState::LoggedOut);
    line.releaseConnections();
}

void TestSession::signOut()
{
    LineFixture line;
    Session s(nullptr, line.http, *line.prefs, *_keyring);
    runTask(s.init());
    QVERIFY(runTask(s.login(QStringLiteral("demo"), QStringLiteral("demo1234"), line.base())).ok());
    // Changed from its default before signing out, so that the check below can tell a kept setting
    // from a reset one.
    s.setLiveFormat(QStringLiteral("hls"));
    QVERIFY(runTask(s.logout()).ok());
    QCOMPARE(s.state(), SessionState::LoggedOut);
    QVERIFY(s.user().isEmpty() && s.pass().isEmpty() && !s.userInfo());
    QVERIFY(!line.prefs->contains(QStringLiteral("user")) && !line.prefs->contains(QStringLiteral("user_info")));
    // The address and the live format belong to the device and not to the account, so they
    // survive; the user and the account facts don't.
    QCOMPARE(line.prefs->getString(QStringLiteral("dns")), line.base());
    QCOMPARE(line.prefs->getString(QStringLiteral("live_format")), QStringLiteral("hls"));
    // The read itself succeeds and reports the entry as missing, which is different from an entry
    // that holds an empty password.
    QCOMPARE(runTask(_keyring->read(QString::fromLatin1(Session::passwordEntry))).value->status,
             SecretRead::Status::Missing);
    line.releaseConnections();
}

void TestSession::configuredServerWins()
{
    fakeline::Options options;
    // The fixture puts its own address in place of {base}. The blanks around it must be gone by
    // the time the session uses it.
    options.panelConfig = R"({"windows": {"dns": " {base} "}})";
    LineFixture line(options);
    ManualClock clock;
    RemoteConfig config(line.http, *line.prefs, line.panel(), QStringLiteral("5200"), clock);
    Session s(&config, line.http, *line.prefs, *_keyring);
    // Attached before the configuration loads, or the change that moves the server could be
    // missed.
    QSignalSpy sessionChanges(&s, &Session::changed);
    runTask(config.init());
    // The configuration may arrive after init() has returned, hence the retry.
    QTRY_VERIFY(!config.dns().isEmpty());
    QVERIFY(sessionChanges.size() >= 1); // the effective server moved with the configuration
    runTask(s.init());
    QVERIFY(!s.needsServerField());
    // No address is passed, so the login depends on the configured one. It is saved as well, which
    // is what lets the session without a configuration reach the same line below.
    QVERIFY(runTask(s.login(QStringLiteral("demo"), QStringLiteral("demo1234"), std::nullopt)).ok());
    QCOMPARE(s.savedDns(), line.base());

    // Without the configuration the remembered address still leads to the same line.
    Session alone(nullptr, line.http, *line.prefs, *_keyring);
    runTask(alone.init());
    QCOMPARE(alone.dns(), line.base());
    QCOMPARE(alone.account(), s.account());
    config.dispose();
    line.releaseConnections();
}

void TestSession::accountKeys()
{
    LineFixture line;
    Session s(nullptr, line.http, *line.prefs, *_keyring);
    runTask(s.init());
    QVERIFY(runTask(s.login(QStringLiteral("demo"), QStringLiteral("demo1234"), line.base())).ok());
    // The account key is the SHA-256 of host, user and password joined by bars, with neither
    // scheme nor port in the host. The cache id is the first 16 of its 64 hex digits.
    const QByteArray expected =
        QCryptographicHash::hash(QStringLiteral("127.0.0.1|demo|demo1234").toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    QCOMPARE(s.account(), QString::fromLatin1(expected));
    QCOMPARE(s.cacheId(), QString::fromLatin1(expected.left(16)));
    QCOMPARE(s.liveUrl(5), QStringLiteral("%1/live/demo/demo1234/5.ts").arg(line.base()));

    // Same credentials on another server, or another password: other keys.
    line.prefs->setString(QStringLiteral("dns"), QStringLiteral("otro.example.com:%1").arg(line.server.port()));
    Session other(nullptr, line.http, *line.prefs, *_keyring);
    runTask(other.init());
    QVERIFY(other.account() != s.account());
    line.releaseConnections();
}

void TestSession::preferHls_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("hls");
    QTest::newRow("auto, m3u8 only") << "auto" << QStringList{"m3u8"} << true;
    // On "auto", HLS is chosen when m3u8 is allowed and ts isn't; with both, or with an empty
    // list, ts wins. A forced format ignores the list, even when the list doesn't contain it.
    QTest::newRow("auto, both") << "auto" << QStringList{"m3u8", "ts"} << false;
    QTest::newRow("auto, none") << "auto" << QStringList{} << false;
    QTest::newRow("hls forced") << "hls" << QStringList{"ts"} << true;
    QTest::newRow("ts forced") << "ts" << QStringList{"m3u8"} << false;
}

void TestSession::preferHls()
{
    QFETCH(QString, format);
    QFETCH(QStringList, allowed);
    QFETCH(bool, hls);
    LineFixture line;
    Json info = Json::object();
    info["allowed_output_formats"] = Json::array();
    for (const QString& f : allowed)
        info["allowed_output_formats"].push_back(f.toStdString());
    // Written straight into the preferences, with no login: preferHls() has to work from the
    // stored facts alone.
    line.prefs->setString(QStringLiteral("user_info"), QString::fromUtf8(dumpJson(info)));
    line.prefs->setString(QStringLiteral("live_format"), format);
    Session s(nullptr, line.http, *line.prefs, *_keyring);
    runTask(s.init());
    QCOMPARE(s.preferHls(), hls);
}

void TestSession::userInfo_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("expiry"); // seconds since epoch, -1 for none
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("connections");
    QTest::newRow("zero") << R"({"exp_date": 0, "status": "Active"})" << qint64(-1) << true << 0;
    // Up to and including 100000 the value counts as no expiry, and 100001 is the first taken as a
    // date. Number or text makes no difference. This row has no status either, and a missing one
    // counts as active.
    QTest::newRow("100000") << R"({"exp_date": "100000"})" << qint64(-1) << true << 0;
    QTest::newRow("empty text") << R"({"exp_date": "", "status": "Expired"})" << qint64(-1) << false << 0;
    QTest::newRow("missing") << R"({"status": "ACTIVE"})" << qint64(-1) << true << 0;
    QTest::newRow("100001") << R"({"exp_date": 100001})" << qint64(100001) << true << 0;
    QTest::newRow("2030") << R"({"exp_date": "1893456000", "status": "Disabled"})" << qint64(1893456000) << false << 0;
    // Numbers past their meaning are read within it.
    QTest::newRow("far future") << R"({"exp_date": 1e300, "max_connections": 1e308})" << qint64(-1) << true << 1000;
    QTest::newRow("connections") << R"({"max_connections": "4"})" << qint64(-1) << true << 4;
    // The number of connections is kept between 0 and 1000: -2 becomes 0 here, and 1e308 became
    // 1000 two rows above.
    QTest::newRow("negative connections") << R"({"max_connections": -2})" << qint64(-1) << true << 0;
}

void TestSession::userInfo()
{
    QFETCH(QString, json);
    QFETCH(qint64, expiry);
    QFETCH(bool, active);
    QFETCH(int, connections);
    const UserInfo u = UserInfo::fromJson(parseJson(json.toUtf8()));
    QCOMPARE(u.maxConnections, connections);
    QCOMPARE(u.expDate.has_value(), expiry >= 0);
    if (u.expDate) {
        QCOMPARE(u.expDate->toSecsSinceEpoch(), expiry);
        // The instant is the server's, but the date is handed out in local time, ready to be
        // shown.
        QCOMPARE(u.expDate->timeSpec(), Qt::LocalTime);
    }
    QCOMPARE(u.active(), active);
}

// The preferences are rewritten at every setting change: an account answer
// swollen with server text keeps only what the app reads back from it.
void TestSession::bloatedAccountFactsStayOutOfThePreferences()
{
    LineFixture line;
    fakeline::Fault f;
    f.path = "/player_api.php";
    // Limits the swap to the request that names no action, the one for the account; requests with
    // an action are answered as usual.
    f.actionMustBeAbsent = true;
    f.body = "{\"user_info\":{\"auth\":1,\"status\":\"Active\",\"exp_date\":\"1893456000\",\"max_connections\":2,"
             "\"notes\":\"" + std::string(200 * 1024, 'x') + "\"}}";
    line.server.setFault(f);
    {
        Session s(nullptr, line.http, *line.prefs, *_keyring);
        runTask(s.init());
        const auto r = runTask(s.login(QStringLiteral("demo"), QStringLiteral("demo1234"),
                                       QStringLiteral("127.0.0.1:%1").arg(line.server.port())));
        QVERIFY2(r.ok(), qPrintable(r.error));
    }
    const QString stored = line.prefs->getString(QStringLiteral("user_info"));
    // The answer carries 204,800 characters of notes, so staying under the limit shows that it
    // wasn't stored as it came.
    QVERIFY(stored.size() < maxStoredUserInfo);
    Session again(nullptr, line.http, *line.prefs, *_keyring);
    runTask(again.init());
    // Being small isn't enough: what was kept must still give a new session the expiry and the
    // number of connections.
    QVERIFY(again.userInfo() && again.userInfo()->expDate);
    QCOMPARE(again.userInfo()->expDate->toSecsSinceEpoch(), 1893456000);
    QCOMPARE(again.userInfo()->maxConnections, 2);
    line.releaseConnections();
}

// No widgets are used, so the tests run on a core application and need no display.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
