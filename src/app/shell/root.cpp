#include "shell/root.h"

#include "core/catalog.h"
#include "core/clock.h"
#include "core/profiles.h"
#include "core/session.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "pages/login/login_screen.h"
#include "pages/profiles/profiles_screen.h"
#include "shell/shell.h"
#include "shell/splash_screen.h"
#include "ui/fade_switcher.h"
#include "ui/theme.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace {

// The signed-in gate: keeps the splash up while the signed-in services bind
// to the line, then hands over to what the signed-in user sees. After a quick
// splash it also waits for the catalogue to leave its loading, for no longer
// than the full splash would have lasted (a slower one then shows its own
// progress in the shell), and fades in faster.
class LoggedInGate final : public QWidget {
public:
    LoggedInGate(Services& services, bool afterQuickSplash, QWidget* parent)
        : QWidget(parent), _services(services), _quick(afterQuickSplash)
    {
        setObjectName(QStringLiteral("loggedInGate"));
        _switcher = new FadeSwitcher(this);
        connect(&services.profiles, &ProfileStore::profileChanged, this, [this] { _rebuild(); });
        if (_quick) {
            _waitsForCatalog = true;
            connect(&services.catalog, &Catalog::statusChanged, this, [this] { _rebuild(); });
            _catalogCap = services.clock.start(Brand::splashMinimumMs - SplashScreen::quickIntroMs, false, [this] {
                _waitsForCatalog = false;
                _rebuild();
            });
        }
        _rebuild();
    }

protected:
    void resizeEvent(QResizeEvent*) override { _switcher->setGeometry(rect()); }

    void showEvent(QShowEvent*) override
    {
        if (_scheduled)
            return;
        _scheduled = true;
        // After the first frame: the splash must be on screen before any work.
        QTimer::singleShot(0, this, [this] { _start(); });
    }

private:
    enum class Show { None, Splash, Chooser, Shell };

    QCoro::Task<void> _start()
    {
        QPointer self(this);
        co_await _attachProfiles();
        if (!self)
            co_return;
        _ready = true;
        // Neither is awaited; both report their own failures.
        _services.catalog.ensureLoaded();
        _services.session.refreshInfo();
        _rebuild();
    }

    // Binds the profile store to the signed-in line; the chooser and the shell read it.
    QCoro::Task<void> _attachProfiles() { co_await _services.profiles.attach(); }

    [[nodiscard]] bool _splashHolds()
    {
        if (!_ready)
            return true;
        if (_waitsForCatalog && _services.catalog.status() == CatalogStatus::Loading)
            return true;
        _waitsForCatalog = false; // once let through, a later refresh never holds it again
        _catalogCap.reset();
        return false;
    }

    // The chooser until a profile is chosen (or the choice skipped), then
    // the shell.
    void _rebuild()
    {
        if (_services.session.state() != SessionState::LoggedIn)
            return; // on its way out
        const Show next = _splashHolds() ? Show::Splash : _services.profiles.chosen() ? Show::Shell : Show::Chooser;
        if (next == _shown)
            return;
        const bool first = _shown == Show::None;
        const bool fromSplash = _shown == Show::Splash;
        _shown = next;
        QWidget* view = nullptr;
        switch (next) {
        case Show::Chooser: view = new ProfilesScreen(_services, /*pushed=*/false); break;
        case Show::Shell: view = new Shell(_services); break;
        case Show::Splash:
        case Show::None: view = new SplashScreen(/*intro=*/false); break;
        }
        if (first) {
            _switcher->setView(view, 0);
            return;
        }
        // Staged: laid out beneath the splash and painted off screen over a
        // few turns, so neither making it, nor showing it, nor its first
        // frame under the fade holds the splash's bar for long.
        _switcher->stage(view, _quick && fromSplash ? quickFadeMs : Brand::gateFadeMs);
    }

    // What the quick splash fades into: the user has nothing to wait for.
    static constexpr int quickFadeMs = 250;

