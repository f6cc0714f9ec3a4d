/*
 * Sends failure and problem reports to the panel as JSON and measures the line's download speed.
 * falla() and reporte() both start from common(), add their own members and leave through _post(),
 * where an unanswered or refused request ends as a log line. Only falla() consults _ultimos, the
 * table that holds repeats back. medirVelocidad() runs two download() coroutines over one shared
 * Measure and turns their bytes into Mbps, which mbps() and veredicto() put into words for the
 * user.
 */
#include "core/fallas.h"

#include "core/clock.h"
#include "core/http.h"
#include "core/json.h"
#include "core/log.h"
#include "core/motor.h"
#include "core/panel.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cmath>
#include <memory>

namespace {

// The members every report starts with, in the panel's order.
Json common(const char* tipo, const QString& version, const QString& system, const QString& usuario,
            const QString& perfil)
{
    Json doc = Json::object();
    doc["tipo"] = tipo;
    doc["app"] = "windows";
    doc["version"] = version.toStdString();
    doc["equipo"] = "PC Windows";
    doc["sistema"] = system.toStdString();
    doc["red"] = "pc";
    doc["tv"] = false;
    doc["usuario"] = usuario.toStdString();
    doc["perfil"] = perfil.toStdString();
    return doc;
}

QByteArray textOf(const Json& doc)
{
    // By default dump() throws on invalid UTF-8; with `replace` a damaged string is sent with
    // substitute characters instead of losing the report.
    return QByteArray::fromStdString(doc.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// At most the first `limit` UTF-16 code units, without half a character at the end.
QString cut(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    QString head = text.left(limit);
    // If an emoji takes units 300 and 301, a limit of 300 would keep only its first half, so the
    // result is 299 units long.
    if (head.back().isHighSurrogate())
        head.chop(1);
    return head;
}

QCoro::Task<void> post(Http& http, QString panelBase, QByteArray document)
{
    HttpRequest request = panelRequest(panelBase, PanelService::Failures);
    const HttpResponse response = co_await http.postJson(std::move(request), std::move(document));
    if (!response.answered)
        logLine("fallas", response.error.isEmpty() ? QStringLiteral("sin respuesta del panel") : response.error);
    else if (response.status >= 400)
        logLine("fallas", QStringLiteral("el panel respondió %1").arg(response.status));
}

// What the two downloads of one measurement share.
struct Measure {
    // Lives in medirVelocidad()'s frame, and both downloads hold a plain pointer to it, so that
    // frame must not end before they do.
    QElapsedTimer clock;
    qint64 windowMs = 0;
    qint64 bytes = 0;

    [[nodiscard]] bool over() const { return clock.elapsed() >= windowMs; }
};

// Counts every body byte it reads; asks again when a body ends before the
// window does, and stops at the first piece past it. Each download has a
// client of its own, closed at its end: a shared one kept the abandoned
// connections open, still taking the line's speed from the next measurement.
QCoro::Task<void> download(QString panelBase, Measure* measure)
{
    auto own = std::make_unique<Http>();
    Http* http = own.get();
    while (!measure->over()) {
        // A different query each time makes it unlikely that a cached body is served in place of a
        // real download.
        const QString query = QStringLiteral("r=%1").arg(QRandomGenerator::global()->bounded(quint32(1) << 30));
        bool past = false;
        const auto onChunk = [measure, &past](const QByteArray& chunk) {
            // The piece is counted before the clock is read, so the one that crosses the end of
            // the window is included, as is the time it took.
            measure->bytes += chunk.size();
            past = measure->over();
            return !past;
        };
        const HttpResponse response =
            co_await http->stream(panelRequest(panelBase, PanelService::Speed, query), onChunk);
        // Tested before `answered`, so that a stream this side cut short is not logged as a
        // failure.
        if (past)
            break;
        if (!response.answered) {
            logLine("velocidad", response.timedOut          ? QStringLiteral("el panel no respondió en 5 s")
                                 : response.error.isEmpty() ? QStringLiteral("sin respuesta del panel")
                                                            : response.error);
            break;
        }
    }
    http->clearConnectionCache();
    // This resumed inside the last reply's own signal: the client (and that
    // reply with it) may only go once the signal is over.
    own.release()->deleteLater();
}

} // namespace

Fallas::Fallas(Http& http, QString panelBase, Clock& clock, QString version, QString system)
    : _http(http), _panelBase(std::move(panelBase)), _clock(clock), _version(std::move(version)),
      _system(std::move(system))
{}

void Fallas::falla(const QString& contenido, const QString& contenidoTipo, const QString& detalle, const QString& error,
                   const QString& perfil, const QString& usuario)
{
    // The detail is not part of the key: the same error on the same content counts as a repeat
    // even when its detail differs.
    const QString key = contenidoTipo + u'|' + contenido + u'|' + error;
    const qint64 now = _clock.nowMs();
    const auto found = _ultimos.find(key);
    // The window runs from the last report sent, not from the last repeat. After a report at 0 s,
    // repeats at 30 s and 100 s are only counted; one at 130 s is sent with "repeticiones" 2 and
    // starts a new window.
    if (found != _ultimos.end() && now - found->first < holdBackMs) {
        ++found->second;
        return;
    }
    // Read before the insert below, which resets the count to 0.
    const int heldBack = found != _ultimos.end() ? found->second : 0;
    // Entered before the report leaves: repeats meanwhile are held back.
    _ultimos.insert(key, {now, 0});

    Json doc = common("falla", _version, _system, usuario, perfil);
    doc["contenido_tipo"] = contenidoTipo.toStdString();
    doc["contenido"] = contenido.toStdString();
    doc["error"] = error.toStdString();
    // URLs are replaced before the cut: cutting first could leave part of an address at the end,
    // and the limit applies to the text as sent.
    doc["detalle"] = cut(motor::sinUrls(detalle), detailLimit).toStdString();
    doc["repeticiones"] = heldBack;
    _send(textOf(doc));
}

QCoro::Task<void> Fallas::reporte(QString contenido, QString contenidoTipo, QString motivo, QString perfil,
                                  QString usuario, double speed)
{
    Json doc = common("reporte", _version, _system, usuario, perfil);
    doc["motivo"] = motivo.toStdString();
    doc["contenido_tipo"] = contenidoTipo.toStdString();
    doc["contenido"] = contenido.toStdString();
    // Rounded to one decimal: 7.84 becomes 78.4, then 78, then 7.8.
    if (speed >= 0)
        doc["velocidad_mbps"] = std::round(speed * 10) / 10;
    co_await _post(textOf(doc));
}

void Fallas::_send(QByteArray document)
{
    // The task is dropped and runs on by itself; the document was moved into it, so nothing of the
    // caller's is needed afterwards.
    _post(std::move(document));
}

QCoro::Task<void> Fallas::_post(QByteArray document)
{
    return post(_http, _panelBase, std::move(document));
}

QCoro::Task<double> Fallas::medirVelocidad()
{
    return medirVelocidad(_window);
}

QCoro::Task<double> Fallas::medirVelocidad(std::chrono::milliseconds window)
{
    Measure measure;
    measure.windowMs = window.count();
    measure.clock.start();
    // Both run at once: two connections fill the line better than one.
    QCoro::Task<void> first = download(_panelBase, &measure);
    QCoro::Task<void> second = download(_panelBase, &measure);
    // Both tasks started when they were created, so awaiting them in turn adds no time. Neither
    // wait can be left out, as each download writes to `measure`.
    co_await first;
    co_await second;
    // The floor of half a second keeps a very short run from giving an inflated figure or dividing
    // by zero.
    const double seconds = std::max(0.5, double(measure.clock.elapsed()) / 1000.0);
    // Under 100,000 bytes there is too little to judge by, and -1 is the value that reporte() and
    // veredicto() take as a failed measurement.
    if (measure.bytes <= 99'999)
        co_return -1.0;
    // Bytes to megabits per second: 6,000,000 bytes in 6 s give 8.
    co_return double(measure.bytes) * 8.0 / seconds / 1'000'000.0;
}

QString Fallas::mbps(double speed)
{
    if (speed >= 10)
        return QString::number(std::round(speed), 'f', 0) + QStringLiteral(" Mbps");
    // QString::number writes a dot whatever the locale, hence the replacement by the Spanish
    // comma.
    return QString::number(speed, 'f', 1).replace(u'.', u',') + QStringLiteral(" Mbps");
}

SpeedVerdict Fallas::veredicto(double speed)
{
    // The negative case comes first, or a failed measurement would read as a slow line. The limits
    // below apply to the unrounded speed: 24.6 is shown as "25 Mbps" but still rates "Muy bien".
    if (speed < 0)
        return {QStringLiteral("No se pudo medir"),
                QStringLiteral("Revisa que la computadora tenga internet y vuelve a intentarlo.")};
    if (speed >= 25)
        return {QStringLiteral("Excelente"), QStringLiteral("Alcanza para HD y para la multipantalla de 4 canales.")};
    if (speed >= 12)
        return {QStringLiteral("Muy bien"), QStringLiteral("Alcanza para HD sin problema.")};
    if (speed >= 6)
        return {QStringLiteral("Justo"),
                QStringLiteral("El HD puede cortarse a ratos. Si te pasa, conecta la computadora por cable o al "
                               "Wi-Fi de 5 GHz, o acércate al router.")};
    return {QStringLiteral("Bajo"), QStringLiteral("No alcanza para HD: se va a cortar. Conéctate por cable, usa el "
                                                   "Wi-Fi de 5 GHz o revisa tu plan de internet.")};
}

namespace {

QList<ReportReason> makeReasons()
{
    QList<ReportReason> out;
    out << ReportReason{QStringLiteral("no_carga"), QStringLiteral("No carga / pantalla negra")};
    out << ReportReason{QStringLiteral("se_corta"), QStringLiteral("Se corta o se congela")};
    out << ReportReason{QStringLiteral("sin_sonido"), QStringLiteral("Sin sonido o el sonido va desfasado")};
    out << ReportReason{QStringLiteral("otro"), QStringLiteral("Otro problema")};
    return out;
}

} // namespace

const QList<ReportReason>& Fallas::reasons()
{
    // Built on the first call and kept until the process ends, so the pointers that reason() hands
    // out stay valid and are not the caller's to delete.
    static const QList<ReportReason> all = makeReasons();
    return all;
}

const ReportReason* Fallas::reason(const QString& key)
{
    for (const ReportReason& r : reasons())
        if (r.key == key)
            return &r;
    return nullptr;
}
