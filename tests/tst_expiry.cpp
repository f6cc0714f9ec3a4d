// The account's expiry notices: which one is due over a table of dates (in a
// time zone with a clock change, around the day boundary), the switches of
// the panel's "vencimiento" section, and the once-a-day rule of the dialog
// on the demo line.
#include "app_services.h"

#include "core/expiry.h"
#include "frame/navigator.h"
#include "pages/notices/expiry_notice.h"
#include "ui/buttons.h"
#include "ui/dialog.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <ctime>

#include <nlohmann/json.hpp>

namespace {

// Checks which expiry notice is due for an account at a given moment, and how the dialog that
// shows it behaves. The table calls expiryNoticeDue() with a moment, an expiry date, a status and
// the panel's section, all made up, with at() giving local times in 2026. The other two tests use
// App, a signed-in app with a window: one goes through maybeShow() and its once-a-day memory in
// the preferences, the other opens an expired notice directly. The time zone is set once before
// the rows are built, because the days are counted on the local calendar.
QDateTime at(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

struct App : AppServices {
    // The clock starts at the real time rather than the helper's default. Config, session and
    // account details are fetched here in turn, because maybeShow() works from the account's
    // expiry date and the tests do not load it themselves.
    App() : AppServices({}, QDateTime::currentMSecsSinceEpoch())
    {
        storeSignIn();
        runTask(config.init());
        runTask(session.init());
        runTask(session.refreshInfo());
        base = new QWidget;
        window = std::make_unique<Navigator>(base);
        window->resize(1280, 760);
        window->show();
    }
    // The window and its widgets go first, while the services they use still exist.
    ~App()
    {
        window.reset();
        line.releaseConnections();
    }
    // Searches from the top-level window by object name and gives null when no notice is open,
    // which the tests also use to see it gone.
    [[nodiscard]] Dialog* notice() const { return window->window()->findChild<Dialog*>(QStringLiteral("expiryNotice")); }

    QWidget* base = nullptr;
    std::unique_ptr<Navigator> window;
};

} // namespace

class TestExpiry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void due_data();
    void due();
    void onceADayOnTheDemoLine();
    void theExpiredNoticeStaysUntilItsButton();
};

void TestExpiry::initTestCase()
{
    // A zone with a clock change: the days are calendar days, not 24-hour spans.
    qputenv("TZ", "Europe/Madrid");
    // Makes the C library read TZ again. It has to happen before the rows are built, since at()
    // makes local times; Qt Test calls the _data slots after initTestCase().
    tzset();
}

