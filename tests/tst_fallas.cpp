// Reports to the panel and the speed measurement, against the fake line's
// fallas.php and velocidad.bin: what a report holds and in which order,
// which repeats are held back and counted, and what the measurement gives.
#include "test_support.h"

#include "core/fallas.h"

#include <QTest>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <set>

using namespace std::chrono_literals;

namespace {

// Each test builds its own Panel, which wires a fake line server, a clock that moves only by hand
// and the Fallas under test together. A test calls Fallas, waits in real time for the posted
// bodies to reach the server, then compares them as JSON. Hold-back time passes only through the
// clock, so minutes of it cost nothing, while the network and the speed measurement run for real.
// As every row and test starts from a fresh server and a fresh Fallas, no count of repeats carries
// over.
struct Panel {
    Panel() : fallas(line.http, line.panel(), clock, QStringLiteral("1.0.10"), QStringLiteral("Debian 12")) {}

    // The reports that reached the panel, read as JSON (a body that is not
    // JSON fails the test).
    [[nodiscard]] std::vector<nlohmann::ordered_json> reports() const
    {
        // The ordered kind of JSON keeps members as they were sent; the plain kind would sort them
        // by name and hide a wrong order.
        std::vector<nlohmann::ordered_json> out;
        for (const std::string& body : line.server.failureReports()) {
            // With exceptions off, a bad body gives a discarded value instead of throwing. The
            // empty list returned for it then fails the caller's check of the size.
            auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
            if (doc.is_discarded())
                return {};
            out.push_back(std::move(doc));
        }
        return out;
    }
    // Sending goes on in the event loop, which this keeps running for up to 10 s. It is satisfied
    // by n or more, so a test that wants exactly n must compare the size afterwards.
    bool waitForReports(size_t n) const
    {
        return QTest::qWaitFor([&] { return line.server.failureReports().size() >= n; }, 10'000);
    }

    // Members are built in this order and destroyed in reverse: fallas is constructed from line
    // and clock, so it has to stay below both.
    LineFixture line;
    ManualClock clock;
    Fallas fallas;
};

QString text(const nlohmann::ordered_json& doc, const char* key)
{
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QStringLiteral("<none>");
}

std::vector<std::string> keysOf(const nlohmann::ordered_json& doc)
{
    std::vector<std::string> out;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        out.push_back(it.key());
    return out;
}

} // namespace

class TestFallas : public QObject {
    Q_OBJECT
private slots:
    // The document, member by member, in the panel's order; addresses in the
    // detail never leave the machine, and a long detail is cut.
    void anAutomaticReportSaysWhatFailed()
    {
        Panel p;
        // Once the address is replaced, 23 characters stand before the 500 x's, 523 in all, which
        // is what pushes the detail over the limit. The full stop right after the address goes
        // with it: the text expected below reads "[url] y".
        const QString detail =
            QStringLiteral("Failed to open http://h:8080/live/ana/s3cr3t/1.ts. y ") + QString(500, u'x');
        // The profile comes before the user in the call, yet the report lists usuario before
        // perfil. Both are plain strings, so swapping them would compile; the two checks below
        // would catch it.
        p.fallas.falla(QStringLiteral("Canal Uno"), QStringLiteral("vivo"), detail,
                       QStringLiteral("IO_NETWORK_CONNECTION_FAILED"), QStringLiteral("Ana"), QStringLiteral("demo"));
        QVERIFY(p.waitForReports(1));
        const auto reports = p.reports();
        QCOMPARE(reports.size(), size_t(1));
        const auto& r = reports[0];
        // The whole list is compared, so an added member fails as much as a missing one. The extra
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(keysOf(r), (std::vector<std::string>{"tipo", "app", "version", "equipo", "sistema", "red", "tv",
                                                      "usuario", "perfil", "contenido_tipo", "contenido", "error",
                                                      "detalle", "repeticiones"}));
        QCOMPARE(text(r, "tipo"), QStringLiteral("falla"));
        QCOMPARE(text(r, "app"), QStringLiteral("windows"));
        QCOMPARE(text(r, "version"), QStringLiteral("1.0.10"));
        QCOMPARE(text(r, "equipo"), QStringLiteral("PC Windows"));
        QCOMPARE(text(r, "sistema"), QStringLiteral("Debian 12"));
        QCOMPARE(text(r, "red"), QStringLiteral("pc"));
        // Reading a missing key of a const document is not allowed in this JSON library; the
        // comparison of the keys above has already left the test if "tv" is absent.
        QCOMPARE(r["tv"].get<bool>(), false);
        QCOMPARE(text(r, "usuario"), QStringLiteral("demo"));
        QCOMPARE(text(r, "perfil"), QStringLiteral("Ana"));
        QCOMPARE(text(r, "contenido_tipo"), QStringLiteral("vivo"));
        QCOMPARE(text(r, "contenido"), QStringLiteral("Canal Uno"));
        QCOMPARE(text(r, "error"), QStringLiteral("IO_NETWORK_CONNECTION_FAILED"));
        QCOMPARE(r["repeticiones"].get<int>(), 0);
        const QString sent = QString::fromStdString(r["detalle"].get<std::string>());
        QCOMPARE(sent.size(), Fallas::detailLimit);
        QVERIFY(sent.startsWith(QStringLiteral("Failed to open [url] y xxx")));
        // The raw body is searched, not just the detail, so an address leaking through any other
        // member fails too.
        const std::string body = p.line.server.failureReports().front();
        QVERIFY(body.find("s3cr3t") == std::string::npos && body.find("http://") == std::string::npos);
        // What the panel saw on the wire.
        const auto posts = p.line.server.requests();
        // The search needs both ends of one container, and post points into it, hence the local
        // copy of the requests.
        const auto post =
            std::find_if(posts.begin(), posts.end(), [](const auto& q) { return q.path == "/panel/fallas.php"; });
        QVERIFY(post != posts.end());
        QVERIFY(QString::fromStdString(post->header("Content-Type")).startsWith(QStringLiteral("application/json")));
        QCOMPARE(QString::fromStdString(post->header("User-Agent")), QStringLiteral("MIRALTV-Windows"));
    }