    Services& _services;
    const bool _quick;
    bool _waitsForCatalog = false;
    std::unique_ptr<TimerHandle> _catalogCap;
    FadeSwitcher* _switcher;
    bool _scheduled = false;
    bool _ready = false;
    Show _shown = Show::None;
};

} // namespace

Root::Root(Services& services, QWidget* parent)
    : QWidget(parent), _services(services), _switcher(new FadeSwitcher(this))
{
    connect(&services.session, &Session::stateChanged, this, [this] {
        _warmCatalog();
        _quickenSplash();
        _rebuild();
    });
    _warmCatalog();
    _splashTimer = services.clock.start(Brand::splashMinimumMs, false, [this] { _endSplash(); });
    _quickenSplash();
    _rebuild();
}

Root::~Root() = default;

QWidget* Root::view() const
{
    return _switcher->view();
}

void Root::resizeEvent(QResizeEvent*)
{
    _switcher->setGeometry(rect());
}

void Root::_introStarted()
{
    if (_introStartMs >= 0)
        return;
    _introStartMs = _services.clock.nowMs();
    if (_quickSplash && !_splashDone)
        _splashTimer = _services.clock.start(_quickSplashLeftMs(), false, [this] { _endSplash(); });
}

void Root::_endSplash()
{
    _splashTimer.reset();
    _splashDone = true;
    _rebuild();
}

int Root::_quickSplashLeftMs() const
{
    const qint64 played = _introStartMs < 0 ? 0 : _services.clock.nowMs() - _introStartMs;
    const qint64 full = SplashScreen::quickIntroMs;
    return int(qBound<qint64>(0, full - played, full));
}

void Root::_quickenSplash()
{
    // A stored sign-in whose lists are on disk from an earlier run has its
    // content moments away: the splash ends once its quick intro has been
    // seen (the gate then waits for what is still missing). The first run
    // of a line keeps the full splash while its lists download.
    if (_splashDone || _quickSplash || _services.session.state() != SessionState::LoggedIn ||
        !_services.catalog.hasCache())
        return;
    _quickSplash = true;
    if (auto* splash = qobject_cast<SplashScreen*>(view()))
        splash->quickenIntro();
    if (_introStartMs >= 0)
        _splashTimer = _services.clock.start(_quickSplashLeftMs(), false, [this] { _endSplash(); });
}

void Root::_warmCatalog()
{
    // A stored sign-in's cached catalogue is read while the splash is still
    // up, so the shell opens on content; the gate's own start then finds it
    // loading or ready and does nothing more. The remembered profile's rules
    // go with it, so the worker applies them: set by the shell, they filtered
    // the whole catalogue again on the UI thread as it opened.
    if (_services.session.state() == SessionState::LoggedIn) {
        _services.catalog.setKidRules(Shell::kidRulesFor(_services, _services.profiles.rememberedKid()),
                                      /*notify=*/false);
        _services.catalog.ensureLoaded();
    }
}

void Root::_rebuild()
{
    const SessionState state = _services.session.state();
    Route next = Route::LoggedIn;
    if (!_splashDone || state == SessionState::Loading)
        next = Route::Splash;
    else if (state == SessionState::LoggedOut)
        next = Route::Login;
    if (next == _route)
        return;

    const bool first = _route == Route::None;
    // The gate opens on a splash of its own, the same picture: fading one
    // splash into the other would only cost a frame's worth of work.
    const bool sameLook = _route == Route::Splash && next == Route::LoggedIn;
    _route = next;
    // Pages pushed while signed in belong to that sign-in.
    if (Navigator* pages = Navigator::of(this); pages && next != Route::LoggedIn)
        pages->popAll();
    QWidget* view = nullptr;
    switch (next) {
    case Route::Splash: {
        auto* splash = new SplashScreen(/*intro=*/first);
        if (first)
            connect(splash, &SplashScreen::introStarted, this, &Root::_introStarted);
        view = splash;
        break;
    }
    case Route::Login: view = new LoginScreen(_services); break;
    case Route::LoggedIn:
    case Route::None: view = new LoggedInGate(_services, sameLook && _quickSplash, nullptr); break;
    }
    _switcher->setView(view, first || sameLook ? 0 : Brand::routeFadeMs);
}
