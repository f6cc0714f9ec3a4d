// "Ajustes" against the fake line: the account as the server states it, the
// live format, the speed test, the catalogue's refresh, the update check and
// the buttons that lead out of the screen.
#include "app_services.h"
#include "core/updater.h"
#include "frame/navigator.h"
#include "frame/shell_actions.h"
#include "pages/update/update_dialog.h"
#include "sections/settings/settings_card.h"
#include "sections/settings/settings_screen.h"
#include "sections/settings/speed_test_card.h"
#include "ui/buttons.h"
#include "ui/segmented_control.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// An upper limit for the slow steps, in milliseconds. The waits end as soon as their condition
// holds, so a generous value costs time only when a test fails.
constexpr int kWait = 10'000;

// Counts what the screen asks of the shell and does nothing else. signOut has no wait inside, so
// its count is already up when the click returns and the tests can compare at once.
struct Actions final : ShellActions {
    void go(SectionId) override {}
    QCoro::Task<void> signOut() override
    {
        ++signOuts;
        co_return;
    }
    void refreshHome() override {}
    void openProfiles() override { ++profilePages; }
    int signOuts = 0;
    int profilePages = 0;
};

// The configuration travels in the options because the fake line must serve it from the start: the
// app's services are built from them.
fakeline::Options withConfig(std::string config)
{
    fakeline::Options options;
    options.panelConfig = std::move(config);
    return options;
}

// A signed-in app for the settings screen. The base class is built first, so the updater can
// already use its line, and the screen comes later through show(), which lets a test change the
// account or the server before anything is drawn.
struct App : AppServices {
    explicit App(fakeline::Options options = {})
        : AppServices(std::move(options)), updater(line.http, line.panel())
    {
        // Must be set before show(), since the screen is given these services when it is built.
        services.updater = &updater;
        storeSignIn();
        runTask(session.init());
        // The stored sign-in brings no fresh account facts, so they are asked of the server here.
        // A test that changes the account has to ask again.
        runTask(session.refreshInfo());
        runTask(catalog.ensureLoaded());
        // Shortens the measurement to 300 ms, so the speed test doesn't hold up the run.
        fallas.setMeasureWindow(std::chrono::milliseconds(300));
    }
    ~App() { line.releaseConnections(); }

    // The screen in a window, as the shell shows it.
    SettingsScreen* show()
    {
        screen = new SettingsScreen(services, &actions);
        window = std::make_unique<Navigator>(screen);
        window->resize(1280, 800);
        window->show();
        // Null tells the caller that the window never appeared; the tests check for it before they
        // use the screen.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return screen;
    }
    [[nodiscard]] QString value(const char* label) const
    {
        // Needs show() first, as there is no screen before it. A row that doesn't exist and a row
        // that is hidden both read "(none)", which the data below uses for a value that isn't
        // shown.
        settings::Row* row = screen->row(QString::fromUtf8(label));
        return row && row->isVisible() ? row->value() : QStringLiteral("(none)");
    }
    [[nodiscard]] int configFetches() const { return line.server.count("/panel/config.json"); }

    Updater updater;
    Actions actions;
    std::unique_ptr<Navigator> window;
    SettingsScreen* screen = nullptr;
};

QString snackText(QWidget* window)
{
    // With no bar in the window the text is empty, so a comparison with a message fails cleanly
    // and needs no null check.
    const auto* bar = window->findChild<SnackBar*>();
    return bar ? bar->text() : QString();
}

} // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT
private slots:
    void theAccountAsTheServerStatesIt_data();
    void theAccountAsTheServerStatesIt();
    void theLiveFormatFollowsTheSession();
    void theSpeedTest();
    void theContentRefreshShowsItsProgress();
    void anUpdateCheckWithNothingNewer();
    void anUpdateCheckThatFindsOne();
    void theButtonsLeadOut();
};

