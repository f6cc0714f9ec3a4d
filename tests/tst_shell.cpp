// The signed-in shell driven with keys and clicks against the fake line: the
// first catalogue load, its error view and retry, kids mode, sections that
// keep their state, the profile pulls, the notices and the update offer, and
// the way out of the account.
#include "app_services.h"

#include "core/catalog.h"
#include "core/platform/player_library.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/updater.h"
#include "frame/navigator.h"
#include "pages/multi/multi_screen.h"
#include "frame/section.h"
#include "pages/login/login_screen.h"
#include "pages/profiles/profiles_screen.h"
#include "pages/profiles/profiles_screen_parts.h"
#include "pages/update/update_dialog.h"
#include "sections/home/home_screen.h"
#include "sections/settings/settings_screen.h"
#include "shell/root.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/dialog.h"
#include "ui/fade_switcher.h"
#include "ui/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using shell::NavItem;
using shell::Sidebar;

namespace {

fakeline::Options overTls(bool tls)
{
    fakeline::Options options;
    options.tls = tls;
    return options;
}

// Signed in to the demo line, whose panel sends kids patterns and the PIN
// (and, over TLS, an update).
struct App : AppServices {
    explicit App(qint64 clockStartMs = ManualClock::defaultStartMs, bool tls = false)
        : AppServices(overTls(tls), clockStartMs)
    {
        line.server.setPanelConfig(fakeline::Server::demoPanelConfig());
        runTask(config.refresh(true));
        storeSignIn();
        runTask(session.init());
        runTask(profiles.attach());
    }

    // Makes the profile current as the chooser would.
    void choose(int64_t id)
    {
        QVERIFY(runTask(profiles.loadProfiles()).ok());
        const QList<Profile>& all = profiles.profiles();
        const auto it = std::find_if(all.begin(), all.end(), [id](const Profile& p) { return p.id == id; });
        QVERIFY(it != all.end());
        QVERIFY(runTask(profiles.select(*it)).ok());
    }

    // The self-update, as a new run of the app has it (build 11 runs, the
    // panel offers 12).
    void startUpdater()
    {
        updater = std::make_unique<Updater>(line.http, line.panel());
        updater->setRunningVersion(QStringLiteral("1.0.10"), 11);
        services.updater = updater.get();
    }

    [[nodiscard]] int pulls()
    {
        const std::vector<std::string> actions = line.server.profiles().actions();
        return int(std::count(actions.begin(), actions.end(), std::string("get")));
    }

