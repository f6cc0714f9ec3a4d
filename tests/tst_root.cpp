// Start-up routing: what the window shows while the session is loading,
// signed out and signed in, driven by a manual clock.
#include "app_services.h"

#include "core/profiles.h"
#include "core/session.h"
#include "pages/login/login_screen.h"
#include "pages/profiles/profiles_screen.h"
#include "shell/root.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "shell/splash_screen.h"
#include "ui/brand_theme.h"
#include "ui/fade_switcher.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <QScopeGuard>

#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Real services; with storedSignIn, a sign-in stored by an earlier run.
struct App : AppServices {
    explicit App(bool storedSignIn, qint64 clockStartMs = ManualClock::defaultStartMs) : AppServices({}, clockStartMs)
    {
        if (storedSignIn)
            storeSignIn();
    }
};

// A profile of the line on the panel.
int64_t addProfile(App& app, const char* name, bool kid = false)
{
    return app.addProfile(name, kid);
}

enum class Seen { Splash, Login, Gate, Chooser, Shell, Other };

// What the user sees: the gate is recognised by its splash standing in for
// what comes after it, then by the profile chooser or the shell.
Seen seen(const Root& root)
{
    QWidget* view = root.view();
    if (!view || !view->isVisible())
        return Seen::Other;
    if (qobject_cast<SplashScreen*>(view))
        return Seen::Splash;
    if (qobject_cast<LoginScreen*>(view))
        return Seen::Login;
    if (view->objectName() == QLatin1String("loggedInGate")) {
        QWidget* inner = view->findChild<FadeSwitcher*>()->view();
        if (!inner || !inner->isVisible())
            return Seen::Other;
        if (qobject_cast<SplashScreen*>(inner))
            return Seen::Gate;
        if (qobject_cast<ProfilesScreen*>(inner))
            return Seen::Chooser;
        return qobject_cast<Shell*>(inner) ? Seen::Shell : Seen::Other;
    }
    return Seen::Other;
}

} // namespace

Q_DECLARE_METATYPE(Seen)

class TestRoot : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<App> _app;
    std::unique_ptr<Root> _root;

    // `before` runs once the app exists, before the router is made.
    void start(bool storedSignIn, bool initSession = true, const std::function<void()>& before = {},
               qint64 clockStartMs = ManualClock::defaultStartMs)
    {
        _app = std::make_unique<App>(storedSignIn, clockStartMs);
        if (initSession)
            runTask(_app->session.init());
        if (before)
            before();
        _root = std::make_unique<Root>(_app->services);
        _root->resize(1360, 820);
        _root->show();
        QVERIFY(QTest::qWaitForWindowExposed(_root.get()));
    }