void TestSettingsScreen::theAccountAsTheServerStatesIt_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("expDate");
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("shownStatus");
    QTest::addColumn<QString>("shownExpiry");
    QTest::addColumn<QString>("shownScreens");
    // Built in local time, as the screen shows it, so the expected hours hold whatever the time
    // zone of the machine: 18:30 must read 6:30 p. m. everywhere.
    const qint64 march = QDateTime(QDate(2027, 3, 5), QTime(18, 30)).toSecsSinceEpoch();
    const qint64 morning = QDateTime(QDate(2027, 11, 21), QTime(9, 5)).toSecsSinceEpoch();
    QTest::newRow("active, with expiry") << "Active" << march << 2 << "Activa" << "5 de marzo de 2027, 6:30 p.\u00A0m."
                                         << "2";
    QTest::newRow("active in capitals, a morning") << "ACTIVE" << morning << 1 << "Activa"
                                                   << "21 de noviembre de 2027, 9:05 a.\u00A0m." << "1";
    // With zero connections the row is left out, as "0" screens would tell the user nothing
    // useful.
    QTest::newRow("expired, no connections") << "Expired" << march << 0 << "Vencida"
                                             << "5 de marzo de 2027, 6:30 p.\u00A0m." << "(none)";
    // A state without a translation is shown just as the server sent it, neither hidden nor
    // replaced by a general word.
    QTest::newRow("an unknown state as sent") << "Trial" << march << 1 << "Trial"
                                              << "5 de marzo de 2027, 6:30 p.\u00A0m." << "1";
    // Zero stands for no expiry and gets a sentence of its own, not a date in 1970.
    QTest::newRow("no expiry") << "Active" << qint64(0) << 4 << "Activa" << "Sin fecha de vencimiento" << "4";
}

void TestSettingsScreen::theAccountAsTheServerStatesIt()
{
    QFETCH(QString, status);
    QFETCH(qint64, expDate);
    QFETCH(int, connections);
    App app;
    fakeline::Account account;
    // Same user and password as the stored sign-in. With others the refresh below would be refused
    // and the old facts would stay.
    account.username = fakeline::kDemoUser;
    account.password = fakeline::kDemoPass;
    account.status = status.toStdString();
    account.expDate = expDate;
    account.maxConnections = connections;
    app.line.server.setAccounts({account});
    // The facts were already fetched while App was being built, so the new account is seen only
    // after another refresh. It comes before show(), so the screen starts out with these values.
    runTask(app.session.refreshInfo());
    QVERIFY(app.show());
    QCOMPARE(app.value("Usuario"), QString::fromLatin1(fakeline::kDemoUser));
    // Compares with the named column of the current row, so the expected texts need no fetch of
    // their own.
    QTEST(app.value("Estado"), "shownStatus");
    QTEST(app.value("Vence"), "shownExpiry");
    QTEST(app.value("Pantallas a la vez"), "shownScreens");
}

void TestSettingsScreen::theLiveFormatFollowsTheSession()
{
    App app;
    SettingsScreen* screen = app.show();
    QVERIFY(screen);
    SegmentedControl* format = screen->formatSelector();
    QCOMPARE(format->current(), QStringLiteral("auto"));
    // Segment 2 is "hls". One step left from it gives "ts", so mouse and keys are both shown to
    // reach the session and not just to move the selector.
    QTest::mouseClick(format, Qt::LeftButton, {}, format->segmentRect(2).center());
    QCOMPARE(app.session.liveFormat(), QStringLiteral("hls"));
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Left);
    QCOMPARE(app.session.liveFormat(), QStringLiteral("ts"));
    // Changed elsewhere: the selector shows it.
    app.session.setLiveFormat(QStringLiteral("auto"));
    // The other direction: the session changes and the selector follows, though nobody touched it.
    QCOMPARE(format->current(), QStringLiteral("auto"));
}

