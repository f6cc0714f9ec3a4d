// What the configuration's "windows" section may offer as an update: only a
// newer build, over https from the panel's own host, with its digest; and
// how the offer is fetched from the fake line's TLS side, checked and run.
#include "core/json.h"
#include "core/updater.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

// Checks an updater in three stages: whether a configuration section amounts to an offer, whether
// the offered file is fetched and verified, and whether the fetched file is started. The offer
// rules are tested on plain JSON without a server. The other tests that download run against a
// local TLS line: they read the offer from its configuration, pass it to the updater and compare
// the result with the disk and with the line's request count. Where the installer really runs, its
// log file is the evidence. The running build and the download folder are set on the updater
// before the offer is read, and the quit action is replaced by a counter or a no-op before
// install() is called.
class TestUpdater : public QObject {
    Q_OBJECT
private slots:
    void onlyASafeNewerBuildIsOffered_data();
    void onlyASafeNewerBuildIsOffered();
    void downloadsTheOfferedInstaller_data();
    void downloadsTheOfferedInstaller();
    void onlyATrustedCertificateServesTheInstaller_data();
    void onlyATrustedCertificateServesTheInstaller();
    void aRedirectStaysOnThePanelsHost_data();
    void aRedirectStaysOnThePanelsHost();
    void installStartsTheInstallerSilentlyAndEndsTheApp();
    void aMissingInstallerIsReportedAndTheAppGoesOn();
    void theDemosInstallerOpensTheAppAgain();
};