    std::unique_ptr<Updater> updater;
};

fakeline::Fault cutAnswer(const char* action)
{
    fakeline::Fault f;
    f.path = "/player_api.php";
    f.action = action;
    f.closeMidBody = true;
    return f;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<App> _app;
    std::unique_ptr<Navigator> _window;
    QPointer<Shell> _shell;

    // The shell in a window of its own, as the router shows it.
    void open()
    {
        _shell = new Shell(_app->services);
        _window = std::make_unique<Navigator>(_shell.data());
        _window->resize(1360, 820);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    // The shell's first frame and what follows it (a profile pull, then the notices).
    void waitForFirstFrame(int pullsBefore)
    {
        QTRY_VERIFY_WITH_TIMEOUT(_app->pulls() > pullsBefore, 10'000);
    }
    void openReady()
    {
        QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
        QCOMPARE(_app->catalog.status(), CatalogStatus::Ready);
        _app->line.server.profiles().clearActions();
        open();
        QCOMPARE(_shell->content(), Shell::Content::Sections);
    }

    [[nodiscard]] Sidebar* sidebar() const { return _shell->sidebar(); }
    [[nodiscard]] NavItem* item(int i) const { return sidebar()->item(i); }
    [[nodiscard]] QList<int> shownEntries() const
    {
        QList<int> out;
        for (int i = 0; i < sectionCount; ++i)
            if (item(i)->isVisible())
                out << i;
        return out;
    }
    [[nodiscard]] int current() const { return _shell->nav().index(); }
    // The one section screen on show.
    [[nodiscard]] int shownSection() const
    {
        int shown = -1;
        for (int i = 0; i < sectionCount; ++i) {
            QWidget* s = _shell->section(i);
            if (s && s->isVisible()) {
                if (shown >= 0)
                    return -2;
                shown = i;
            }
        }
        return shown;
    }

    void click(QWidget* w)
    {
        QVERIFY(w && w->isVisible() && w->isEnabled());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    void key(int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); }

    [[nodiscard]] UpdateDialog* offer() const { return qobject_cast<UpdateDialog*>(dialog("updateDialog")); }
    [[nodiscard]] int dialogsOpen() const { return int(_window->findChildren<Dialog*>().size()); }
    // A dialog gone, and whatever its going set off.
    void waitUntilNoDialog()
    {
        QTRY_COMPARE(dialogsOpen(), 0);
        QCoreApplication::processEvents();
    }
    // Five minutes on, and the configuration's refresh, as the shell hears it.
    void nextConfigRefresh()
    {
        QSignalSpy changed(&_app->config, &RemoteConfig::changed);
        _app->clock.advance(300'000);
        runTask(_app->config.refresh());
        QCOMPARE(changed.count(), 1);
    }

    [[nodiscard]] Dialog* dialog(const char* name) const
    {
        for (Dialog* d : _window->findChildren<Dialog*>(QString::fromLatin1(name)))
            if (d->isVisible() && !d->testAttribute(Qt::WA_TransparentForMouseEvents))
                return d;
        return nullptr;
    }

private slots:
    void initTestCase() { applyBrandTheme(*qApp); }
    void init() { _app = std::make_unique<App>(); }
    void cleanup()
    {
        // Pages leave the stack before the window goes.
        if (_window) {
            _window->popAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        _window.reset();
        _app.reset();
    }

    void firstLoadShowsEachStep()
    {
        _app->choose(_app->addProfile("Ana"));
        open();
        QCOMPARE(_shell->content(), Shell::Content::Loading);
        auto* loading = _shell->findChild<shell::CatalogLoading*>();
        QVERIFY(loading->isVisible());
        QCOMPARE(loading->step(), QStringLiteral("Preparando tu contenido..."));
        // The sidebar is there from the start, the profile box too.
        QCOMPARE(shownEntries(), QList<int>({0, 1, 2, 3, 4, 5, 6}));
        QVERIFY(sidebar()->multiScreenItem()->isVisible());
        QCOMPARE(sidebar()->findChild<QLabel*>(QStringLiteral("profileName"))->text(), QStringLiteral("Ana"));

        QStringList steps;
        const auto seen = [&] {
            if (_shell->content() == Shell::Content::Loading && (steps.isEmpty() || steps.last() != loading->step()))
                steps << loading->step();
        };
        connect(&_app->catalog, &Catalog::statusChanged, this, seen);
        connect(&_app->catalog, &Catalog::progressChanged, this, seen);
        _app->catalog.ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return _shell->content() == Shell::Content::Sections; }));
        QCOMPARE(
            steps,
            QStringList({QStringLiteral("Preparando tu contenido..."), QStringLiteral("Cargando categorías de TV..."),
                         QStringLiteral("Cargando canales..."), QStringLiteral("Cargando categorías de películas..."),
                         QStringLiteral("Cargando películas..."), QStringLiteral("Cargando categorías de series..."),
                         QStringLiteral("Cargando series..."), QStringLiteral("Organizando...")}));
        QVERIFY(!loading->isVisible());
        QCOMPARE(shownSection(), 0);
        QVERIFY(item(0)->isCurrent());
        // "Inicio" shows the newly added films the line just brought.
        QVERIFY(qobject_cast<HomeScreen*>(_shell->section(0)));
        QVERIFY(static_cast<HomeScreen*>(_shell->section(0))
                    ->rowTitles()
                    .contains(QStringLiteral("Películas recién agregadas")));

        // Browsing alone never opens the player library; the first key does.
        QTest::qWait(50);
        QVERIFY(!PlayerLibrary::attempted());
        QTest::keyClick(_shell, Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(PlayerLibrary::attempted(), 10000);
        QVERIFY(PlayerLibrary::load());
    }

    void errorViewRetriesOnceTheNetworkIsBack()
    {
        open();
        _app->line.server.setFault(cutAnswer("get_live_streams"));
        QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
        QCOMPARE(_shell->content(), Shell::Content::Error);
        auto* error = _shell->findChild<shell::CatalogError*>();
        QVERIFY(error->isVisible());
        QCOMPARE(error->message(), QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet."));

        // The sidebar stays usable: the section shows once there is content.
        click(item(3));
        QCOMPARE(current(), 3);
        QTRY_VERIFY(item(3)->hasFocus()); // no other entry keeps a highlight
        QCOMPARE(_shell->content(), Shell::Content::Error);

        // Still cut: the retry fails the same way.
        error->retryButton()->setFocus();
        key(Qt::Key_Space);
        QCOMPARE(_shell->content(), Shell::Content::Loading);
        QVERIFY(QTest::qWaitFor([&] { return _shell->content() == Shell::Content::Error; }));

        _app->line.server.clearFaults();
        click(error->retryButton());
        QVERIFY(QTest::qWaitFor([&] { return _shell->content() == Shell::Content::Sections; }));
        QCOMPARE(shownSection(), 3);
        QVERIFY(!_app->catalog.live().isEmpty());
    }

    // A first load whose series came as something else: the rest shows, and
    // the shell says once what is missing.
    void aListThatCouldNotBeReadIsNamedOnce()
    {
        fakeline::Fault page;
        page.path = "/player_api.php";
        page.action = "get_series";
        page.htmlBody = true;
        _app->line.server.setFault(page);
        open();
        QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
        QCOMPARE(_shell->content(), Shell::Content::Sections);
        QTRY_VERIFY(_window->findChild<SnackBar*>());
        QCOMPARE(_window->findChild<SnackBar*>()->text(), QStringLiteral("No se pudieron cargar las series."));
        // A refresh that brings the same fault says nothing again.
        delete _window->findChild<SnackBar*>();
        QVERIFY(runTask(_app->catalog.refresh()).ok());
        QTest::qWait(50);
        QVERIFY(!_window->findChild<SnackBar*>());
    }

    // A kids profile chosen at start: the rules hold before the first frame,
    // without a notification that would redraw every screen.
    void kidsProfileAtStart()
    {
        _app->choose(_app->addProfile("Peques", /*kid=*/true));
        QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
        QSignalSpy notified(&_app->catalog, &Catalog::contentChanged);
        open();
        QCOMPARE(notified.count(), 0);
        QVERIFY(_app->catalog.kidRules().has_value());
        // Nothing reaches a section hidden from kids, not even the shell's own action.
        _shell->go(SectionId::Settings);
        QCOMPARE(current(), 0);
        _shell->go(SectionId::Movies);
        QCOMPARE(current(), 3);
        _shell->go(SectionId::Home);
        QVERIFY(_app->catalog.live().size() < _app->catalog.allLive().size());
        QVERIFY(_app->catalog.movies().size() < _app->catalog.allMovies().size());
        QCOMPARE(shownEntries(), QList<int>({0, 1, 3, 4, 5}));
        QVERIFY(sidebar()->multiScreenItem()->isVisible());
        QVERIFY(sidebar()->profileBox()->kid());

        // The keyboard walks the shown entries, "Multipantalla" among them.
        item(1)->setFocus();
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), sidebar()->multiScreenItem());
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), item(3));
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), item(1));
    }

    // "Multipantalla" takes the shell to "Inicio" and opens its page over it;
    // the entry is never the current one, and Esc comes back.
    void theMultiScreenEntryOpensItsPageOverHome()
    {
        _app->choose(_app->addProfile("Ana"));
        openReady();
        click(item(3));
        QCOMPARE(current(), 3);
        click(sidebar()->multiScreenItem());
        auto* page = qobject_cast<MultiScreen*>(_window->top());
        QVERIFY(page);
        QCOMPARE(current(), 0);
        QVERIFY(!sidebar()->multiScreenItem()->isCurrent());
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(!_window->contains(page));
    }

    // Becoming a kids profile on the pushed profiles page while "Ajustes" is
    // open: the shell goes to "Inicio" and hides what kids do not see.
    void becomingAKidsProfileLeavesHiddenSections()
    {
        _app->choose(_app->addProfile("Ana"));
        _app->addProfile("Peques", /*kid=*/true);
        openReady();
        const qsizetype everything = _app->catalog.live().size();
        click(item(6));
        QCOMPARE(current(), 6);
        QCOMPARE(shownSection(), 6);

        click(sidebar()->profileBox());
        auto* page = qobject_cast<ProfilesScreen*>(_window->top());
        QVERIFY(page && page->pushed());
        // A page over a section leaves it current, out of view.
        QVERIFY(_shell->section(6)->isCurrent() && !_shell->section(6)->inView());
        QVERIFY(QTest::qWaitFor([&] { return !page->loading(); }));
        // Ana has the keyboard; the next tile is Peques.
        key(Qt::Key_Right);
        QCOMPARE(qobject_cast<profiles_screen::ProfileTile*>(QApplication::focusWidget())->profile().name,
                 QStringLiteral("Peques"));
        key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return _window->depth() == 0; }));

        QVERIFY(_app->profiles.currentKid());
        QCOMPARE(current(), 0);
        QCOMPARE(shownSection(), 0);
        QCOMPARE(shownEntries(), QList<int>({0, 1, 3, 4, 5}));
        QVERIFY(_app->catalog.live().size() < everything);
        QCOMPARE(sidebar()->findChild<QLabel*>(QStringLiteral("profileName"))->text(), QStringLiteral("Peques"));
    }

    void sectionsAreMadeOnceAndKeptWhileHidden()
    {
        _app->choose(_app->addProfile("Ana"));
        openReady();
        QCOMPARE(_shell->visited(), QSet<int>({0}));
        for (int i = 1; i < sectionCount; ++i)
            QVERIFY(!_shell->section(i));

        click(item(5));
        QPointer<QWidget> search = _shell->section(5);
        QVERIFY(search);
        QCOMPARE(shownSection(), 5);
        QVERIFY(item(5)->isCurrent() && !item(0)->isCurrent());

        // With the keyboard: Tab-focus an entry, arrows move, Enter and Space choose.
        item(0)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 4; ++i) // past "Eventos" and "Multipantalla"
            key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), item(3));
        key(Qt::Key_Down);
        key(Qt::Key_Space);
        QCOMPARE(current(), 4);
        QCOMPARE(shownSection(), 4);
        item(5)->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        QCOMPARE(current(), 5);

        // The same screen is back, not a new one; unvisited ones were never made.
        QCOMPARE(_shell->section(5), search.data());
        QCOMPARE(shownSection(), 5);
        QCOMPARE(_shell->visited(), QSet<int>({0, 4, 5}));
        QVERIFY(!_shell->section(2));
        // Only the section on show is current: the others were told they left.
        for (int i : {0, 4})
            QVERIFY(!_shell->section(i)->isCurrent());
        QVERIFY(_shell->section(5)->inView());
    }

    // The keyboard's entry wears a ring a click does not give; Right goes
    // into the section beside, and comes back where it was left there.
    void theKeyboardLeavesTheSidebarToTheRight()
    {
        _app->choose(_app->addProfile("Ana"));
        openReady();
        click(item(0));
        QCOMPARE(QApplication::focusWidget(), item(0));
        QVERIFY(!item(0)->keyboardFocused());
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), item(1));
        QVERIFY(item(1)->keyboardFocused());
        key(Qt::Key_Up);

        key(Qt::Key_Right);
        QWidget* inside = QApplication::focusWidget();
        QVERIFY(inside && _shell->section(0)->isAncestorOf(inside));
        QVERIFY(!inside->visibleRegion().isEmpty());
        key(Qt::Key_Right);
        QWidget* further = QApplication::focusWidget();
        QVERIFY(further && further != inside && _shell->section(0)->isAncestorOf(further));
        item(0)->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), further);

        // A section the keyboard has not been in yet: what lies to the right.
        item(6)->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        QCOMPARE(shownSection(), 6);
        item(6)->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Right);
        QVERIFY(QApplication::focusWidget() && _shell->section(6)->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!QApplication::focusWidget()->visibleRegion().isEmpty());
    }

    void inicioAndTheTimerPull()
    {
        _app->choose(_app->addProfile("Ana"));
        openReady();
        // After the first frame: one pull.
        QVERIFY(QTest::qWaitFor([&] { return _app->pulls() == 1 && !_app->profiles.pulling(); }));
        const int signIns = _app->signIns();

        _app->clock.advance(20'000); // past the store's own guard between pulls
        click(item(3));
        QCOMPARE(_app->pulls(), 1);
        click(item(0));
        QVERIFY(QTest::qWaitFor([&] { return _app->pulls() == 2 && _app->signIns() == signIns + 1; }));
        QVERIFY(QTest::qWaitFor([&] { return !_app->profiles.pulling(); }));
        // Staying on "Inicio" starts nothing.
        _app->clock.advance(20'000);
        click(item(0));
        QTest::qWait(100);
        QCOMPARE(_app->pulls(), 2);
        QCOMPARE(_app->signIns(), signIns + 1);

        // Every 120 s while the shell lives.
        _app->clock.advance(Shell::pullPeriodMs - 40'000);
        QVERIFY(QTest::qWaitFor([&] { return _app->pulls() == 3; }));
        QVERIFY(QTest::qWaitFor([&] { return !_app->profiles.pulling(); }));
        _window.reset();
        _app->clock.advance(Shell::pullPeriodMs);
        QTest::qWait(100);
        QCOMPARE(_app->pulls(), 3);
    }

    void refreshNoticeWhileTheCatalogueRefreshes()
    {
        _app->choose(_app->addProfile("Ana"));
        openReady();
        QVERIFY(!sidebar()->refreshNotice()->isVisible());
        _app->catalog.refresh();
        QVERIFY(sidebar()->refreshNotice()->isVisible());
        // The sections stay usable meanwhile.
        click(item(4));
        QCOMPARE(shownSection(), 4);
        QVERIFY(QTest::qWaitFor([&] { return !_app->catalog.refreshing(); }));
        QVERIFY(!sidebar()->refreshNotice()->isVisible());
    }

    // A first look at the shell with the account ending in three days and a
    // newer build on the panel: the expiry notice alone, then a minute of the
    // shell to the user, the offer held back while a page covers the shell;
    // after "Más tarde" neither configuration refreshes nor section changes
    // bring it back. The next run offers it again, at its first section change.
    void noticesComeOneAtATimeAndTheOfferOnceARun()
    {
        _app = std::make_unique<App>(QDateTime::currentMSecsSinceEpoch(), /*tls=*/true);
        _app->startUpdater();
        runTask(_app->session.refreshInfo());
        _app->choose(_app->addProfile("Ana"));
        openReady();
        QTRY_VERIFY(dialog("expiryNotice"));
        QVERIFY(dialog("expiryNotice")->isAncestorOf(QApplication::focusWidget()));
        _app->clock.advance(Shell::offerGraceMs);
        nextConfigRefresh();
        QVERIFY(!offer());
        QCOMPARE(dialogsOpen(), 1);
        click(dialog("expiryNotice")->findChild<QAbstractButton*>(QStringLiteral("expiryClose")));
        waitUntilNoDialog();

        _app->clock.advance(Shell::offerGraceMs - 1);
        QVERIFY(!offer());
        // As the player or the multi-screen would: a page over the shell.
        auto* page = new QWidget;
        _window->push(page, 0);
        _app->clock.advance(1);
        nextConfigRefresh();
        QVERIFY(!offer());
        _window->pop(page, 0);
        QTRY_VERIFY(offer());
        QCOMPARE(dialogsOpen(), 1);
        QCOMPARE(QApplication::focusWidget(), offer()->updateButton());
        click(offer()->laterButton());
        waitUntilNoDialog();

        nextConfigRefresh();
        nextConfigRefresh();
        click(item(int(SectionId::Movies)));
        _app->clock.advance(Shell::offerGraceMs);
        QCOMPARE(dialogsOpen(), 0);

        // The next start: a new process, a new shell; today's expiry notice is
        // behind it.
        _window->popAll();
        _window.reset();
        _app->startUpdater();
        const int pulls = _app->pulls();
        open();
        waitForFirstFrame(pulls);
        QCOMPARE(dialogsOpen(), 0);
        click(item(int(SectionId::Live)));
        QVERIFY(offer());
        QCOMPARE(dialogsOpen(), 1);
    }

    // The check in "Ajustes" forces a configuration refresh, which the shell
    // hears too: both would offer the same build at the same moment. One dialog,
    // one "Más tarde".
    void theOfferNeverStacks()
    {
        _app = std::make_unique<App>(ManualClock::defaultStartMs, /*tls=*/true);
        _app->line.server.setPanelConfig(R"({"windows":{}})");
        runTask(_app->config.refresh(true));
        _app->startUpdater();
        _app->choose(_app->addProfile("Ana"));
        openReady();
        waitForFirstFrame(0);
        click(item(int(SectionId::Settings)));
        QCOMPARE(dialogsOpen(), 0);

        _app->line.server.setPanelConfig(fakeline::Server::demoPanelConfig());
        auto* settings = qobject_cast<SettingsScreen*>(_shell->section(int(SectionId::Settings)));
        click(settings->updateButton());
        QTRY_VERIFY_WITH_TIMEOUT(!settings->checking(), 10'000);
        QVERIFY(offer());
        QCOMPARE(_window->findChildren<UpdateDialog*>().size(), 1);
        QCOMPARE(QApplication::focusWidget(), offer()->updateButton());
        key(Qt::Key_Escape);
        waitUntilNoDialog();
        // Asked for again, it comes again, alone.
        click(settings->updateButton());
        QTRY_VERIFY_WITH_TIMEOUT(!settings->checking(), 10'000);
        QVERIFY(offer());
        QCOMPARE(dialogsOpen(), 1);
    }

    // Through the router: sign out from the shell, sign in again, and the new
    // shell starts afresh at "Inicio".
    void signOutAndAFreshShell()
    {
        const int64_t ana = _app->addProfile("Ana");
        _window = std::make_unique<Navigator>(new Root(_app->services));
        _window->resize(1360, 820);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        auto* root = static_cast<Root*>(_window->base());
        _app->clock.advance(1900);
        const auto gateShows = [&]() -> QWidget* {
            auto* switcher = root->view()->findChild<FadeSwitcher*>();
            return switcher ? switcher->view() : nullptr;
        };
        QVERIFY(QTest::qWaitFor([&] {
            auto* chooser = qobject_cast<ProfilesScreen*>(gateShows());
            return chooser && !chooser->loading();
        }));
        key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<Shell*>(gateShows()); }));
        _shell = qobject_cast<Shell*>(gateShows());
        QVERIFY(QTest::qWaitFor([&] { return _shell->content() == Shell::Content::Sections; }));
        click(item(4));
        _app->profiles.toggleFavMovie(QStringLiteral("Matrix"));
        const std::string account = _app->account();

        // Asked first; "Cancelar" keeps everything.
        click(item(int(SectionId::Settings)));
        QAbstractButton* signOut = qobject_cast<SettingsScreen*>(_shell->section(int(SectionId::Settings)))->signOutButton();
        click(signOut);
        QVERIFY(QTest::qWaitFor([&] { return dialog("signOutDialog"); }));
        click(dialog("signOutDialog")->findChild<QAbstractButton*>(QStringLiteral("cancelButton")));
        QVERIFY(!dialog("signOutDialog"));
        QCOMPARE(_app->session.state(), SessionState::LoggedIn);

        click(signOut);
        QVERIFY(QTest::qWaitFor([&] { return dialog("signOutDialog"); }));
        key(Qt::Key_Return); // "Cerrar sesión" has the keyboard
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<LoginScreen*>(root->view()); }));
        QVERIFY(!_app->profiles.boundAccount());
        QCOMPARE(_app->catalog.status(), CatalogStatus::Idle);
        QVERIFY(_app->line.server.profiles().data(account, ana).find("Matrix") != std::string::npos);
        // The old shell's timer is gone with its sign-in.
        const int pulls = _app->pulls();
        _app->clock.advance(Shell::pullPeriodMs);
        QTest::qWait(100);
        QCOMPARE(_app->pulls(), pulls);
        QVERIFY(QTest::qWaitFor([&] { return _shell.isNull(); }));

        QVERIFY(runTask(_app->session.login(QString::fromLatin1(fakeline::kDemoUser),
                                            QString::fromLatin1(fakeline::kDemoPass), _app->line.base()))
                    .ok());
        QVERIFY(QTest::qWaitFor([&] {
            auto* chooser = qobject_cast<ProfilesScreen*>(gateShows());
            return chooser && !chooser->loading();
        }));
        key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<Shell*>(gateShows()); }));
        _shell = qobject_cast<Shell*>(gateShows());
        QCOMPARE(current(), 0);
        QCOMPARE(_shell->visited(), QSet<int>({0}));
        QVERIFY(item(0)->isCurrent());
        QVERIFY(QTest::qWaitFor([&] { return _shell->content() == Shell::Content::Sections; }));
        QCOMPARE(shownSection(), 0);
        QCOMPARE(_app->profiles.favMovieNames(), QStringList({QStringLiteral("Matrix")}));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
