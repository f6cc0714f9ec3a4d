#include "core/platform/app_version.h"

#include <QSysInfo>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#endif

namespace {

AppVersion builtIn()
{
    // CMake fills these and the Windows version resource from the same two
    // variables, so both say the same.
    return {QStringLiteral(MIRAL_VERSION_NAME), MIRAL_BUILD_NUMBER};
}

#ifdef Q_OS_WIN
// The executable's fixed file version, a.b.c.d: name "a.b.c", build d. None
// when the resource cannot be read (the built-in values stand then).
std::optional<AppVersion> fromVersionResource()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return std::nullopt;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
        infoSize < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    const QString name = QStringLiteral("%1.%2.%3")
                             .arg(HIWORD(info->dwFileVersionMS))
                             .arg(LOWORD(info->dwFileVersionMS))
                             .arg(HIWORD(info->dwFileVersionLS));
    return AppVersion{name, int(LOWORD(info->dwFileVersionLS))};
}
#endif

} // namespace

AppVersion AppVersion::current()
{
#ifdef Q_OS_WIN
    static const AppVersion version = fromVersionResource().value_or(builtIn());
    return version;
#else
    return builtIn();
#endif
}

QString AppVersion::osText()
{
    return QSysInfo::prettyProductName();
}