private slots:
    void initTestCase() { applyBrandTheme(*qApp); }

    void cleanup()
    {
        _root.reset();
        _app.reset();
    }

    void splashHoldsItsMinimumTime_data()
    {
        QTest::addColumn<bool>("storedSignIn");
        QTest::addColumn<Seen>("after");
        QTest::newRow("signed out") << false << Seen::Login;
        QTest::newRow("signed in") << true << Seen::Gate;
    }

    void splashHoldsItsMinimumTime()
    {
        QFETCH(bool, storedSignIn);
        QFETCH(Seen, after);
        start(storedSignIn);                                     // the line's first run: none of its lists on disk
        QVERIFY(_app->session.state() != SessionState::Loading); // decided before the UI
        QCOMPARE(seen(*_root), Seen::Splash);
        _app->clock.advance(1899);
        QCOMPARE(seen(*_root), Seen::Splash);
        _app->clock.advance(1);
        QCOMPARE(seen(*_root), after);
        // Stored credentials reach the gate without signing in again.
        QCOMPARE(_app->signIns(), 0);
    }

    // A line read before is on disk: once its content and the profile store
    // are there, the splash ends when its quick intro has been seen, long
    // before the full splash's time (a first run keeps that one, above).
    void quickSplashWhenTheLinesAreOnDisk_data()
    {
        QTest::addColumn<bool>("rememberedKid");
        QTest::addColumn<Seen>("after");
        QTest::newRow("kids profile in use") << true << Seen::Shell;
        QTest::newRow("profile to choose") << false << Seen::Chooser;
    }

    void quickSplashWhenTheLinesAreOnDisk()
    {
        QFETCH(bool, rememberedKid);
        QFETCH(Seen, after);
        start(true, true, [&] {
            QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
            QVERIFY(_app->catalog.hasCache());
            _app->catalog.reset(); // as a new process finds it
            const int64_t id = addProfile(*_app, "Peques", true);
            if (rememberedKid) {
                _app->line.prefs->setString(QStringLiteral("pf_account"), _app->session.account().value());
                _app->line.prefs->setInt(QStringLiteral("pf_id"), id);
                _app->line.prefs->setBool(QStringLiteral("pf_kid"), true);
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return _app->catalog.status() == CatalogStatus::Ready; }));
        auto* splash = qobject_cast<SplashScreen*>(_root->view());
        QVERIFY(splash);
        // The intro counts from the splash's first picture.
        QVERIFY(QTest::qWaitFor([&] { return splash->introProgress() > 0; }));
        _app->clock.advance(SplashScreen::quickIntroMs - 1);
        QTest::qWait(20);
        QCOMPARE(seen(*_root), Seen::Splash);
        _app->clock.advance(1);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == after; }));
    }

    // A catalogue still being read holds the quick splash, but never past the
    // full splash's time: the shell then shows the catalogue's own progress.
    void quickSplashWaitsForTheCatalogueUpToTheFullTime()
    {
#ifndef Q_OS_UNIX
        QSKIP("holds the catalogue's read on a named pipe");
#else
        QByteArray pipe;
        start(true, true, [&] {
            QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
            _app->catalog.reset();
            _app->line.prefs->setString(QStringLiteral("pf_account"), _app->session.account().value());
            _app->line.prefs->setInt(QStringLiteral("pf_id"), addProfile(*_app, "Peques", true));
            _app->line.prefs->setBool(QStringLiteral("pf_kid"), true);
            // The last list becomes a pipe nobody writes to yet: reading it waits.
            pipe = QFile::encodeName(_app->line.dir.filePath(QStringLiteral("support/cache/") +
                                                             _app->session.cacheId() + QStringLiteral("/series.json")));
            QVERIFY(QFile::remove(QString::fromLocal8Bit(pipe)));
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        });
        // A writer that opens and closes lets the read end (on an empty list).
        const auto release = qScopeGuard([&] {
            if (const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
            QVERIFY(QTest::qWaitFor([&] { return _app->catalog.status() != CatalogStatus::Loading; }));
        });
        QVERIFY(!pipe.isEmpty());
        auto* splash = qobject_cast<SplashScreen*>(_root->view());
        QVERIFY(splash);
        QVERIFY(QTest::qWaitFor([&] { return splash->introProgress() > 0; }));
        _app->clock.advance(SplashScreen::quickIntroMs);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Gate; }));
        QTest::qWait(50);
        QCOMPARE(seen(*_root), Seen::Gate);
        QCOMPARE(_app->catalog.status(), CatalogStatus::Loading);
        _app->clock.advance(Brand::splashMinimumMs - SplashScreen::quickIntroMs - 1);
        QTest::qWait(20);
        QCOMPARE(seen(*_root), Seen::Gate);
        _app->clock.advance(1);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Shell; }));
        QCOMPARE(_app->catalog.status(), CatalogStatus::Loading);
