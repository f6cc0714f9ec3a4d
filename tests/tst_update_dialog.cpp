// The update offer as a user meets it, against the fake panel's TLS side and
// its test installer: the progress while it downloads, the retry after a
// failure, the word before the installer's silent start, which ends the app,
// and one offer at a time, declined for the run by "Más tarde".
#include "app_services.h"
#include "core/remote_config.h"
#include "core/updater.h"
#include "frame/navigator.h"
#include "pages/update/update_dialog.h"
#include "ui/buttons.h"
#include "ui/dialog.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kWait = 15'000;

fakeline::Options offering(const fakeline::InstallerServing& serving)
{
    fakeline::Options options;
    options.tls = true;
    options.installer = serving;
    options.panelConfig = R"({"windows":{"versionCode":12,"versionName":"1.0.11",)"
                          R"("url":"{tls_base}/panel/descargas/MIRALTV-Setup-12.exe",)"
                          R"("sha256":"{installer_sha256}","notes":"Mejoras"}})";
    return options;
}

struct App : AppServices {
    explicit App(const fakeline::InstallerServing& serving)
        : AppServices(offering(serving)), updater(line.http, line.panel()), window(new QWidget)
    {
        updater.setDownloadDir(downloads.path());
        updater.setQuit([this] { ++quits; });
        runTask(config.refresh(true));
        window.resize(1280, 800);
        window.show();
    }
    ~App() { line.releaseConnections(); }

    // What the dialog showed on every step of the download.
    UpdateDialog* open()
    {
        const std::optional<UpdateInfo> offer = updater.check(config.windows());
        if (!offer)
            return nullptr;
        dialog = UpdateDialog::show(window.base(), updater, clock, *offer);
        return dialog;
    }
    void start()
    {
        statuses.clear();
        dialog->updateButton()->click();
    }
    void record()
    {
        if (dialog && dialog->downloading() && !dialog->installing() && dialog->errorText().isEmpty())
            statuses << dialog->statusText();
    }
    [[nodiscard]] int downloadsSoFar() const { return line.server.count(fakeline::Server::kInstallerPath); }
    [[nodiscard]] QString installerLog() const
    {
        QFile log(QString::fromStdString(line.server.installerLog()));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir downloads;
    Updater updater;
    Navigator window;
    QPointer<UpdateDialog> dialog;
    QStringList statuses;
    int quits = 0;
};

} // namespace

class TestUpdateDialog : public QObject {
    Q_OBJECT
private slots:
    void downloadsWithProgressThenInstalls_data();
    void downloadsWithProgressThenInstalls();
    void aFailureBringsTheButtonsBackForARetry_data();
    void aFailureBringsTheButtonsBackForARetry();
    void closingGivesTheKeyboardBack();
    void oneOfferAtATimeAndLaterDeclinesIt();
    void anInstallerThatCannotStartIsSaid();
};

void TestUpdateDialog::downloadsWithProgressThenInstalls_data()
{
    QTest::addColumn<bool>("length");
    QTest::newRow("with a length") << true;
    QTest::newRow("without a length") << false;
}

// The bar follows the bytes when the size is known, sweeps when it is not;
// nothing closes the dialog meanwhile; the installer starts and the app ends.
void TestUpdateDialog::downloadsWithProgressThenInstalls()
{
    QFETCH(bool, length);
    fakeline::InstallerServing serving;
    serving.contentLength = length;
    serving.bytesPerSecond = 400'000;
    App app(serving);
    UpdateDialog* dialog = app.open();
    QVERIFY(dialog);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&app] { app.record(); });
    sampler.start(20);
    app.start();
    QVERIFY(dialog->downloading());
    QVERIFY(!dialog->updateButton()->isVisible() && !dialog->laterButton()->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(app.dialog);
    // Checked and about to start: the window says so before it goes.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->installing(), kWait);
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("updateStatus"));
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QString::fromUtf8(UpdateDialog::installingText));
    QVERIFY(!dialog->updateButton()->isVisible() && !dialog->laterButton()->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(app.dialog);
    app.clock.advance(UpdateDialog::installNoticeMs - 1);
    QCOMPARE(app.quits, 0);
    QVERIFY(app.installerLog().isEmpty());
    app.clock.advance(1);
    QCOMPARE(app.quits, 1);

    QVERIFY(app.statuses.size() >= 3);
    if (length) {
        QList<int> shares;
        for (const QString& status : std::as_const(app.statuses)) {
            if (status == QStringLiteral("Descargando..."))
                continue; // before the first byte
            QVERIFY2(status.startsWith(QStringLiteral("Descargando... ")) && status.endsWith(u'%'), qPrintable(status));
            shares << status.mid(15).chopped(1).toInt();
        }
        QVERIFY(shares.size() >= 2);
        QVERIFY(std::is_sorted(shares.begin(), shares.end()));
        QVERIFY(shares.first() < 100);
    } else {
        for (const QString& status : std::as_const(app.statuses))
            QCOMPARE(status, QStringLiteral("Descargando..."));
    }
    // Started, not waited for: its line comes a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(!app.installerLog().isEmpty(), kWait);
    const QString ran = app.installerLog();
    QVERIFY2(ran.contains(QStringLiteral("MIRALTV-Setup-12.exe")) &&
                 ran.contains(QStringLiteral("[/VERYSILENT] [/SUPPRESSMSGBOXES] [/NORESTART] [/SP-]")),
             qPrintable(ran));
}

