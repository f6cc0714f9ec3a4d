#pragma once
// What goes wrong on the customer's screen, told to the brand's panel
// (fallas.php), and the line's download speed measured against it.
//
// Automatic reports (`falla`) come from the players' fault watch; the same
// failure of the same content within two minutes of its last report is held
// back and counted, and the next report carries the count. User reports
// (`reporte`) are never held back. Sending never fails its caller: errors are
// one log line ("fallas: ..."). Every URL in a detail is replaced by "[url]"
// before it leaves, so stream addresses and their credentials never do.
//
// One Fallas lives for the whole process (its table of recent failures with it).
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <qcoro/qcorofwd.h>
#include <utility>

class Clock;
class Http;

struct ReportReason {
    QString key;   // "no_carga", "se_corta", "sin_sonido", "otro"
    QString label; // what the user reads
};

struct SpeedVerdict {
    QString title;
    QString text;
};

class Fallas final {
public:
    static constexpr int holdBackMs = 120'000;
    static constexpr int detailLimit = 300;
    static constexpr std::chrono::milliseconds measureWindow{6'000};

    // `version`: the application's version name, "" when the platform does
    // not give it; `system`: the operating system's version text.
    Fallas(Http& http, QString panelBase, Clock& clock, QString version, QString system);

    [[nodiscard]] const QString& version() const { return _version; }

    // An automatic report; nobody waits for it.
    void falla(const QString& contenido, const QString& contenidoTipo, const QString& detalle, const QString& error,
               const QString& perfil, const QString& usuario);
    // A user report; `speed` below 0 (a failed measurement) leaves the speed out.
    QCoro::Task<void> reporte(QString contenido, QString contenidoTipo, QString motivo, QString perfil, QString usuario,
                              double speed);
    // Mbps, or -1 when nothing could be measured. Two downloads side by side
    // for `window`, stopping at the first piece that arrives after it.
    QCoro::Task<double> medirVelocidad(std::chrono::milliseconds window);
    // For the window set below (six seconds unless changed).
    QCoro::Task<double> medirVelocidad();
    // Flows that measure as one of their steps (the problem report, the
    // settings' speed card) take this; tests shorten it.
    void setMeasureWindow(std::chrono::milliseconds window) { _window = window; }

    // "24 Mbps", "7,8 Mbps".
    [[nodiscard]] static QString mbps(double speed);
    [[nodiscard]] static SpeedVerdict veredicto(double speed);
    [[nodiscard]] static const QList<ReportReason>& reasons();
    // The reason of a key, or none.
    [[nodiscard]] static const ReportReason* reason(const QString& key);

private:
    void _send(QByteArray document);
    QCoro::Task<void> _post(QByteArray document);

    Http& _http;
    QString _panelBase;
    Clock& _clock;
    QString _version;
    QString _system;
    std::chrono::milliseconds _window = measureWindow;
    // "{tipo}|{contenido}|{error}" -> (time of its last report, reports held back since)
    QHash<QString, std::pair<qint64, int>> _ultimos;
};