void TestSettingsScreen::theSpeedTest()
{
    App app;
    SettingsScreen* screen = app.show();
    QVERIFY(screen);
    SpeedTestCard* card = screen->speedTest();
    QVERIFY(card->headline().isEmpty());
    QCOMPARE(card->explanation(), QStringLiteral("Mide tu internet para saber si te alcanza para ver en HD."));
    QCOMPARE(card->measureButton()->text(), QStringLiteral("Medir mi internet"));

    // The measurement starts inside the click, so the busy state can be checked on the next line.
    // The disabled button keeps a second measurement from starting over the first.
    card->measureButton()->click();
    QVERIFY(card->measuring());
    QCOMPARE(card->measureButton()->text(), QStringLiteral("Midiendo…"));
    QVERIFY(!card->measureButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!card->measuring(), kWait);
    // Half the speed of the line is enough, which leaves room for a slow machine. Without a result
    // the -1 fails the check.
    QVERIFY(card->result().value_or(-1) >= 25); // the fake line gives 50 Mbps
    QVERIFY2(card->headline().endsWith(QStringLiteral(" Mbps · Excelente")), qPrintable(card->headline()));
    QCOMPARE(card->measureButton()->text(), QStringLiteral("Medir otra vez"));
    QVERIFY(card->measureButton()->isEnabled());

    fakeline::Fault broken;
    broken.path = "/panel/velocidad.bin";
    broken.status = 500;
    // Set after a good measurement, so the failure must also replace the earlier headline and its
    // verdict.
    app.line.server.setFault(broken);
    card->measureButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!card->measuring(), kWait);
    QCOMPARE(card->headline(), QStringLiteral("No se pudo medir"));
    // The text for a failure comes from the same function as the verdicts, with -1 for "not
    // measured", so the two can't drift apart.
    QCOMPARE(card->explanation(), Fallas::veredicto(-1).text);
    QCOMPARE(card->measureButton()->text(), QStringLiteral("Medir otra vez"));
}

void TestSettingsScreen::theContentRefreshShowsItsProgress()
{
    App app;
    SettingsScreen* screen = app.show();
    QVERIFY(screen);
    // The counts are written the Spanish way, with its own grouping of thousands, so the expected
    // text is made with the same locale and not with a plain number.
    const QLocale spanish(QLocale::Spanish);
    QCOMPARE(app.value("Canales"), spanish.toString(qlonglong(app.catalog.live().size())));
    QCOMPARE(app.value("Películas"), spanish.toString(qlonglong(app.catalog.movies().size())));
    QCOMPARE(app.value("Series"), spanish.toString(qlonglong(app.catalog.series().size())));
    OutlinedButton* button = screen->contentButton();
    QCOMPARE(button->text(), QStringLiteral("Actualizar contenido ahora"));

    // Slow enough to be seen halfway.
    fakeline::Fault slow;
    slow.path = "/player_api.php";
    slow.action = "get_live_streams";
    slow.delayMs = 400;
    app.line.server.setFault(slow);
    QStringList seen;
    // The progress texts pass too quickly to be polled, so they are gathered as the catalogue
    // reports them. Those that come once the button is enabled again are left out, since by then
    // it shows its usual label.
    QObject::connect(&app.catalog, &Catalog::progressChanged, screen, [&] {
        if (app.catalog.refreshing() && !button->isEnabled())
            seen << button->text();
    });
    button->click();
    QVERIFY(app.catalog.refreshing());
    QVERIFY(!button->isEnabled() && button->isWorking());
    QTRY_VERIFY_WITH_TIMEOUT(!app.catalog.refreshing(), kWait);
    // Without this the loop below would pass on an empty list and prove nothing.
    QVERIFY(!seen.isEmpty());
    for (const QString& text : std::as_const(seen))
        QVERIFY2(!text.isEmpty() && text != QStringLiteral("Actualizar contenido ahora"), qPrintable(text));
    QVERIFY(button->isEnabled() && !button->isWorking());
    QCOMPARE(button->text(), QStringLiteral("Actualizar contenido ahora"));
    // However short it was, the end is said.
    QCOMPARE(snackText(app.window.get()), QString::fromUtf8(SettingsScreen::refreshedText));

    // A failed refresh says why, in Spanish, and keeps the content.
    const qsizetype channels = app.catalog.live().size();
    fakeline::Fault cut;
    cut.path = "/player_api.php";
    cut.action = "get_live_streams";
    // The answer starts and is then cut off, so a list received in part must count as a failure
    // and not as a shorter list.
    cut.closeMidBody = true;
    app.line.server.setFault(cut);
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!app.catalog.refreshing(), kWait);
    // Two parts: what didn't work, then the reason. The second is the message for a lost
    // connection.
    QCOMPARE(snackText(app.window.get()),
             QStringLiteral("No se pudo actualizar el contenido. No se pudo conectar con el servidor. Revisa tu internet."));
    QCOMPARE(app.catalog.live().size(), channels);
    QVERIFY(button->isEnabled());
}

