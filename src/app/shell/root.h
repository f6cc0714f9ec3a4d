#pragma once
// The start-up router: the splash for at least the minimum time and while the
// session is loading, then the login screen when signed out and the signed-in
// gate otherwise. Follows only the session's state; every change cross-fades.
// A stored sign-in with its lists on disk shortens the splash to its quick
// intro.
#include <QWidget>

#include <memory>

class FadeSwitcher;
class TimerHandle;
struct Services;

class Root final : public QWidget {
    Q_OBJECT
public:
    explicit Root(Services& services, QWidget* parent = nullptr);
    ~Root() override;

    // The view shown now (a SplashScreen, a LoginScreen or the gate).
    [[nodiscard]] QWidget* view() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    enum class Route { None, Splash, Login, LoggedIn };
    void _warmCatalog();
    void _quickenSplash();
    void _endSplash();
    void _introStarted();
    [[nodiscard]] int _quickSplashLeftMs() const;
    void _rebuild();

    Services& _services;
    FadeSwitcher* _switcher;
    std::unique_ptr<TimerHandle> _splashTimer;
    qint64 _introStartMs = -1; // on the clock; the first splash's first picture
    bool _splashDone = false;
    bool _quickSplash = false;
    Route _route = Route::None;
};