#endif
    }

    void gateStartsTheCatalogueAndTheAccountRefresh()
    {
        start(true);
        // A stored sign-in's content is read while the splash is up.
        QVERIFY(_app->catalog.status() != CatalogStatus::Idle);
        QVERIFY(QTest::qWaitFor([&] { return _app->catalog.status() == CatalogStatus::Ready; }));
        QCOMPARE(seen(*_root), Seen::Splash);
        QCOMPARE(_app->signIns(), 0);
        _app->clock.advance(1900);
        QCOMPARE(seen(*_root), Seen::Gate);
        // Once ready, the gate loads the line's content and refreshes the
        // account (one background auth); neither holds it up.
        QVERIFY(QTest::qWaitFor([&] { return _app->catalog.status() == CatalogStatus::Ready; }));
        QCOMPARE(_app->catalog.loadedFor().value_or(QString()), _app->session.cacheId());
        QVERIFY(!_app->catalog.live().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return _app->signIns() == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return _app->session.userInfo().has_value(); }));
        QVERIFY(_app->profiles.boundAccount().has_value());
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Chooser; }));
    }

    void chooserHandsOverOnceAProfileIsChosen()
    {
        start(true);
        addProfile(*_app, "Ana");
        _app->clock.advance(1900);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Chooser; }));
        auto* chooser = _root->findChild<ProfilesScreen*>();
        QVERIFY(QTest::qWaitFor([&] { return !chooser->loading(); }));
        // The first tile has the keyboard: Enter chooses it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Shell; }));
        QCOMPARE(_root->findChild<QLabel*>(QStringLiteral("profileName"))->text(), QStringLiteral("Ana"));
    }

    void skippingTheChoiceAlsoHandsOver()
    {
        start(true);
        fakeline::Fault unreachable;
        unreachable.path = "/panel/perfiles.php";
        unreachable.status = 500;
        _app->line.server.setFault(unreachable);
        _app->clock.advance(1900);
        QVERIFY(QTest::qWaitFor([&] {
            auto* skip = _root->findChild<QAbstractButton*>(QStringLiteral("skipButton"));
            return skip && skip->isVisible();
        }));
        _root->findChild<QAbstractButton*>(QStringLiteral("skipButton"))->click();
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Shell; }));
        // No profile: the sidebar has no profile box.
        QVERIFY(!_root->findChild<Shell*>()->sidebar()->profileBox()->isVisible());
    }

    void rememberedKidsProfileOpensStraightAway()
    {
        start(true, true, [this] {
            _app->line.prefs->setString(QStringLiteral("pf_account"), _app->session.account().value());
            _app->line.prefs->setInt(QStringLiteral("pf_id"), addProfile(*_app, "Peques", true));
            _app->line.prefs->setString(QStringLiteral("pf_name"), QStringLiteral("Peques"));
            _app->line.prefs->setBool(QStringLiteral("pf_kid"), true);
        });
        // The cached catalogue is read under the splash with the kids' rules
        // already in force, not filtered again when the shell opens.
        QVERIFY(_app->catalog.kidRules().has_value());
        _app->clock.advance(1900);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Shell; }));
        QVERIFY(_root->findChildren<ProfilesScreen*>().isEmpty());
    }

    // The demo line's account ends in a few days: its notice waits for the
    // shell's cross-fade to end.
    void noticesWaitForTheShellsFade()
    {
        start(
            true, true,
            [this] {
                _app->line.prefs->setString(QStringLiteral("pf_account"), _app->session.account().value());
                _app->line.prefs->setInt(QStringLiteral("pf_id"), addProfile(*_app, "Peques", true));
                _app->line.prefs->setBool(QStringLiteral("pf_kid"), true);
            },
            QDateTime::currentMSecsSinceEpoch());
        _app->clock.advance(1900);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Shell; }));
        const auto notice = [&] { return _root->findChild<QWidget*>(QStringLiteral("expiryNotice")); };
        auto* gateFade = _root->findChild<Shell*>()->parentWidget();
        QVERIFY(qobject_cast<FadeSwitcher*>(gateFade));
        bool noticeWhileFading = false;
        while (static_cast<FadeSwitcher*>(gateFade)->fading()) {
            noticeWhileFading = noticeWhileFading || notice();
            QTest::qWait(5);
        }
        QVERIFY(!noticeWhileFading);
        QTRY_VERIFY(notice());
    }

    // Signing out stores what changed last on the panel; signing in again to
    // the same line finds the same profile and library.
    void signingInAgainRestoresProfileAndLibrary()
    {
        start(true);
        const int64_t id = addProfile(*_app, "Ana");
        _app->clock.advance(1900);
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Chooser; }));
        QVERIFY(runTask(_app->profiles.loadProfiles()).ok());
        QVERIFY(runTask(_app->profiles.select(_app->profiles.profiles().first())).ok());
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Shell; }));
        _app->profiles.toggleFavMovie(QStringLiteral("Matrix"));
        const std::string account = _app->session.account().value().toStdString();

        // From the settings, where the account is left.
        _root->findChild<Shell*>()->go(SectionId::Settings);
        _root->findChild<QAbstractButton*>(QStringLiteral("signOutButton"))->click();
        QVERIFY(QTest::qWaitFor([&] { return _root->findChild<QAbstractButton*>(QStringLiteral("confirmButton")); }));
        _root->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Login; }));
        QVERIFY(!_app->profiles.boundAccount());
        QVERIFY(_app->line.server.profiles().data(account, id).find("Matrix") != std::string::npos);

        QVERIFY(runTask(_app->session.login(QString::fromLatin1(fakeline::kDemoUser),
                                            QString::fromLatin1(fakeline::kDemoPass), _app->line.base()))
                    .ok());
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Chooser; }));
        QCOMPARE(_app->profiles.currentId(), id);
        QCOMPARE(_app->profiles.favMovieNames(), QStringList({QStringLiteral("Matrix")}));
    }

    void splashWaitsForALoadingSession()
    {
        start(false, /*initSession=*/false);
        QCOMPARE(_app->session.state(), SessionState::Loading);
        _app->clock.advance(5000);
        QCOMPARE(seen(*_root), Seen::Splash);
        runTask(_app->session.init());
        QCOMPARE(seen(*_root), Seen::Login);
    }

    void signingOutAndInSwitchesViews()
    {
        start(true);
        _app->clock.advance(1900);
        QCOMPARE(seen(*_root), Seen::Gate);
        QPointer<QWidget> firstGate = _root->view();

        QVERIFY(runTask(_app->session.logout()).ok());
        QCOMPARE(seen(*_root), Seen::Login);

        QVERIFY(runTask(_app->session.login(QString::fromLatin1(fakeline::kDemoUser),
                                            QString::fromLatin1(fakeline::kDemoPass), _app->line.base()))
                    .ok());
        QVERIFY(QTest::qWaitFor([&] { return seen(*_root) == Seen::Chooser; }));

        // Replaced views are gone once their fade is over: a new gate, no login.
        QVERIFY(QTest::qWaitFor([&] {
            return firstGate.isNull() && _root->findChildren<LoginScreen*>().isEmpty() &&
                   _root->findChildren<QWidget*>(QStringLiteral("loggedInGate")).size() == 1;
        }));
    }

    // The splash hands its own picture to the cross-fade instead of a grab:
    // it must be the picture a grab would give (the logo; the bar moves).
    void splashPictureMatchesAGrab()
    {
        FadeSwitcher switcher;
        switcher.resize(640, 400);
        auto* splash = new SplashScreen(/*intro=*/false);
        switcher.setView(splash, 0);
        switcher.show();
        QVERIFY(QTest::qWaitForWindowExposed(&switcher));
        const QImage grabbed = switcher.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage own = splash->takeSnapshot().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(own.size(), grabbed.size());
        // Above the bar: the glow and the logo.
        const QRect still(0, 0, 640, 225);
        QCOMPARE(own.copy(still), grabbed.copy(still));
        // Not one flat colour: the logo is drawn. (A fresh QImage holds
        // whatever its memory held, often the very picture just freed.)
        QImage flat(still.size(), QImage::Format_RGB32);
        flat.fill(own.pixel(0, 0));
        QVERIFY(own.copy(still) != flat);
    }
};

QTEST_MAIN(TestRoot)
#include "tst_root.moc"
