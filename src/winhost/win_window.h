// The Windows work around the top-level window that Qt does not do by itself:
// its first rectangle on the monitor's DPI and the title bar that follows the
// user's light or dark choice. Plain Win32, so it builds and is checked with the
// cross compiler without Qt; the Qt side calls it with its window's handle.
#pragma once

#include <optional>

#include <windows.h>

namespace miral::winhost {

struct WindowRect {
    int x;
    int y;
    int width;
    int height;
};

// The first placement, (10, 10) and 1360 x 820 logical units, in pixels of a
// monitor with the given DPI (96 is 100 %).
WindowRect scaledWindowRect(UINT dpi);

// Puts a not yet shown window at the first placement for the given DPI,
// without activating it: the application shows and focuses it when its first
// frame is ready.
void placeAtStart(HWND window, UINT dpi);

// The value for the window's immersive dark-mode attribute that the user's
// "apps use light theme" setting asks for: TRUE for dark, FALSE for light, and
// nothing when the setting cannot be read, so the system's default stays.
std::optional<BOOL> darkTitleBarValue();

// Applies darkTitleBarValue() to the window; to be called at creation and again
// whenever the colour setting changes. False when nothing was set.
bool applyTitleBarTheme(HWND window);

// Moves the window to the rectangle Windows suggests with a DPI change,
// without taking the focus from whatever has it.
void applyDpiChangedRect(HWND window, const RECT& suggested);

// Lets the system scale the caption and borders per monitor where it can.
void enableNonClientDpiScaling(HWND window);

} // namespace miral::winhost