namespace {

// Written in lower case, because accepted offers are compared with this very text: the row that
// sends it through toUpper() passes only if the offer folds it back.
constexpr const char* kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

fakeline::Options tlsLine()
{
    fakeline::Options options;
    options.tls = true;
    options.panelConfig = fakeline::Server::demoPanelConfig();
    return options;
}

// The offer as the app sees it: the panel's configuration, read over `http`
// and checked by the updater (build 11 runs, the demo offers 12).
std::optional<UpdateInfo> offerOf(LineFixture& line, Http& http, const Updater& updater)
{
    HttpRequest request;
    request.url = QUrl(line.tlsBase() + QStringLiteral("/panel/config.json"));
    // A failed request, a status other than 200 and a section the updater turns down all come back
    // as nullopt, so a caller's QVERIFY(info) does not tell them apart. ok() is tested first
    // because value is read right after it.
    const Outcome<HttpResponse> config = runTask(http.get(request));
    if (!config.ok() || config.value->status != 200)
        return std::nullopt;
    return updater.check(Json::parse(config.value->body.toStdString()).at("windows"));
}

// Success has two layers here. outcome.ok() says the task delivered a result at all, and
// outcome.value->ok() says the installer arrived and passed its checks. A wrong digest or a 404
// gives true for the first and false for the second.
struct Download {
    Outcome<UpdateDownload> outcome;
    QList<double> progress;
    QString target; // where the installer goes, whether or not it came
};

Download download(Updater& updater, const UpdateInfo& info, const QString& dir)
{
    Download d;
    // The name comes from the build number and not from the address: build 12 gives
    // MIRALTV-Setup-12.exe even when a test points the url at Setup-99 or anterior.exe. `dir` must
    // be the folder given to setDownloadDir(), or the checks on the target look in the wrong
    // place.
    d.target = QDir(dir).filePath(QStringLiteral("MIRALTV-Setup-%1.exe").arg(info.versionCode));
    // The callback writes into the local `d` by reference, which holds because runTask() returns
    // only when it has the download's outcome.
    d.outcome = runTask(updater.download(info, [&d](double p) { d.progress << p; }));
    return d;
}

// A file that cannot be opened reads as empty, so the waiting checks can poll a log before its
// writer has created it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestUpdater::onlyASafeNewerBuildIsOffered_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("offered");
    const QString url = QStringLiteral("https://panel.example.com/files/Setup.exe");
    // The build number goes in without quotes, so a row decides its JSON type: 12 makes a number
    // and "\"12\"" makes a string. The three values are filled in by one arg() call, so a percent
    // sign inside one of them is not taken for a placeholder.
    const auto manifest = [](const QString& versionCode, const QString& link, const QString& digest) {
        return QStringLiteral(R"({"versionCode":%1,"versionName":"1.0.12","url":"%2","notes":"Mejoras","sha256":"%3"})")
            .arg(versionCode, link, digest);
    };
    const QString digest = QString::fromLatin1(kDigest);
    QTest::newRow("one build newer") << manifest(QStringLiteral("12"), url, digest) << true;
    QTest::newRow("the same build") << manifest(QStringLiteral("11"), url, digest) << false;
    QTest::newRow("an older build") << manifest(QStringLiteral("3"), url, digest) << false;
    QTest::newRow("build as text") << manifest(QStringLiteral("\"12\""), url, digest) << true;
    QTest::newRow("no build") << manifest(QStringLiteral("0"), url, digest) << false;
    QTest::newRow("digest in upper case") << manifest(QStringLiteral("12"), url, digest.toUpper()) << true;
    QTest::newRow("empty digest") << manifest(QStringLiteral("12"), url, QString()) << false;
    // Here the digest key is absent, while the row before sends it as an empty string; both must
    // be refused.
    QTest::newRow("no digest") << QStringLiteral(R"({"versionCode":12,"url":"%1"})").arg(url) << false;
    QTest::newRow("no url") << manifest(QStringLiteral("12"), QString(), digest) << false;
    QTest::newRow("http") << manifest(QStringLiteral("12"), QStringLiteral("http://panel.example.com/Setup.exe"), digest)
                          << false;
    QTest::newRow("another host")
        << manifest(QStringLiteral("12"), QStringLiteral("https://files.example.net/Setup.exe"), digest) << false;
    QTest::newRow("a look-alike host")
        << manifest(QStringLiteral("12"), QStringLiteral("https://panel.example.com.evil.net/Setup.exe"), digest)
        << false;
    // Host names do not depend on case, so this is still the panel's host.
    QTest::newRow("the host in capitals")
        << manifest(QStringLiteral("12"), QStringLiteral("https://PANEL.example.com/Setup.exe"), digest) << true;
    QTest::newRow("relative") << manifest(QStringLiteral("12"), QStringLiteral("/files/Setup.exe"), digest) << false;
    QTest::newRow("no host") << manifest(QStringLiteral("12"), QStringLiteral("https:///Setup.exe"), digest) << false;
    QTest::newRow("not an object") << QStringLiteral("[12]") << false;
}

// Calls the rule directly with 11 as the running build, so 12 is newer while 11 and 3 are not. The
// panel's address ends in /panel and the accepted link lies under /files: the host has to agree,
// not the path.
void TestUpdater::onlyASafeNewerBuildIsOffered()
{
    QFETCH(QString, section);
    QFETCH(bool, offered);
    const std::optional<UpdateInfo> info = updater::offer(Json::parse(section.toStdString()),
                                                          QStringLiteral("https://panel.example.com/panel"), 11);
    QCOMPARE(info.has_value(), offered);
    if (!info)
        return;
    // Every accepted row must lead to these same four values, so a new accepted row has to keep
    // build 12, this version name, these notes and this digest.
    QCOMPARE(info->versionCode, 12);
    QCOMPARE(info->versionName, QStringLiteral("1.0.12"));
    QCOMPARE(info->notes, QStringLiteral("Mejoras"));
    QCOMPARE(info->sha256, QString::fromLatin1(kDigest)); // lower case whatever was sent
}

