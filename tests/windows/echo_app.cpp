// A stand-in for data\app.dll that reports what the host handed it, so the
// host can be checked under Wine without Qt. Arguments are printed as hex of
// their bytes: the comparison must not depend on the console's code page.
// Built with -DNO_ENTRY it is a library that loads but has no entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <objbase.h>

#if defined(NO_ENTRY)

extern "C" __declspec(dllexport) int miral_other(void) { return 0; }

#else

namespace {

const char* apartment()
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier)))
        return "none";
    return type == APTTYPE_MAINSTA || type == APTTYPE_STA ? "sta" : "mta";
}

} // namespace

extern "C" __declspec(dllexport) int miral_app_main(int argc, char** argv)
{
    int code = 0;
    std::printf("argc=%d argv[argc]=%s com=%s\n", argc, argv[argc] ? "set" : "null", apartment());
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--exit=", 7) == 0)
            code = std::atoi(argv[i] + 7);
        std::printf("%d:", i);
        for (const char* c = argv[i]; *c; ++c)
            std::printf("%02x", unsigned(static_cast<unsigned char>(*c)));
        std::printf("\n");
    }
    std::fflush(stdout);
    return code;
}

#endif
