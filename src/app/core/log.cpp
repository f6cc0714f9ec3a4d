/*
 * Writes through qDebug with noquote(), so the joined text appears without quotes.
 */
#include "core/log.h"

#include <QDebug>

void logLine(const char* prefix, const QString& error)
{
    qDebug().noquote() << QString::fromUtf8(prefix) + QStringLiteral(": ") + error;
}