void TestUpdater::downloadsTheOfferedInstaller_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("wrongDigest");
    QTest::addColumn<bool>("breakHalfway");
    QTest::addColumn<QString>("change"); // of the offer: "", "upper-case digest", "missing file"
    QTest::addColumn<QString>("error");  // "" when the installer must be on disk, "*" for any error
    QTest::newRow("with a length") << true << false << false << QString() << QString();
    QTest::newRow("without a length") << false << false << false << QString() << QString();
    QTest::newRow("upper-case digest") << true << false << false << QStringLiteral("upper-case digest") << QString();
    const QString mismatch = QStringLiteral("El archivo descargado no coincide");
    QTest::newRow("wrong digest") << true << true << false << QString() << mismatch;
    QTest::newRow("wrong digest without a length") << false << true << false << QString() << mismatch;
    QTest::newRow("broken halfway") << true << false << true << QString() << QStringLiteral("*");
    QTest::newRow("broken halfway without a length") << false << false << true << QString() << QStringLiteral("*");
    QTest::newRow("not found") << true << false << false << QStringLiteral("missing file") << QStringLiteral("HTTP 404");
}

// One body serves the good and the bad rows. The line is told how to serve the installer, the
// offer is read and perhaps altered, and an empty `error` column then selects the checks for a
// file on disk.
void TestUpdater::downloadsTheOfferedInstaller()
{
    QFETCH(bool, contentLength);
    QFETCH(bool, wrongDigest);
    QFETCH(bool, breakHalfway);
    QFETCH(QString, change);
    QFETCH(QString, error);
    LineFixture line(tlsLine());
    fakeline::InstallerServing serving;
    serving.contentLength = contentLength;
    serving.wrongDigest = wrongDigest;
    serving.breakHalfway = breakHalfway;
    line.server.setInstallerServing(serving);
    QTemporaryDir dir;
    Updater updater(line.http, line.panel());
    updater.setRunningVersion(QStringLiteral("1.0.10"), 11);
    updater.setDownloadDir(dir.path());

    std::optional<UpdateInfo> info = offerOf(line, line.http, updater);
    QVERIFY(info);
    QCOMPARE(info->versionCode, 12);
    QCOMPARE(info->url, line.tlsBase() + QString::fromLatin1(fakeline::Server::kInstallerPath));
    // The offer already holds the digest in lower case, so capitals have to be put back here to
    // reach the comparison made by the download itself.
    if (change == u"upper-case digest")
        info->sha256 = info->sha256.toUpper();
    if (change == u"missing file")
        info->url.replace(QStringLiteral("Setup-12"), QStringLiteral("Setup-99"));
    const QByteArray installer = QByteArray::fromStdString(line.server.installer());
    // Only the rows that should succeed start with an old file. In the failing rows the folder
    // starts empty, so a file found there afterwards can only come from the failed download.
    if (error.isEmpty()) {
        // An installer left by an earlier attempt is replaced, not appended to.
        QFile stale(QDir(dir.path()).filePath(QStringLiteral("MIRALTV-Setup-12.exe")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Twice the installer's size, so a missing truncation shows too: for an installer of N
        // bytes, N old 'x' bytes would remain after the new ones. `stale` closes at the end of
        // this block, which puts its bytes on disk before the download starts.
        stale.write(QByteArray(installer.size() * 2, 'x'));
    }

    const Download d = download(updater, *info, dir.path());
    QVERIFY2(d.outcome.ok(), qPrintable(d.outcome.error));
    // One request also in the broken and wrong-digest rows: a failed download is not repeated on
    // its own. The missing file is asked for under another path, so this one stays at 0.
    QCOMPARE(line.server.count(fakeline::Server::kInstallerPath, {}), change == u"missing file" ? 0 : 1);
    if (!error.isEmpty()) {
        if (error != u"*")
            QCOMPARE(d.outcome.value->error, error);
        QVERIFY(!d.outcome.value->ok());
        QVERIFY(d.outcome.value->file.isEmpty());
        QVERIFY2(!QFileInfo::exists(d.target), "nothing of a failed download may stay on disk");
        if (change == u"missing file")
            QVERIFY2(d.progress.isEmpty(), "not a byte of an error page counts as the installer");
        return;
    }
    QVERIFY2(d.outcome.value->ok(), qPrintable(d.outcome.value->error));
    QCOMPARE(d.outcome.value->file, d.target);
    QCOMPARE(readAll(d.target), installer);
    QVERIFY(!d.progress.isEmpty());
    // With a known size the reports are shares that never fall, start above 0 and end at 1.0.
    // Without one each report is -1.0; the check above that there are reports keeps that
    // comparison from passing on an empty list.
    if (contentLength) {
        QVERIFY(std::is_sorted(d.progress.begin(), d.progress.end()));
        QVERIFY(d.progress.first() > 0);
        QCOMPARE(d.progress.last(), 1.0);
    } else {
        QCOMPARE(d.progress, QList<double>(d.progress.size(), -1.0));
    }
}

void TestUpdater::onlyATrustedCertificateServesTheInstaller_data()
{
    QTest::addColumn<QString>("devCa"); // MIRALTV_DEV_CA: "", "line" (the fake line's PEM) or "not pem"
    QTest::addColumn<bool>("served");
    QTest::newRow("the system's certificates only") << QString() << false;
    QTest::newRow("MIRALTV_DEV_CA names the line's certificate") << QStringLiteral("line") << true;
    QTest::newRow("MIRALTV_DEV_CA names a file without one") << QStringLiteral("not pem") << false;
}

// The fixture's own client reads the offer in every row, and a second client, built under the
// row's MIRALTV_DEV_CA, does the download.
void TestUpdater::onlyATrustedCertificateServesTheInstaller()
{
    QFETCH(QString, devCa);
    QFETCH(bool, served);
    LineFixture line(tlsLine());
    QTemporaryDir dir;
    const QString notPem = QDir(dir.path()).filePath(QStringLiteral("no-es-pem.txt"));
    QFile junk(notPem);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("esto no es un certificado\n");
    // Closed here so that the text is on disk before the client below reads the file.
    junk.close();
    if (devCa == u"line")
        qputenv("MIRALTV_DEV_CA", QByteArray::fromStdString(line.server.certificatePath()));
    else if (devCa == u"not pem")
        qputenv("MIRALTV_DEV_CA", notPem.toLocal8Bit());
    Http http; // reads MIRALTV_DEV_CA now
    // Removed at once, since the client above has already read it and a client built later in this
    // process would otherwise pick up this row's certificate.
    qunsetenv("MIRALTV_DEV_CA");
    Updater updater(http, line.panel());
    updater.setRunningVersion(QStringLiteral("1.0.10"), 11);
    updater.setDownloadDir(dir.path());
    // The offer as the trusting fixture reads it, so only the download's trust differs.
    const std::optional<UpdateInfo> info = offerOf(line, line.http, updater);
    QVERIFY(info);

    const Download d = download(updater, *info, dir.path());
    http.clearConnectionCache();
    QVERIFY2(d.outcome.ok(), qPrintable(d.outcome.error));
    QCOMPARE(d.outcome.value->ok(), served);
    QCOMPARE(QFileInfo::exists(d.target), served);
    // A refused certificate ends the connection before any request is sent.
    QCOMPARE(line.server.count(fakeline::Server::kInstallerPath), served ? 1 : 0);
    // An error such as "HTTP 404" would mean that the server had answered, and so that the
    // connection had been accepted.
    if (!served)
        QVERIFY(!d.outcome.value->error.startsWith(u"HTTP"));
}

void TestUpdater::aRedirectStaysOnThePanelsHost_data()
{
    QTest::addColumn<QString>("host"); // where the offered address sends the download
    QTest::addColumn<bool>("served");
    QTest::newRow("the panel's host") << QStringLiteral("127.0.0.1") << true;
    // The same server under another name: its certificate is good for it.
    QTest::newRow("another host") << QStringLiteral("localhost") << false;
}

// The offer names the panel's host; an answer that sends the download on
// is followed only to that host.
void TestUpdater::aRedirectStaysOnThePanelsHost()
{
    QFETCH(QString, host);
    QFETCH(bool, served);
    LineFixture line(tlsLine());
    QTemporaryDir dir;
    Updater updater(line.http, line.panel());
    updater.setRunningVersion(QStringLiteral("1.0.10"), 11);
    updater.setDownloadDir(dir.path());
    std::optional<UpdateInfo> info = offerOf(line, line.http, updater);
    QVERIFY(info);
    fakeline::Fault moved;
    moved.path = "/panel/descargas/anterior.exe";
    moved.redirectTo = QStringLiteral("https://%1:%2%3")
                           .arg(host)
                           .arg(line.server.tlsPort())
                           .arg(QLatin1String(fakeline::Server::kInstallerPath))
                           .toStdString();
    line.server.setFault(moved);
    // The address is swapped after the offer was checked and still names the panel's host, so what
    // decides the row is how the download treats the redirect. With "localhost" the second request
    // must never reach the server, hence the count of 0 below.
    info->url = line.tlsBase() + QStringLiteral("/panel/descargas/anterior.exe");

    const Download d = download(updater, *info, dir.path());
    QVERIFY2(d.outcome.ok(), qPrintable(d.outcome.error));
    QCOMPARE(d.outcome.value->ok(), served);
    QCOMPARE(QFileInfo::exists(d.target), served);
    QCOMPARE(line.server.count(fakeline::Server::kInstallerPath), served ? 1 : 0);
}

// Downloads a real file first, because install() needs something it can start, then reads from the
// installer's own log how it was called.
void TestUpdater::installStartsTheInstallerSilentlyAndEndsTheApp()
{
    LineFixture line(tlsLine());
    QTemporaryDir dir;
    Updater updater(line.http, line.panel());
    updater.setRunningVersion(QStringLiteral("1.0.10"), 11);
    updater.setDownloadDir(dir.path());
    int quits = 0;
    updater.setQuit([&quits] { ++quits; });
    const std::optional<UpdateInfo> info = offerOf(line, line.http, updater);
    QVERIFY(info);
    const Download d = download(updater, *info, dir.path());
    QVERIFY(d.outcome.ok() && d.outcome.value->ok());
    const QString file = d.outcome.value->file;

    // An empty text means the installer started. The quit action has already run by the time
    // install() returns, so the count is checked without waiting.
    QCOMPARE(updater.install(file), QString());
    QCOMPARE(quits, 1);
    const QString log = QString::fromStdString(line.server.installerLog());
    // The installer runs on its own after install() returns. Waiting for the line's end keeps the
    // test from comparing a half-written line.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(log).endsWith('\n'), 10'000);
    const QString ran = QString::fromUtf8(readAll(log)).trimmed();
    QCOMPARE(ran, QStringLiteral("ran: %1 | cwd: %2 | args: [/VERYSILENT] [/SUPPRESSMSGBOXES] [/NORESTART] [/SP-]")
                      .arg(QFileInfo(file).absoluteFilePath(), QFileInfo(file).absolutePath()));
    // QFile::permissions() also reports flags for the current user, which would upset an exact
    // comparison. The mask leaves owner, group and others, and of those only the owner may read,
    // write or run the file.
    const auto modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(file) & modeBits,
             QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestUpdater::aMissingInstallerIsReportedAndTheAppGoesOn()
{
    QTemporaryDir dir;
    Http http;
    Updater updater(http, QStringLiteral("https://panel.example.com/panel"));
    int quits = 0;
    updater.setQuit([&quits] { ++quits; });
    // Besides hiding the message, this makes the test fail if no debug line starting with
    // "instalar: " is written.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^instalar: .+")));
    const QString error = updater.install(QDir(dir.path()).filePath(QStringLiteral("MIRALTV-Setup-12.exe")));
    QVERIFY(!error.isEmpty());
    QCOMPARE(quits, 0);
}

// The demo's stand-in installer, like the real one, opens the app again after
// a silent run: once the running app has ended, with the demo's command line
// argument by argument, none of it read by a shell.
void TestUpdater::theDemosInstallerOpensTheAppAgain()
{
    LineFixture line(tlsLine());
    QTemporaryDir dir;
    Updater updater(line.http, line.panel());
    updater.setRunningVersion(QStringLiteral("1.0.10"), 11);
    updater.setDownloadDir(dir.path());
    updater.setQuit([] {});
    const std::optional<UpdateInfo> info = offerOf(line, line.http, updater);
    QVERIFY(info);
    const Download d = download(updater, *info, dir.path());
    QVERIFY(d.outcome.ok() && d.outcome.value->ok());

    // Stands for the app that is ending: it goes when told.
    QProcess app;
    // With no arguments cat reads its standard input until that closes, so it stays alive until
    // closeWriteChannel() below.
    app.start(QStringLiteral("cat"), {});
    QVERIFY(app.waitForStarted());
    QTemporaryDir relaunch;
    const QString pidFile = relaunch.filePath(QStringLiteral("pid"));
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::WriteOnly) && pid.write(QByteArray::number(app.processId())) > 0);
    pid.close();
    const QString argv = relaunch.filePath(QStringLiteral("argv"));
    // With sh -c, the first word after the script becomes $0, here the output file, and the rest
    // become "$@". printf repeats its format for each argument, so `a` and `b c` would give [a][b
    // c], which shows where one argument ends. The last two arguments would create a file named
    // pwned if a shell ever evaluated them.
    const QStringList command{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("printf '[%s]' \"$@\" > \"$0\""),
                              argv, QStringLiteral("--panel"), QStringLiteral("https://127.0.0.1/panel y"),
                              QStringLiteral("$(touch pwned)"), QStringLiteral("'; touch pwned; '")};
    QFile order(relaunch.filePath(QStringLiteral("orden")));
    QVERIFY(order.open(QIODevice::WriteOnly));
    for (const QString& arg : command)
        order.write(arg.toUtf8() + '\0');
    order.close();

    // The folder reaches the installer through the environment it inherits, so the variable has to
    // be set before install() and can go as soon as the process has started.
    qputenv("MIRALTV_DEMO_RELAUNCH", QFile::encodeName(relaunch.path()));
    const QString started = updater.install(d.outcome.value->file);
    qunsetenv("MIRALTV_DEMO_RELAUNCH");
    QCOMPARE(started, QString());
    const QString log = QString::fromStdString(line.server.installerLog());
    // The installer must be seen running first; otherwise the missing argv file would prove
    // nothing about its waiting.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(log).startsWith("ran: "), 10'000);
    QVERIFY(!QFile::exists(argv)); // the app has not ended yet

    app.closeWriteChannel();
    // This also collects the ended process. Until that happens the system keeps its process
    // number, and a check on that number could still find it.
    QVERIFY(app.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(readAll(argv).endsWith(']'), 10'000);
    QCOMPARE(QString::fromUtf8(readAll(argv)),
             QStringLiteral("[--panel][https://127.0.0.1/panel y][$(touch pwned)]['; touch pwned; ']"));
    // Looks in the installer's folder, which is its working directory, and in the relaunch folder,
    // for the file an evaluated argument would have left.
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("pwned")}).isEmpty());
    QVERIFY(QDir(relaunch.path()).entryList({QStringLiteral("pwned")}).isEmpty());
    // The new process is the one the next update waits for.
    const QByteArray newPid = readAll(pidFile);
    QVERIFY(!newPid.isEmpty() && newPid.toLongLong() > 0 && newPid.toLongLong() != app.processId());
    QVERIFY(readAll(log).contains("\nreabre: "));
}

// Runs with a core application only: the updater and its network client need an event loop but no
// window.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
