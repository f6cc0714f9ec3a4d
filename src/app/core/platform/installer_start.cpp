#include "core/platform/installer_start.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QProcess>

QString startInstaller(const QString& file, const QStringList& args)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return QStringLiteral("No se encuentra el instalador %1.").arg(file);
#ifndef Q_OS_WIN
    // A download is not executable, and whatever runs as us must not be
    // writable (or readable) by anyone else between here and its start.
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QStringLiteral("No se pudo preparar el instalador %1 para ejecutarlo.").arg(file);
#endif
    // startDetached returns once the program has been started (or failed
    // to), never waiting for it to end: it replaces the running app.
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(args);
    process.setWorkingDirectory(info.absolutePath());
    if (!process.startDetached())
        return QStringLiteral("No se pudo iniciar el instalador: %1").arg(process.errorString());
    return {};
}
