// Asks the Windows window layer the questions the checks compare, one per run,
// so the registry can be changed between runs:
//   rect DPI   prints "x y width height" of the first placement
//   theme      prints the dark-mode value it would ask for, or "ninguno"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win_window.h"

int main(int argc, char** argv)
{
    using namespace miral::winhost;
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
    std::fprintf(stderr, "uso: win_window_check rect DPI | theme\n");
    return 2;
}
