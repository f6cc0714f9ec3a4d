/*
 * Computes the window's first rectangle and reads the user's light or dark choice, then applies
 * them to a handle the caller passes in. Nothing is remembered between calls, so the theme and DPI
 * functions can run again at every change.
 */
#include "win_window.h"

#include <dwmapi.h>

namespace miral::winhost {

namespace {

// Older SDK headers lack the name; the attribute has had this number since
// Windows 10 20H1.
constexpr DWORD kImmersiveDarkMode = 20;

} // namespace

WindowRect scaledWindowRect(UINT dpi)
{
    // MulDiv rounds to the nearest pixel: at 120 DPI, 10 becomes 13 and 1360 becomes 1700.
    const auto scale = [dpi](int v) { return MulDiv(v, int(dpi), 96); };
    return {scale(10), scale(10), scale(1360), scale(820)};
}

void placeAtStart(HWND window, UINT dpi)
{
    const WindowRect r = scaledWindowRect(dpi);
    SetWindowPos(window, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<BOOL> darkTitleBarValue()
{
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The setting says light while the attribute says dark, so the value is turned round.
    return light == 0 ? TRUE : FALSE;
}

bool applyTitleBarTheme(HWND window)
{
    const std::optional<BOOL> dark = darkTitleBarValue();
    if (!dark)
        return false;
    const BOOL value = *dark;
    // Also false when the system refuses the attribute.
    return SUCCEEDED(DwmSetWindowAttribute(window, kImmersiveDarkMode, &value, sizeof value));
}

void applyDpiChangedRect(HWND window, const RECT& suggested)
{
    // RECT holds edges, SetWindowPos wants a size.
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void enableNonClientDpiScaling(HWND window)
{
    // Only Windows 10 1607 and later have it: looked up, not linked.
    using Fn = BOOL(WINAPI*)(HWND);
    // GetModuleHandleW adds no reference, so there is nothing to free.
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll"))
        if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
            fn(window);
}

} // namespace miral::winhost