    // Within two minutes of its report, the same failure of the same content
    // is counted, not sent; the next report carries the count. Another code,
    // or another content, has a window of its own; the detail does not count.
    void repeatsAreHeldBackAndCounted()
    {
        Panel p;
        // Type, profile and user stay fixed here, so the calls below differ only in content, code
        // and detail.
        const auto fail = [&](const char* contenido, const char* error, const char* detalle) {
            p.fallas.falla(QString::fromUtf8(contenido), QStringLiteral("vivo"), QString::fromUtf8(detalle),
                           QString::fromUtf8(error), QStringLiteral("Ana"), QStringLiteral("demo"));
        };
        fail("Canal Uno", "CANAL_CAIDO", "la transmisión terminó");
        // At 0 s the first failure is sent. At 30 s its repeat is held back, while another code
        // and another content go out. At 90 s a second repeat is held back, which leaves three
        // reports.
        p.clock.advance(30'000);
        fail("Canal Uno", "CANAL_CAIDO", "cargando más de 10 s");
        fail("Canal Uno", "NO_ARRANCA", "");
        fail("Canal Dos", "CANAL_CAIDO", "");
        p.clock.advance(60'000);
        fail("Canal Uno", "CANAL_CAIDO", "");
        QVERIFY(p.waitForReports(3));
        // The wait above ends as soon as three have arrived; this pause gives a repeat sent by
        // mistake the time to show up as a fourth.
        QTest::qWait(300);
        QCOMPARE(p.line.server.failureReports().size(), size_t(3));

        // The last repeat was only 90 s ago. The window therefore has to run from the report that
        // was sent: one restarted by each repeat would still hold this failure back.
        p.clock.advance(90'000); // three minutes after the first
        fail("Canal Uno", "CANAL_CAIDO", "");
        QVERIFY(p.waitForReports(4));
        const auto reports = p.reports();
        QCOMPARE(reports.size(), size_t(4));
        QCOMPARE(text(reports[3], "contenido"), QStringLiteral("Canal Uno"));
        QCOMPARE(text(reports[3], "error"), QStringLiteral("CANAL_CAIDO"));
        // The two repeats held back at 30 s and 90 s; the failure that carries the count is not in
        // it.
        QCOMPARE(reports[3]["repeticiones"].get<int>(), 2);
    }

    // A speed of 23.64 is sent with one decimal, as 23.6. A speed of -1 stands for no measurement,
    // and then the member is left out instead of being sent as -1.
    void aUserReportCarriesTheSpeedWhenMeasured_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("hasSpeed");
        QTest::addColumn<double>("sent");
        QTest::newRow("measured") << 23.64 << true << 23.6;
        QTest::newRow("failed") << -1.0 << false << 0.0;
    }

    void aUserReportCarriesTheSpeedWhenMeasured()
    {
        QFETCH(double, speed);
        QFETCH(bool, hasSpeed);
        QFETCH(double, sent);
        Panel p;
        for (int i = 0; i < 2; ++i) // never held back
            QVERIFY(runTask(p.fallas.reporte(QStringLiteral("La Película"), QStringLiteral("pelicula"),
                                             QStringLiteral("se_corta"), QStringLiteral("Ana"), QStringLiteral("demo"),
                                             speed))
                        .ok());
        QVERIFY(p.waitForReports(2));
        // The element is copied out, as the list it comes from is gone at the end of the
        // statement.
        const auto r = p.reports().at(1);
        // The nine members from tipo to perfil take places 0 to 8, so the reason comes directly
        // after them, where an automatic report has contenido_tipo.
        QCOMPARE(keysOf(r).at(9), std::string("motivo"));
        QCOMPARE(text(r, "tipo"), QStringLiteral("reporte"));
        QCOMPARE(text(r, "motivo"), QStringLiteral("se_corta"));
        QCOMPARE(text(r, "contenido_tipo"), QStringLiteral("pelicula"));
        QCOMPARE(text(r, "contenido"), QStringLiteral("La Película"));
        QCOMPARE(r.contains("velocidad_mbps"), hasSpeed);
        if (hasSpeed)
            QCOMPARE(r["velocidad_mbps"].get<double>(), sent);
    }

    void sendingNeverFailsItsCaller()
    {
        // The server is stopped before the call, so nothing can take the report, and the task must
        // still end well. Content, type, profile and user are empty as well.
        Panel p;
        p.line.server.stop();
        QVERIFY(runTask(p.fallas.reporte({}, {}, QStringLiteral("otro"), {}, {}, -1)).ok());
    }

    void speedTextsAndVerdicts_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("25") << 25.0 << "25 Mbps"
                            << "Excelente";
        // The verdict follows the measured number, not the rounded text: 24.9 is shown as 25 Mbps
        // but stays below the 25 that "Excelente" needs.
        QTest::newRow("24.9") << 24.9 << "25 Mbps"
                              << "Muy bien";
        QTest::newRow("12") << 12.0 << "12 Mbps"
                            << "Muy bien";
        QTest::newRow("10") << 10.0 << "10 Mbps"
                            << "Justo";
        // The choice of decimals is made before rounding: 9.96 is under 10, so it keeps one
        // decimal and becomes "10,0", whereas 10.0 is shown as "10".
        QTest::newRow("9.96: one decimal below 10") << 9.96 << "10,0 Mbps"
                                                    << "Justo";
        QTest::newRow("7.84") << 7.84 << "7,8 Mbps"
                              << "Justo";
        QTest::newRow("6") << 6.0 << "6,0 Mbps"
                           << "Justo";
        QTest::newRow("5.9") << 5.9 << "5,9 Mbps"
                             << "Bajo";
        QTest::newRow("failed") << -1.0 << QString() << "No se pudo medir";
    }

    void speedTextsAndVerdicts()
    {
        QFETCH(double, speed);
        QFETCH(QString, text);
        QFETCH(QString, verdict);
        // The empty text marks the failed row, for which only the verdict is checked.
        if (!text.isEmpty())
            QCOMPARE(Fallas::mbps(speed), text);
        QCOMPARE(Fallas::veredicto(speed).title, verdict);
        QVERIFY(!Fallas::veredicto(speed).text.isEmpty());
    }

    // Two downloads share the line: the measurement is the line's speed, not
    // twice it. Too few bytes, or no panel at all, give -1.
    void measuresTheLine_data()
    {
        QTest::addColumn<double>("lineMbps");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("20 Mbit/s") << 20.0 << true;
        QTest::newRow("too slow to count") << 0.3 << true;
        QTest::newRow("no panel") << 20.0 << false;
    }

    void measuresTheLine()
    {
        QFETCH(double, lineMbps);
        QFETCH(bool, reachable);
        Panel p;
        p.line.server.setSpeedMbps(lineMbps);
        if (!reachable)
            p.line.server.stop();
        const auto measured = runTask(p.fallas.medirVelocidad(1500ms));
        QVERIFY(measured.ok());
        const double speed = *measured.value;
        if (!reachable || lineMbps < 1) {
            QCOMPARE(speed, -1.0);
            return;
        }
        // For a 20 Mbit/s line this accepts 14 to 26. Counting the shared line twice would give
        // about 40 and fail.
        QVERIFY2(speed > lineMbps * 0.7 && speed < lineMbps * 1.3, qPrintable(QString::number(speed)));
        // A fresh query each time, so that no cache answers.
        std::set<std::string> queries;
        // The set drops equal values, so two entries mean that at least two requests carried
        // different values of r.
        for (const auto& q : p.line.server.requests())
            if (q.path == "/panel/velocidad.bin")
                queries.insert(q.param("r"));
        QVERIFY(queries.size() >= 2);
    }

    void reasons()
    {
        QStringList keys;
        for (const ReportReason& r : Fallas::reasons())
            keys << r.key;
        // The order is compared too, not just which keys exist.
        QCOMPARE(keys, QStringList({"no_carga", "se_corta", "sin_sonido", "otro"}));
        QCOMPARE(Fallas::reason(QStringLiteral("no_carga"))->label, QStringLiteral("No carga / pantalla negra"));
        // An unknown key gives an empty result, so a caller has to test it before reading the
        // label.
        QVERIFY(!Fallas::reason(QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestFallas)
#include "tst_fallas.moc"
