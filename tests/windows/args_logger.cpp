// Stands in for a program the app starts on Windows (the update installer,
// the browser behind a link): appends one line to the file that
// MIRAL_ARGS_LOG names, "ran: PATH | cwd: DIR | args: [A] [B]...", in UTF-8,
// and exits 0, so a check can see what was started, where and how.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* log = _wgetenv(L"MIRAL_ARGS_LOG");
    if (!log || !*log)
        return 2;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::string line = "ran: " + utf8(path) + " | cwd: " + utf8(cwd) + " | args:";
    for (int i = 1; i < argc; ++i)
        line += " [" + utf8(argv[i]) + "]";
    line += "\n";
    FILE* out = _wfopen(log, L"ab");
    if (!out)
        return 3;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
    return 0;
}
