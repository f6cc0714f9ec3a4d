// The sign-in screen driven like a user: keys and clicks against a fake line.
#include "test_support.h"

#include "core/catalog.h"
#include "core/fallas.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "frame/services.h"
#include "pages/login/login_screen.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Also the expected number in the last test's "built-in phone" row, where the configuration is an
// empty object and the WhatsApp link has to fall back on it.
constexpr const char* builtInPhone = "5215550001111";
// The {base} placeholder stands for the fake line's own address: after a sign-in with this
// configuration the saved DNS has to equal line.base().
const QString namesServer = QStringLiteral(R"({"windows":{"dns":"{base}"}})");

// Pins the WhatsApp base address, so the link the last test expects does not depend on the
// built-in setting.
Settings testSettings()
{
    Settings s = Settings::builtIn();
    s.whatsAppBase = QStringLiteral("https://wa.me/");
    return s;
}

// Real services against a fake line, with the line's configuration fetched.
struct App {
    // Members are built in the order they are declared below, not in the order written here. The
    // line, clock and secrets must exist before config and session, which receive them, and
    // services comes after every object it bundles.
    explicit App(const QString& panelConfig = {})
        : config(line.http, *line.prefs, line.panel(), QString::fromLatin1(builtInPhone), clock),
          session(&config, line.http, *line.prefs, secrets), catalog(session, clock, line.dir.path()),
          profiles(session, line.http, *line.prefs, line.panel(), clock),
          fallas(line.http, line.panel(), clock, QString(), QString()),
          services{config, session, catalog, profiles,       line.http,           *line.prefs,
                   clock,  urls,    fallas,  testSettings(), [this] { ++resets; }}
    {
        // The configuration is fetched before the session starts, so session.init() already runs
        // with it in place.
        setPanelConfig(panelConfig);
        runTask(session.init());
    }

    // Also called in mid-test to change the configuration under an open screen. Callers look at
    // the screen right after it returns, so the refresh has to be complete by then.
    void setPanelConfig(const QString& json)
    {
        line.server.setPanelConfig(json.toStdString());
        runTask(config.refresh(true));
    }

    // Counts requests that reached the fake line rather than clicks or key presses, so 0 proves
    // that nothing was sent.
    [[nodiscard]] int signIns() const { return line.server.count("/player_api.php", {}, true); }

