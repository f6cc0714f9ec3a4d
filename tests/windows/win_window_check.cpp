// Asks the Windows window layer the questions the checks compare, one per run,
// so the registry can be changed between runs:
//   rect DPI   prints "x y width height" of the first placement
//   theme      prints the dark-mode value it would ask for, or "ninguno"
//   window DPI makes a window placed for DPI, moves it as a DPI change would,
//              and prints both rectangles and which window is active after
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win_window.h"

using namespace miral::winhost;

namespace {

void printRect(const char* what, HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int windowCase(UINT dpi)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MiralWindowCheck";
    if (!RegisterClassW(&wc))
        return 3;
    const DWORD style = WS_OVERLAPPEDWINDOW;
    // Another window holds the focus, as a dialog or the console would.
    HWND other = CreateWindowExW(0, wc.lpszClassName, L"otra", style | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Miral TV", style, 0, 0, 100, 100, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (!other || !window)
        return 3;
    SetActiveWindow(other);
    placeAtStart(window, dpi);
    printRect("inicio", window);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    const RECT suggested{100, 50, 1300, 850};
    applyDpiChangedRect(window, suggested);
    printRect("cambio", window);
    const HWND active = GetActiveWindow();
    std::printf("activa %s\n", active == other ? "otra" : active == window ? "la movida" : "ninguna");
    DestroyWindow(window);
    DestroyWindow(other);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "rect") == 0) {
        const WindowRect r = scaledWindowRect(UINT(std::atoi(argv[2])));
        std::printf("%d %d %d %d\n", r.x, r.y, r.width, r.height);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "theme") == 0) {
        const std::optional<BOOL> dark = darkTitleBarValue();
        if (dark)
            std::printf("%d\n", int(*dark));
        else
            std::printf("ninguno\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "window") == 0)
        return windowCase(UINT(std::atoi(argv[2])));
    std::fprintf(stderr, "uso: win_window_check rect DPI | theme | window DPI\n");
    return 2;
}
