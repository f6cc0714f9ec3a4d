/*
 * Builds the report the user sends and the dialog text that goes with it from the fields of one
 * struct, without changing them. Both texts treat a speed below 0 as not measured, so 0 still
 * counts as a measurement.
 */
#include "core/report_message.h"

#include "core/fallas.h"

#include <QStringList>

QString ReportMessage::contentSuffix(const QString& contenidoTipo)
{
    if (contenidoTipo == u"vivo")
        return QStringLiteral(" (TV en vivo)");
    if (contenidoTipo == u"pelicula")
        return QStringLiteral(" (película)");
    if (contenidoTipo == u"serie")
        return QStringLiteral(" (serie)");
    // An unknown type adds nothing, so the title stands alone.
    return {};
}

QString ReportMessage::text() const
{
    QStringList lines{QStringLiteral("Hola, tengo un problema con Miral TV")};
    if (!usuario.isEmpty())
        lines << QStringLiteral("Usuario: ") + usuario;
    lines << QStringLiteral("Problema: ") + reasonLabel;
    if (!contenido.isEmpty())
        lines << QStringLiteral("Viendo: ") + contenido + contentSuffix(contenidoTipo);
    lines << QStringLiteral("Mi internet: ") + (speed >= 0 ? Fallas::mbps(speed) : QStringLiteral("no se pudo medir"));
    lines << QStringLiteral("Equipo: PC Windows, app ") + version;
    return lines.join(u'\n');
}

QString ReportMessage::resultText(const QString& prettyPhone) const
{
    const SpeedVerdict verdict = Fallas::veredicto(speed);
    // Without a measurement the verdict's title stands alone, with no figure or dash before it.
    const QString speedPart = speed >= 0 ? Fallas::mbps(speed) + QStringLiteral(" — ") + verdict.title : verdict.title;
    // One arg() call fills the three places together, so a "%2" inside a value is not replaced
    // again.
    return QStringLiteral("Toca «Enviar por WhatsApp»: se abre el chat de Miral TV (%1) con tu reporte ya escrito. "
                          "Solo dale Enviar.\n\nTu internet: %2\n%3")
        .arg(prettyPhone, speedPart, verdict.text);
}
