#include "core/platform/app_version.h"

#include <QSysInfo>

AppVersion AppVersion::current()
{
    // The Windows build reads the same values from its version resource, which
    // CMake fills from the same two variables.
    return {QStringLiteral(MIRAL_VERSION_NAME), MIRAL_BUILD_NUMBER};
}

QString AppVersion::osText()
{
    return QSysInfo::prettyProductName();
}