void TestExpiry::due_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expiry"); // invalid: none
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("title"); // empty: nothing due

    const QString defaults = QStringLiteral("{}");
    // Forty minutes ahead, yet tomorrow: the days are counted between dates, not as hours.
    QTest::newRow("tomorrow just after midnight") << at(3, 10, 23, 50) << at(3, 11, 0, 30) << "Active" << defaults
                                                  << "Su cuenta vence mañana";
    QTest::newRow("today in the evening") << at(3, 10, 9, 0) << at(3, 10, 18, 0) << "Active" << defaults
                                          << "Su cuenta vence hoy";
    QTest::newRow("an hour ago") << at(3, 10, 19, 0) << at(3, 10, 18, 0) << "Active" << defaults
                                 << "Su cuenta venció";
    // The expiry minute itself already counts as expired.
    QTest::newRow("at this very minute") << at(3, 10, 18, 0) << at(3, 10, 18, 0) << "Active" << defaults
                                         << "Su cuenta venció";
    QTest::newRow("disabled, whatever the date") << at(3, 10, 9, 0) << at(9, 1, 0, 0) << "Disabled" << defaults
                                                 << "Su cuenta venció";
    QTest::newRow("no date, active") << at(3, 10, 9, 0) << QDateTime() << "Active" << defaults << "";
    QTest::newRow("no status counts as active") << at(3, 10, 9, 0) << QDateTime() << "" << defaults << "";
    QTest::newRow("five days ahead by default") << at(3, 10, 9, 0) << at(3, 15, 9, 0) << "Active" << defaults
                                                << "Su cuenta vence en 5 días";
    QTest::newRow("six days: not yet") << at(3, 10, 9, 0) << at(3, 16, 9, 0) << "Active" << defaults << "";
    // The clock skips an hour on 29 March, so 35 and a half hours pass: one whole day of 24 hours,
    // but two dates on the calendar.
    QTest::newRow("over the clock change: two calendar days")
        << at(3, 28, 12, 0) << at(3, 30, 0, 30) << "Active" << defaults << "Su cuenta vence en 2 días";
    QTest::newRow("dias 0: tomorrow is not yet") << at(3, 10, 9, 0) << at(3, 11, 9, 0) << "Active"
                                                 << "{\"dias\":0}" << "";
    QTest::newRow("dias 0: today is") << at(3, 10, 9, 0) << at(3, 10, 22, 0) << "Active" << "{\"dias\":0}"
                                      << "Su cuenta vence hoy";
    QTest::newRow("dias 10: eleven days is not") << at(3, 10, 9, 0) << at(3, 21, 9, 0) << "Active"
                                                 << "{\"dias\":10}" << "";
    QTest::newRow("dias 10: ten days is") << at(3, 10, 9, 0) << at(3, 20, 9, 0) << "Active" << "{\"dias\":10}"
                                          << "Su cuenta vence en 10 días";
    QTest::newRow("dias not a number counts as 5") << at(3, 10, 9, 0) << at(3, 15, 9, 0) << "Active"
                                                   << "{\"dias\":\"pronto\"}" << "Su cuenta vence en 5 días";
    // The switch wins over both a past date and an Expired status.
    QTest::newRow("switched off") << at(3, 10, 19, 0) << at(3, 10, 18, 0) << "Expired" << "{\"activo\":false}"
                                  << "";
    // Text is not the boolean: "false" in quotes leaves the notices on, as null does.
    QTest::newRow("off only when exactly false") << at(3, 10, 19, 0) << at(3, 10, 18, 0) << "Active"
                                                 << "{\"activo\":\"false\"}" << "Su cuenta venció";
    QTest::newRow("activo null is on") << at(3, 10, 19, 0) << at(3, 10, 18, 0) << "Active" << "{\"activo\":null}"
                                       << "Su cuenta venció";
}

void TestExpiry::due()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expiry);
    QFETCH(QString, status);
    QFETCH(QString, section);
    QFETCH(QString, title);
    UserInfo account;
    account.status = status;
    // An invalid date stands for an account without one, so expDate is left unset.
    if (expiry.isValid())
        account.expDate = expiry;
    const std::optional<ExpiryNoticeText> due =
        expiryNoticeDue(account, parseJson(section.toUtf8()), QStringLiteral("50761234567"), now);
    QCOMPARE(due ? due->title : QString(), title);
    if (!due)
        return;
    // The contact number is handed over as bare digits and must read grouped in the text.
    QVERIFY2(due->text.contains(QStringLiteral("+507 6123-4567")), qPrintable(due->text));
    // 18:00 gives 6 and 22:00 gives 10. The remainder is 0 at noon and midnight, so a row at those
    // hours needs a check of its own.
    if (title == QLatin1String("Su cuenta vence hoy"))
        // Both rows of the day are evening hours on the minute: "a las 6:00 p. m.", as every time reads.
        QVERIFY2(due->text.contains(QStringLiteral("a las %1:00 p.\u00a0m.").arg(expiry.time().hour() % 12)),
                 qPrintable(due->text));
    if (title.startsWith(QLatin1String("Su cuenta vence en")) || title.endsWith(QLatin1String("mañana")))
        QVERIFY2(due->text.contains(QLocale(QLocale::Spanish).toString(expiry.date(), QStringLiteral("d 'de' MMMM"))),
                 qPrintable(due->text));
}

