// MIRALTV: the host program. It owns the process: finds the application library
// in data/ beside the executable, hands it the command line unchanged, and
// returns its exit code. Everything drawn in the window belongs to the library.
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

using Entry = int (*)(int, char**);

int fail(const std::string& why)
{
    std::fprintf(stderr, "MIRALTV: %s\n", why.c_str());
    return 1;
}

#if defined(_WIN32)

std::string toUtf8(const wchar_t* w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Streams the parent already handed us (a pipe or a file) stay where they are:
// only the ones with nowhere to go are pointed at the console.
bool hasStream(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

void prepareConsole()
{
    // A GUI program gets no console of its own. Started from one, it writes
    // there; double-clicked, it stays silent unless a debugger wants the output.
    const bool outRedirected = hasStream(STD_OUTPUT_HANDLE);
    const bool errRedirected = hasStream(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(IsDebuggerPresent() && AllocConsole()))
        return;
    FILE* f = nullptr;
    if (!outRedirected)
        freopen_s(&f, "CONOUT$", "w", stdout);
    if (!errRedirected && freopen_s(&f, "CONOUT$", "w", stderr) != 0 && _fileno(stdout) >= 0)
        _dup2(_fileno(stdout), _fileno(stderr)); // still better than losing the errors
    // The C++ streams must follow the C streams they were just swapped under.
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

// The library's window and dialogs expect a single-threaded apartment on the
// thread that runs them; it is torn down once the library has returned.
class ComApartment {
public:
    ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (ok_)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool ok_;
};

int run()
{
    prepareConsole();
    wchar_t path[MAX_PATH];
    const DWORD len = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (len == 0 || len == MAX_PATH)
        return fail("no se pudo ubicar el programa");
    std::wstring dir(path, len);
    dir = dir.substr(0, dir.find_last_of(L"\\/"));
    const std::wstring lib = dir + L"\\data\\app.dll";
    SetDllDirectoryW((dir + L"\\data").c_str());
    HMODULE module = LoadLibraryW(lib.c_str());
    if (!module)
        return fail("no se pudo cargar data\\app.dll (error " + std::to_string(GetLastError()) + ")");
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "miral_app_main")));
    if (!entry)
        return fail("data\\app.dll no tiene el punto de entrada miral_app_main");

    // argv[0] is the module path rather than the command line's first word,
    // which may be relative or quoted oddly by whoever started us.
    std::vector<std::string> args{toUtf8(path)};
    int wargc = 0;
    if (LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc)) {
        for (int i = 1; i < wargc; ++i)
            args.push_back(toUtf8(wargv[i]));
        LocalFree(wargv);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const ComApartment com;
    const int code = entry(int(args.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    return code;
}

#else

int run(int argc, char** argv)
{
    char path[PATH_MAX];
    const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
    if (len <= 0)
        return fail("no se pudo ubicar el programa");
    std::string dir(path, size_t(len));
    dir = dir.substr(0, dir.find_last_of('/'));
    const std::string lib = dir + "/data/app.so";
    void* module = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return fail(std::string("no se pudo cargar data/app.so: ") + dlerror());
    auto entry = reinterpret_cast<Entry>(dlsym(module, "miral_app_main"));
    if (!entry)
        return fail("data/app.so no tiene el punto de entrada miral_app_main");
    return entry(argc, argv);
}

#endif

} // namespace

#if defined(_WIN32)
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return run(); }
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
