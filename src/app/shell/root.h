#pragma once
// The start-up router: the splash for at least the minimum time and while the
// session is loading, then the login screen when signed out and the signed-in
// gate otherwise. Follows only the session's state; every change cross-fades.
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
    void _rebuild();

    Services& _services;
    FadeSwitcher* _switcher;
    std::unique_ptr<TimerHandle> _splashTimer;
    bool _splashDone = false;
    Route _route = Route::None;
};
