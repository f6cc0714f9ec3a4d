/*
 * Keeps a window's title bar in step with the system's colour setting on Windows, and compiles to
 * an empty function elsewhere. The first call with a window applies the theme and installs a
 * native event filter, which applies it again when the matching settings message arrives.
 */
#include "shell/window_frame.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include "win_window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

#include <cwchar>

namespace {

// The colour setting's change reaches every top-level window as a settings
// message naming "ImmersiveColorSet".
class ColourSettingFilter final : public QAbstractNativeEventFilter {
public:
    explicit ColourSettingFilter(QWidget* window) : _window(window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // _window turns null when the window is destroyed, so the filter can outlive it.
        if (type != "windows_generic_MSG" || !_window)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_SETTINGCHANGE || !msg->lParam)
            return false;
        if (std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"ImmersiveColorSet") == 0)
            miral::winhost::applyTitleBarTheme(reinterpret_cast<HWND>(_window->winId()));
        return false; // Qt's own handling goes on
    }

private:
    QPointer<QWidget> _window;
};

} // namespace

void followSystemTitleBar(QWidget* window)
{
    if (!window)
        return;
    miral::winhost::applyTitleBarTheme(reinterpret_cast<HWND>(window->winId()));
    // Made once, for the window of the first call; later calls only apply the theme to their own
    // window.
    static ColourSettingFilter* filter = nullptr;
    if (!filter) {
        filter = new ColourSettingFilter(window);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

#else

void followSystemTitleBar(QWidget*) {}

#endif