    LineFixture line;
    ManualClock clock;
    MemorySecretStore secrets;
    RecordingUrlOpener urls;
    RemoteConfig config;
    Session session;
    Catalog catalog;
    ProfileStore profiles;
    Fallas fallas;
    Services services;
    // Raised by the callback handed to the services. The tests expect one call per attempt that
    // gets past the empty-form check, even one that then fails for lack of a server, and none for
    // a refused form.
    int resets = 0;
};

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists. The
// fixture is not built in advance: a test has to call open() before it touches _app, _screen or
// any helper below.
class TestLoginScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<App> _app;
    std::unique_ptr<LoginScreen> _screen;

    // Waits for the window to become active because hasFocus() is true only inside the active
    // window, and several tests check focus.
    void open(const QString& panelConfig = {})
    {
        _app = std::make_unique<App>(panelConfig);
        _screen = std::make_unique<LoginScreen>(_app->services);
        _screen->resize(1360, 820);
        _screen->show();
        QVERIFY(QTest::qWaitForWindowActive(_screen.get()));
    }

    // Names must match the object names set in the screen. findChild gives null for an unknown
    // name, and edit() uses the result directly.
    [[nodiscard]] TextField* field(const char* name) const
    {
        return _screen->findChild<TextField*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QLineEdit* edit(const char* name) const { return field(name)->lineEdit(); }
    [[nodiscard]] FilledButton* submitButton() const { return _screen->findChild<FilledButton*>("submitButton"); }

    // The error box's text, or a null string while no error box shows.
    [[nodiscard]] QString errorShown() const
    {
        // Visibility is checked before the text, because a hidden box can still hold the last
        // message in its label.
        if (!_screen->findChild<QWidget*>("errorBox")->isVisible())
            return {};
        return _screen->findChild<QLabel*>("errorText")->text();
    }

    // Keys are added to what a field already holds, and an empty string types nothing. A hidden
    // server field is skipped, so the server argument has no effect then.
    void fill(const QString& server, const QString& user, const QString& pass)
    {
        if (field("serverField")->isVisible())
            QTest::keyClicks(edit("serverField"), server);
        QTest::keyClicks(edit("userField"), user);
        QTest::keyClicks(edit("passField"), pass);
    }

private slots:
    void initTestCase() { applyBrandTheme(*qApp); }

    // Runs after every test and every data row, failed ones included. The screen goes first
    // because it was built on services that belong to the App.
    void cleanup()
    {
        _screen.reset();
        _app.reset();
    }

    void opensOnTheUserFieldWithThePasswordMasked()
    {
        open();
        QVERIFY(edit("userField")->hasFocus());
        QVERIFY(!submitButton()->isBusy());
        QVERIFY(errorShown().isNull());

        QTest::keyClicks(edit("passField"), QStringLiteral("abc 1"));
        // Five bullets for the five characters of "abc 1": the space is masked like the rest.
        QCOMPARE(edit("passField")->displayText(), QString(5, QChar(0x2022)));

        auto* toggle = _screen->findChild<QAbstractButton*>("passToggle");
        // The tooltip names what the next click will do, so it reads "Mostrar" while the text is
        // masked and "Ocultar" while it shows.
        QCOMPARE(toggle->toolTip(), QStringLiteral("Mostrar"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(edit("passField")->displayText(), QStringLiteral("abc 1"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Ocultar"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(edit("passField")->displayText(), QString(5, QChar(0x2022)));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Mostrar"));
    }

    void enterMovesThroughTheFields()
    {
        open();
        QVERIFY(field("serverField")->isVisible());
        // The screen opens with focus on the user field, so the walk has to be started from the
        // server field by hand.
        edit("serverField")->setFocus();
        QTest::keyClick(edit("serverField"), Qt::Key_Return);
        QVERIFY(edit("userField")->hasFocus());
        QTest::keyClick(edit("userField"), Qt::Key_Return);
        QVERIFY(edit("passField")->hasFocus());
        QCOMPARE(_app->signIns(), 0);
    }

    void incompleteFormIsRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::newRow("both empty") << ""
                                    << "";
        // Three spaces count as no user at all, whereas a password of spaces is sent to the line
        // as typed.
        QTest::newRow("blank user") << "   "
                                    << "demo1234";
        QTest::newRow("no password") << "demo"
                                     << "";
    }

    void incompleteFormIsRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        open();
        fill(_app->line.base(), user, pass);
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        QCOMPARE(errorShown(), QStringLiteral("Escribe tu usuario y contraseña"));
        // Enter and the button must both refuse the form, and the message stays up after the
        // second try.
        QTest::mouseClick(submitButton(), Qt::LeftButton);
        QCOMPARE(errorShown(), QStringLiteral("Escribe tu usuario y contraseña"));
        QVERIFY(!submitButton()->isBusy());
        QCOMPARE(_app->resets, 0);
        QCOMPARE(_app->signIns(), 0);
        QCOMPARE(_app->session.state(), SessionState::LoggedOut);
    }

    void failedSignInShowsWhy_data()
    {
        // With typeServer false the visible server field stays empty, so the attempt fails before
        // any request: one reset but zero sign-ins.
        QTest::addColumn<bool>("typeServer");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << true << "demo"
                                        << "nope"
                                        << "Usuario o contraseña incorrectos";
        QTest::newRow("suspended line") << true << fakeline::kSuspendedUser << fakeline::kSuspendedPass
                                        << "Usuario o contraseña incorrectos, o la cuenta está suspendida.";
        QTest::newRow("no server") << false << "demo"
                                   << "demo1234"
                                   << "Escribe la dirección del servidor";
        // Blanks are a password like any other: sent as typed, refused by the line.
        QTest::newRow("blank password") << true << "demo"
                                        << "   "
                                        << "Usuario o contraseña incorrectos";
    }

    void failedSignInShowsWhy()
    {
        QFETCH(bool, typeServer);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, message);
        open();
        fill(typeServer ? _app->line.base() : QString(), user, pass);
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        // The answer arrives through the event loop, so the error can be read only once the button
        // stops being busy.
        QVERIFY(QTest::qWaitFor([&] { return !submitButton()->isBusy(); }));
        QCOMPARE(errorShown(), message);
        QCOMPARE(_app->resets, 1);
        QCOMPARE(_app->signIns(), typeServer ? 1 : 0);
        QCOMPARE(_app->session.state(), SessionState::LoggedOut);
        QCOMPARE(field("userField")->text(), user); // what was typed stays
        QVERIFY(submitButton()->isEnabled());
    }

    // A long error takes two lines; every part of the card keeps its full
    // height, one under another, and what the keyboard reaches comes into sight.
    void aTwoLineErrorSqueezesNothing_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("smallest") << QSize(1024, 640);
        QTest::newRow("default") << QSize(1360, 820);
        // Less room than the card needs, as larger text or a longer message
        // leaves: the card scrolls rather than losing its bottom.
        QTest::newRow("cramped") << QSize(1024, 480);
    }
    void aTwoLineErrorSqueezesNothing()
    {
        QFETCH(QSize, window);
        open();
        // As in the app's window, whose own minimum is what holds the size.
        _screen->setMinimumSize(1, 1);
        _screen->resize(window);
        QVERIFY(field("serverField")->isVisible());
        fill(_app->line.base(), QString::fromLatin1(fakeline::kSuspendedUser),
             QString::fromLatin1(fakeline::kSuspendedPass));
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !submitButton()->isBusy(); }));
        auto* error = _screen->findChild<QLabel*>("errorText");
        QCOMPARE(error->text(), QStringLiteral("Usuario o contraseña incorrectos, o la cuenta está suspendida."));
        // Lets the pending layout work run, so the heights measured below already allow for the
        // error box.
        QTest::qWait(0);
        QVERIFY2(error->height() >= 2 * error->fontMetrics().height(), "the message is on two lines");

        const QWidget* card = _screen->findChild<QWidget*>("signInCard");
        // Listed from top to bottom as the loop expects, with the WhatsApp button last because the
        // focus check uses parts.last().
        const QList<QWidget*> parts{field("serverField"), field("userField"), field("passField"),
                                    _screen->findChild<QWidget*>("errorBox"), submitButton(),
                                    _screen->findChild<QWidget*>("whatsAppButton")};
        // First row still free under the previous part. QRect::bottom() is the last row inside the
        // box, so a part at top 100 and 40 high ends at 139 and the next may start at 140, not at
        // 139.
        int below = 0;
        for (QWidget* part : parts) {
            const QRect box(part->mapTo(card, QPoint(0, 0)), part->size());
            // Wrapped text needs more height the narrower it gets, so such parts are asked for the
            // height at their actual width and the others for their size hint.
            const int wanted = part->hasHeightForWidth() ? part->heightForWidth(part->width())
                                                         : part->sizeHint().height();
            QVERIFY2(part->height() >= wanted, qPrintable(part->objectName()));
            QVERIFY2(box.top() >= below, qPrintable(part->objectName()));
            QVERIFY2(box.bottom() < card->height(), qPrintable(part->objectName()));
            below = box.bottom() + 1;
        }
        // Takes the first and the last stop, so that a card which scrolls has to move both ways.
        // visibleRegion() leaves out what the parents clip, so equal heights mean the part is
        // wholly in sight.
        for (QWidget* part : {static_cast<QWidget*>(edit("serverField")), parts.last()}) {
            part->setFocus(Qt::TabFocusReason);
            QCOMPARE(part->visibleRegion().boundingRect().height(), part->height());
        }
    }

    void enterTwiceSignsInOnce()
    {
        open();
        // Without a password the form is refused and nothing is sent, which puts an error on
        // screen for the next attempt to clear.
        fill(_app->line.base(), fakeline::kDemoUser, QString());
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        QVERIFY(!errorShown().isNull());

        QTest::keyClicks(edit("passField"), fakeline::kDemoPass);
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        // The earlier error goes as soon as the new attempt starts.
        QVERIFY(errorShown().isNull());
        QVERIFY(submitButton()->isBusy());
        QVERIFY(!submitButton()->isEnabled());
        // Both arrive while the first attempt is still running and must start no second one.
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        QTest::mouseClick(submitButton(), Qt::LeftButton);

        QVERIFY(QTest::qWaitFor([&] { return _app->session.state() == SessionState::LoggedIn; }));
        // One of each: the refused form at the start adds to neither count.
        QCOMPARE(_app->signIns(), 1);
        QCOMPARE(_app->resets, 1);
        QCOMPARE(_app->session.user(), QString::fromLatin1(fakeline::kDemoUser));
        // Waited for separately, since the session may be logged in before the screen has finished
        // its attempt.
        QVERIFY(QTest::qWaitFor([&] { return !submitButton()->isBusy(); }));
        QVERIFY(errorShown().isNull());
    }

    void configuredServerHidesTheServerField()
    {
        open(namesServer);
        QVERIFY(!field("serverField")->isVisible());
        fill({}, fakeline::kDemoUser, fakeline::kDemoPass);
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return _app->session.state() == SessionState::LoggedIn; }));
        QCOMPARE(_app->session.savedDns(), _app->line.base());
    }

    void serverFieldFollowsTheConfigurationLive()
    {
        open();
        QVERIFY(field("serverField")->isVisible());
        // Typed, then made pointless by the configuration: it must not be sent.
        QTest::keyClicks(edit("serverField"), QStringLiteral("http://127.0.0.1:1"));
        _app->setPanelConfig(namesServer);
        QVERIFY(!field("serverField")->isVisible());

        fill({}, fakeline::kDemoUser, fakeline::kDemoPass);
        QTest::keyClick(edit("passField"), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !submitButton()->isBusy(); }));
        QVERIFY(errorShown().isNull());
        QCOMPARE(_app->session.state(), SessionState::LoggedIn);
        // The fake line got the request, so it went to the configured address and not to the one
        // typed earlier.
        QCOMPARE(_app->signIns(), 1);

        // Taking the server out of the configuration brings the field back on the open screen.
        _app->setPanelConfig(QStringLiteral("{}"));
        QVERIFY(field("serverField")->isVisible());
    }

    void whatsAppAsksForAnAccount_data()
    {
        QTest::addColumn<QString>("panelConfig");
        QTest::addColumn<QString>("phone");
        // The link takes digits only: the plus sign, spaces and dashes are dropped, giving
        // 5215512345678.
        QTest::newRow("configured phone") << R"({"vencimiento":{"telefono":"+52 1 55-1234-5678"}})"
                                          << "5215512345678";
        QTest::newRow("built-in phone") << "{}" << builtInPhone;
    }

    void whatsAppAsksForAnAccount()
    {
        QFETCH(QString, panelConfig);
        QFETCH(QString, phone);
        open(panelConfig);
        auto* button = _screen->findChild<TextButton*>("whatsAppButton");
        QCOMPARE(button->text(), QStringLiteral("¿No tienes cuenta? Escríbenos por WhatsApp"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(_app->urls.opened.size(), 1);
        // Compared fully encoded, because the default form of toString() would show the %20
        // escapes as plain spaces.
        QCOMPARE(_app->urls.opened.first().toString(QUrl::FullyEncoded),
                 "https://wa.me/" + phone + "?text=Hola%2C%20quiero%20una%20cuenta%20de%20Miral%20TV");
        QCOMPARE(_app->signIns(), 0);
    }
};

QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