void TestSettingsScreen::anUpdateCheckWithNothingNewer()
{
    App app;
    SettingsScreen* screen = app.show();
    QVERIFY(screen);
    // The app has its own configuration to fetch, so the test counts from here and not from zero.
    const int fetches = app.configFetches();
    // Twice quickly: one check, the button being busy meanwhile.
    QTest::mouseClick(screen->updateButton(), Qt::LeftButton);
    QVERIFY(screen->checking() && !screen->updateButton()->isEnabled());
    QTest::mouseClick(screen->updateButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->checking(), kWait);
    // One more fetch after two clicks: the second fell on a disabled button and was lost, not
    // queued.
    QCOMPARE(app.configFetches(), fetches + 1);
    QCOMPARE(snackText(app.window.get()), QString::fromUtf8(SettingsScreen::latestText));
    QVERIFY(!app.window->findChild<UpdateDialog*>());
    QVERIFY(screen->updateButton()->isEnabled());
}

void TestSettingsScreen::anUpdateCheckThatFindsOne()
{
    // Only a manifest the updater accepts counts; the first is on another host.
    App app(withConfig(R"({"windows":{"versionCode":12,"versionName":"1.0.11","url":"https://example.com/a.exe",)"
                       R"("sha256":"ab"}})"));
    SettingsScreen* screen = app.show();
    QVERIFY(screen);
    screen->updateButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->checking(), kWait);
    // Build 12 is on offer, but its address is on another host, so it is treated as if there were
    // nothing new: no dialog and no line on the card.
    QVERIFY(!app.window->findChild<UpdateDialog*>());
    QVERIFY(!screen->updateAvailable()->isVisible());

    // Changed while the server runs. The next check must fetch the configuration again for the new
    // address to be seen.
    app.line.server.setPanelConfig(R"({"windows":{"versionCode":12,"versionName":"1.0.11",)"
                                   R"("url":"https://127.0.0.1/MIRALTV-Setup-12.exe","sha256":"AB"}})");
    screen->updateButton()->click();
    // Waits for the dialog itself and not for the end of the check, as the dialog is what the test
    // goes on to use.
    QTRY_VERIFY_WITH_TIMEOUT(app.window->findChild<UpdateDialog*>(), kWait);
    auto* dialog = app.window->findChild<UpdateDialog*>();
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("updateTitle"))->text(), QStringLiteral("Nueva versión 1.0.11"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("updateNotes"))->text(),
             QStringLiteral("Hay una actualización de Miral TV disponible."));
    // A click outside leaves it; "Más tarde" closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // The click landed in the dialog's corner, 5 pixels in from each edge and outside its panel.
    // An update must not be dismissed by accident.
    QVERIFY(app.window->findChild<UpdateDialog*>());
    // The card names the build on offer, and still does once it is declined.
    QVERIFY(screen->updateAvailable()->isVisible());
    QCOMPARE(screen->updateAvailable()->text(), QStringLiteral("Actualización disponible: 1.0.11"));
    // A copy, since the dialog is gone by the time declined() is asked about it.
    const UpdateInfo offered = dialog->info();
    dialog->laterButton()->click();
    QTRY_VERIFY(!app.window->findChild<UpdateDialog*>());
    QVERIFY(app.updater.declined(offered));
    QVERIFY(screen->updateAvailable()->isVisible());
    screen->updateButton()->click();
    // Declining is remembered, yet a check the user asks for offers the same build again.
    QTRY_VERIFY_WITH_TIMEOUT(app.window->findChild<UpdateDialog*>(), kWait);
}

void TestSettingsScreen::theButtonsLeadOut()
{
    App app;
    SettingsScreen* screen = app.show();
    QVERIFY(screen);
    screen->signOutButton()->click();
    QCOMPARE(app.actions.signOuts, 1);
    screen->profilesButton()->click();
    QCOMPARE(app.actions.profilePages, 1);
    QVERIFY(screen->whatsAppButton()->text().startsWith(QStringLiteral("Renovar por WhatsApp +")));
    screen->whatsAppButton()->click();
    // The address is recorded here and no browser opens.
    QCOMPARE(app.urls.opened.size(), 1);
    // The message travels percent-encoded, with its blanks and signs escaped. It is decoded first
    // so that the phone and the sentence can be looked for as plain text.
    const QString link = QUrl::fromPercentEncoding(app.urls.opened.first().toEncoded());
    QVERIFY2(link.contains(app.config.phone()) && link.contains(QStringLiteral("quiero renovar mi cuenta")),
             qPrintable(link));
}

// These tests need a full application with widgets, unlike those of the session.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
