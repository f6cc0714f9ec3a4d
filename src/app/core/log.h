#pragma once
#include <QString>

// Background failures are one debug-log line: "prefix: error".
void logLine(const char* prefix, const QString& error);
