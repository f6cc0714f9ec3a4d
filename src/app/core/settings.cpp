/*
 * Starts from the values compiled in through macros and lets two environment variables replace the
 * panel base and the password entry's name; an unset or blank variable changes nothing.
 */
#include "core/settings.h"

#include <QtGlobal>

Settings Settings::builtIn()
{
    return {QStringLiteral(MIRAL_PANEL_BASE), QStringLiteral(MIRAL_WHATSAPP_BASE), QStringLiteral(MIRAL_TRAILER_BASE),
            QStringLiteral(MIRAL_SUPPORT_PHONE), QStringLiteral(MIRAL_KIDS_PIN)};
}

Settings Settings::fromEnvironment()
{
    Settings s = builtIn();
    const QString panel = qEnvironmentVariable("MIRALTV_PANEL").trimmed();
    if (!panel.isEmpty())
        s.panelBase = cleanBase(panel);
    const QString service = qEnvironmentVariable("MIRALTV_SECRET_SERVICE").trimmed();
    if (!service.isEmpty())
        s.secretService = service;
    return s;
}

QString Settings::cleanBase(QString base)
{
    base = base.trimmed();
    // Removes every slash at the end, not just one: "base//" gives "base".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}