// The demo's account expires in three days: one notice a day, and the
// day is kept even when nobody closes the dialog.
void TestExpiry::onceADayOnTheDemoLine()
{
    App app;
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    QVERIFY(app.session.userInfo());
    std::optional<QCoro::Task<void>> shown;
    Outcome<void> outcome;
    bool done = false;
    // maybeShow() runs up to the open dialog within this call, so the dialog can be looked up at
    // once, and done stays false until it closes.
    shown.emplace(testsupport::capture(ExpiryNotice::maybeShow(app.base, app.services), &outcome, &done));
    Dialog* dialog = app.notice();
    QVERIFY(dialog);
    QVERIFY(!done);
    const QLabel* text = dialog->findChild<QLabel*>(QStringLiteral("expiryText"));
    QVERIFY(text->text().startsWith(QStringLiteral("Su cuenta vence el ")));
    // The keyboard starts on the chat, ringed as every button it is on.
    auto* whatsApp = dialog->findChild<BrandButton*>(QStringLiteral("expiryWhatsApp"));
    QVERIFY(whatsApp->hasFocus());
    QVERIFY(whatsApp->focusRingShown());
    QCOMPARE(app.line.prefs->getString(QString::fromLatin1(ExpiryNotice::shownKey)), expiryDayKey(app.clock.now()));

    // The chat, prefilled; the dialog stays.
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("expiryWhatsApp")), Qt::LeftButton);
    QCOMPARE(app.urls.opened.size(), 1);
    // Compared fully encoded, so the comma and the spaces must arrive as %2C and %20.
    QVERIFY(app.urls.opened.first().toString(QUrl::FullyEncoded).endsWith(
        QStringLiteral("?text=Hola%2C%20quiero%20renovar%20mi%20cuenta%20de%20Miral%20TV")));
    QVERIFY(app.notice());
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("expiryClose")), Qt::LeftButton);
    QTRY_VERIFY(done);

    // Again the same day: nothing. The next day: once more.
    done = false;
    shown.emplace(testsupport::capture(ExpiryNotice::maybeShow(app.base, app.services), &outcome, &done));
    QTRY_VERIFY(done);
    QTRY_VERIFY(!app.notice());
    // The stored day key no longer matches the clock's day, so the notice is due again.
    app.clock.advance(24 * 3600 * 1000);
    done = false;
    shown.emplace(testsupport::capture(ExpiryNotice::maybeShow(app.base, app.services), &outcome, &done));
    QVERIFY(app.notice());
    // Before the expiry Escape closes the notice, unlike the expired one below.
    QTest::keyClick(app.notice(), Qt::Key_Escape);
    QTRY_VERIFY(done);
}

void TestExpiry::theExpiredNoticeStaysUntilItsButton()
{
    App app;
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    ExpiryNoticeText expired;
    expired.expired = true;
    expired.title = QStringLiteral("Su cuenta venció");
    expired.text = QStringLiteral("…");
    // open() is called directly with a made-up text, past the due date and the once-a-day check;
    // the notice is marked expired, and such a dialog refuses Escape and the scrim.
    Dialog* dialog = ExpiryNotice::open(app.base, app.services, expired);
    bool finished = false;
    QObject::connect(dialog, &Dialog::finished, [&finished] { finished = true; });
    QVERIFY(dialog->findChild<BrandButton*>(QStringLiteral("expiryWhatsApp"))->focusRingShown());
    // Escape does not close it: it takes the keyboard to the button that does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    auto* close = dialog->findChild<BrandButton*>(QStringLiteral("expiryClose"));
    QVERIFY(close->hasFocus());
    QVERIFY(close->focusRingShown());
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); // the scrim
    // Gives a close that runs later the time to show itself before the check that none happened.
    QTest::qWait(50);
    QVERIFY(!finished);
    QTest::keyClick(close, Qt::Key_Return);
    QTRY_VERIFY(finished);
}

QTEST_MAIN(TestExpiry)
#include "tst_expiry.moc"
