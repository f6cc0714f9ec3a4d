#pragma once
// The words of a user's problem report: the WhatsApp message written for the
// seller and what the result dialog says about the line's speed.
#include <QString>

struct ReportMessage {
    QString usuario;       // the line's user name; "" leaves its line out
    QString reasonLabel;   // as the user chose it
    QString contenido;     // what was on screen; "" leaves its line out
    QString contenidoTipo; // "vivo", "pelicula", "serie" or ""
    double speed = -1;     // Mbps; below 0 when it could not be measured
    QString version;       // the app's version name, "" when unknown

    // " (TV en vivo)", " (película)", " (serie)" or "".
    [[nodiscard]] static QString contentSuffix(const QString& contenidoTipo);
    // The lines of the chat message, joined by line breaks.
    [[nodiscard]] QString text() const;
    // The result dialog's text, with the support number as people read it.
    [[nodiscard]] QString resultText(const QString& prettyPhone) const;
};