void TestUpdateDialog::aFailureBringsTheButtonsBackForARetry_data()
{
    QTest::addColumn<bool>("wrongDigest");
    QTest::addColumn<bool>("broken");
    QTest::newRow("a digest that does not match") << true << false;
    QTest::newRow("broken off halfway") << false << true;
}

void TestUpdateDialog::aFailureBringsTheButtonsBackForARetry()
{
    QFETCH(bool, wrongDigest);
    QFETCH(bool, broken);
    fakeline::InstallerServing serving;
    serving.wrongDigest = wrongDigest;
    serving.breakHalfway = broken;
    App app(serving);
    UpdateDialog* dialog = app.open();
    QVERIFY(dialog);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        app.start();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->errorText().isEmpty(), kWait);
        QCOMPARE(dialog->errorText(), QString::fromUtf8(UpdateDialog::failedText));
        QVERIFY(dialog->updateButton()->isVisible() && dialog->laterButton()->isVisible());
        QCOMPARE(app.downloadsSoFar(), attempt); // again from the start
        QVERIFY(!QFile::exists(app.downloads.filePath(QStringLiteral("MIRALTV-Setup-12.exe"))));
    }
    QCOMPARE(app.quits, 0);
    QVERIFY(app.installerLog().isEmpty());
    dialog->laterButton()->click();
    QTRY_VERIFY(!app.dialog);
}

// As at start-up: the offer opens over a page with the keyboard on one of its
// buttons, another notice opens over the offer, and Esc closes both; the
// keyboard is back where it was, not on a button that is gone.
void TestUpdateDialog::closingGivesTheKeyboardBack()
{
    App app(fakeline::InstallerServing{});
    auto* entry = new QPushButton(QStringLiteral("Inicio"), app.window.base());
    entry->show();
    QApplication::setActiveWindow(&app.window);
    QVERIFY(QTest::qWaitForWindowActive(&app.window));
    entry->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), entry);

    QVERIFY(app.open());
    QCOMPARE(QApplication::focusWidget(), app.dialog->updateButton());
    QPointer notice = new Dialog(app.window.base());
    auto* ok = new QPushButton(QStringLiteral("Entendido"));
    notice->body()->addWidget(ok);
    notice->open();
    QCOMPARE(QApplication::focusWidget(), ok);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!notice);
    QCOMPARE(QApplication::focusWidget(), app.dialog->updateButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!app.dialog);
    QCOMPARE(QApplication::focusWidget(), entry);
}

// Asked for twice (the shell and "Ajustes" at once): one dialog. "Más tarde"
// and Esc decline that build for the run; a newer one is still offered.
void TestUpdateDialog::oneOfferAtATimeAndLaterDeclinesIt()
{
    App app(fakeline::InstallerServing{});
    UpdateDialog* first = app.open();
    QVERIFY(first);
    const UpdateInfo offer = first->info();
    QVERIFY(!app.updater.declined(offer));
    QCOMPARE(app.open(), first);
    QCOMPARE(app.window.findChildren<UpdateDialog*>().size(), 1);
    QCOMPARE(UpdateDialog::openIn(app.window.base()), first);
    first->laterButton()->click();
    QVERIFY(!UpdateDialog::openIn(app.window.base())); // on its way out: a new one may come
    QVERIFY(app.updater.declined(offer));
    UpdateInfo newer = offer;
    ++newer.versionCode;
    QVERIFY(!app.updater.declined(newer));

    UpdateDialog* second = UpdateDialog::show(app.window.base(), app.updater, app.clock, newer);
    QVERIFY(second != first);
    QTest::keyClick(second, Qt::Key_Escape);
    QVERIFY(app.updater.declined(newer));
    QTRY_VERIFY(app.window.findChildren<UpdateDialog*>().isEmpty());
}

// The installer gone while its start is announced: the app stays, and says so.
void TestUpdateDialog::anInstallerThatCannotStartIsSaid()
{
    App app(fakeline::InstallerServing{});
    UpdateDialog* dialog = app.open();
    QVERIFY(dialog);
    app.start();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->installing(), kWait);
    QVERIFY(QFile::remove(app.downloads.filePath(QStringLiteral("MIRALTV-Setup-12.exe"))));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^instalar: .+")));
    app.clock.advance(UpdateDialog::installNoticeMs);
    QCOMPARE(app.quits, 0);
    QVERIFY(!dialog->installing());
    QCOMPARE(dialog->errorText(), QString::fromUtf8(UpdateDialog::failedText));
    QVERIFY(dialog->updateButton()->isVisible() && dialog->laterButton()->isVisible());
}

QTEST_MAIN(TestUpdateDialog)
#include "tst_update_dialog.moc"
