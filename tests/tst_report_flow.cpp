// The problem report a user sends: the words of the chat message and the
// result, the WhatsApp link, and the whole flow from the player and from a
// screen without content, against the fake line's panel.
#include "app_services.h"
#include "player_app.h"

#include "core/play_items.h"
#include "core/report_message.h"
#include "core/whatsapp.h"
#include "pages/player/player_controls.h"
#include "pages/player/player_overlays.h"
#include "pages/player/player_screen.h"
#include "pages/report/report_flow.h"
#include "ui/buttons.h"
#include "ui/hoverable.h"

#include <QLabel>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace playertest;
using namespace std::chrono_literals;

namespace {

// Keeps only the reports a user sent, since the server collects other failure reports in the same
// list. Parsing is told not to throw, so a body that is not JSON becomes a discarded value, fails
// the object check and is skipped.
std::vector<nlohmann::json> userReports(const fakeline::Server& server)
{
    std::vector<nlohmann::json> out;
    for (const std::string& body : server.failureReports()) {
        nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
        if (doc.is_object() && doc.value("tipo", "") == "reporte")
            out.push_back(std::move(doc));
    }
    return out;
}

// A missing key and a value that is not a string both give an empty string. To prove that a key
// was not sent at all, a test must ask contains(). The check comes first because reading a missing
// key of a const document is not allowed.
QString str(const nlohmann::json& doc, const char* key)
{
    return doc.contains(key) && doc[key].is_string() ? QString::fromStdString(doc[key].get<std::string>()) : QString();
}

// The first visible match, or null. Hidden widgets of the same name are passed over, so the result
// tells whether the user can see it now.
template <typename T = QWidget> T* shown(QWidget* window, const char* name)
{
    for (T* w : window->findChildren<T*>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Empty as long as the result dialog is not on the screen.
QString resultText(QWidget* window)
{
    QWidget* dialog = shown(window, "reportResultDialog");
    auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("resultText")) : nullptr;
    return label ? label->text() : QString();
}

// Parameters, not lambda captures: a coroutine outlives the lambda object.
QCoro::Task<void> runFlow(QWidget* screen, Services* services, bool* ended, QString contenido = {}, QString tipo = {},
                          QString motivo = {})
{
    // The flag is set only after the whole flow has returned. It belongs to the caller, who must
    // keep it alive until then. Callers drop the returned task and let the flow run on in the
    // event loop.
    co_await showReportDialog(screen, *services, contenido, tipo, motivo);
    *ended = true;
}

} // namespace

class TestReportFlow : public QObject {
    Q_OBJECT

private slots:
    // 507 followed by eight digits is grouped as 6123-4567. With nine digits after it, or another
    // country code, the number only gets a plus sign.
    void phones_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("shown");
        QTest::newRow("panama") << "50761234567"
                                << "+507 6123-4567";
        QTest::newRow("507 but longer") << "507612345678"
                                        << "+507612345678";
        QTest::newRow("elsewhere") << "5215550001111"
                                   << "+5215550001111";
    }
    void phones()
    {
        QFETCH(QString, digits);
        QFETCH(QString, shown);
        QCOMPARE(prettyPhone(digits), shown);
    }

    // The message travels as a URI component: only letters, digits and
    // - _ . ! ~ * ' ( ) stay as they are; line breaks, accents and the marks a
    // query gives meaning to are escaped.
    void whatsAppLinkEncodesTheMessage()
    {
        // The base already ends in a slash and the number goes behind it without a plus sign. The
        // text mixes marks that must stay with ones that must be escaped.
        const QUrl link = whatsAppLink(QStringLiteral("https://chat.example/"), QStringLiteral("5215550001111"),
                                       QStringLiteral("Hola (¡ya!)\nA&B=1?#*~'_.-"));
        // Compared in encoded form, as a decoded one would hide the escapes. The inverted
        // exclamation mark becomes two escapes, %C2%A1, one for each of its UTF-8 bytes.
        QCOMPARE(QString::fromLatin1(link.toEncoded()),
                 QStringLiteral("https://chat.example/5215550001111?text=Hola%20(%C2%A1ya!)%0AA%26B%3D1%3F%23*~'_.-"));
    }

    // The speeds show the rounding: 23.6 is written as 24, without decimals, while 5.94 keeps one
    // and uses a comma, 5,9. A negative speed stands for a measurement that failed. The chat
    // message and the text on the screen must give the same figure.
    void theMessageAndTheResult_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("contenido");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("result");
        const QString head = QStringLiteral("Hola, tengo un problema con Miral TV\n");
        const QString tap = QStringLiteral("Toca «Enviar por WhatsApp»: se abre el chat de Miral TV (+507 6123-4567) "
                                           "con tu reporte ya escrito. Solo dale Enviar.\n\nTu internet: ");
        QTest::newRow("live, measured")
            << "demo"
            << "ES: Canal Sol"
            << "vivo" << 23.6 << "1.0.10"
            << head + "Usuario: demo\nProblema: Se corta o se congela\nViendo: ES: Canal Sol (TV en vivo)\n"
                      "Mi internet: 24 Mbps\nEquipo: PC Windows, app 1.0.10"
            << tap + "24 Mbps — Muy bien\nAlcanza para HD sin problema.";
        QTest::newRow("film, slow") << "demo"
                                    << "Película 7"
                                    << "pelicula" << 5.94 << "1.0.10"
                                    << head + "Usuario: demo\nProblema: Se corta o se congela\nViendo: Película 7 "
                                              "(película)\nMi internet: 5,9 Mbps\nEquipo: PC Windows, app 1.0.10"
                                    << tap + "5,9 Mbps — Bajo\nNo alcanza para HD: se va a cortar. Conéctate por "
                                             "cable, usa el Wi-Fi de 5 GHz o revisa tu plan de internet.";
        // An empty user or content drops its whole line, label included. An empty version does
        // not: the last line then ends in "app" and a blank.
        QTest::newRow("no content, no user, not measured, no version")
            << ""
            << ""
            << "" << -1.0 << ""
            << head + "Problema: Se corta o se congela\nMi internet: no se pudo medir\nEquipo: PC Windows, app "
            << tap + "No se pudo medir\nRevisa que la computadora tenga internet y vuelve a intentarlo.";
    }
    // QTEST compares with the column of the given name in the current row. The reason is the same
    // for all rows, so it is set here and not in the table.
    void theMessageAndTheResult()
    {
        ReportMessage m;
        QFETCH(QString, usuario);
        QFETCH(QString, contenido);
        QFETCH(QString, tipo);
        QFETCH(double, speed);
        QFETCH(QString, version);
        m.usuario = usuario;
        m.contenido = contenido;
        m.contenidoTipo = tipo;
        m.speed = speed;
        m.version = version;
        m.reasonLabel = QStringLiteral("Se corta o se congela");
        QTEST(m.text(), "message");
        QTEST(m.resultText(prettyPhone(QStringLiteral("50761234567"))), "result");
    }

    // The error view's "Reportar problema": no question (the reason is
    // "no_carga"), the wait, the report with the speed, then the chat.
    void fromTheErrorView()
    {
        App app;
        // A short measuring window keeps the test quick; the progress dialog stays up while it
        // lasts.
        app.fallas.setMeasureWindow(400ms);
        const PlayItem film = PlayItems::movie(app.session.xtream(), app.profiles, app.movie("mp4"), false);
        fakeline::Fault gone;
        gone.status = 404;
        // The fault is matched by path, so the server's base address is cut off the film's URL.
        // Only this film fails; the panel and the speed test still answer.
        gone.path = film.url.mid(app.line.base().size()).toStdString();
        app.line.server.setFault(gone);
        // A guarded pointer, which turns null if the page is destroyed, so a later wait does not
        // touch a dead object.
        QPointer<PlayerScreen> page = app.push({film}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kWait);
        QWidget* window = page->window();

        QTest::mouseClick(page->errorView()->reportButton(), Qt::LeftButton);
        // The error view already knows the reason, so the flow goes straight to measuring. The
        // progress dialog is looked up without a wait and so must be there as soon as the click
        // returns.
        QVERIFY(!shown(window, "reportReasonDialog"));
        QWidget* progress = shown(window, "reportProgressDialog");
        QVERIFY(progress);
        QTest::keyClick(progress, Qt::Key_Escape); // cannot be dismissed
        QVERIFY(progress->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, "reportResultDialog"), kWait);

        // The report is already with the panel when the result dialog opens; it does not depend on
        // the user going on to the chat.
        const std::vector<nlohmann::json> sent = userReports(app.line.server);
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(str(sent[0], "motivo"), QStringLiteral("no_carga"));
        QCOMPARE(str(sent[0], "contenido_tipo"), QStringLiteral("pelicula"));
        QCOMPARE(str(sent[0], "contenido"), film.nombre());
        QCOMPARE(str(sent[0], "usuario"), QStringLiteral("demo"));
        // The figure itself depends on the machine, so only its type and a low floor are checked.
        QVERIFY(sent[0]["velocidad_mbps"].is_number() && sent[0]["velocidad_mbps"].get<double>() > 1);
        QVERIFY(resultText(window).contains(QStringLiteral("(+5215550001111)")));

        auto* send = shown<FilledButton>(window, "whatsAppButton");
        QVERIFY(send);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(app.urls.opened.size(), 1);
        // Everything behind the first equals sign is taken, so further ones in the message would
        // be kept. The query is decoded first, to compare the words as the user would read them.
        const QString text = app.urls.opened[0].query(QUrl::FullyDecoded).section(u'=', 1);
        QVERIFY2(text.contains(QStringLiteral("Problema: No carga / pantalla negra\nViendo: ") + film.nombre() +
                               QStringLiteral(" (película)\nMi internet: ")),
                 qPrintable(text));
        QVERIFY(app.urls.opened[0].toString().startsWith(app.services.settings.whatsAppBase + "5215550001111?text="));
        // Opening the chat also closes the result dialog.
        QTRY_VERIFY(!shown(window, "reportResultDialog"));
        QVERIFY2(!page->player()->isPlaying(), "the error stays: nothing plays again");
    }

    // The flag button on a playing film: the film waits for the user, the
    // reason is asked, and once the dialog is closed the film goes on.
    void fromTheFlagButton()
    {
        App app;
        app.fallas.setMeasureWindow(300ms);
        const PlayItem film = PlayItems::movie(app.session.xtream(), app.profiles, app.movie("mp4"), false);
        app.prepare(film.url);
        QPointer<PlayerScreen> page = app.push({film}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->started() && page->player()->isPlaying(), kWait);
        QWidget* window = page->window();

        QTest::mouseClick(page->controls()->button("report"), Qt::LeftButton);
        QWidget* reasons = shown(window, "reportReasonDialog");
        QVERIFY(reasons);
        // The pause is waited for, since the player may take a moment to stop after the dialog has
        // opened.
        QTRY_VERIFY(!page->player()->isPlaying());
        const QList<Hoverable*> options = reasons->findChildren<Hoverable*>(QStringLiteral("reasonOption"));
        QCOMPARE(options.size(), 4);
        // The options stand in a fixed order and the third one is sent as "sin_sonido". It is
        // chosen by keyboard here and by mouse in the test without content.
        QTest::keyClick(options[2], Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, "reportResultDialog"), kWait);
        QCOMPARE(str(userReports(app.line.server).at(0), "motivo"), QStringLiteral("sin_sonido"));

        QTest::mouseClick(shown<OutlinedButton>(window, "closeButton"), Qt::LeftButton);
        // Closing the result opens no chat, although the report checked above has already been
        // sent.
        QVERIFY(app.urls.opened.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(page->player()->isPlaying(), kWait);
    }

    // A report from a screen without content, on a line the speed test cannot
    // reach; and one whose screen goes away while measuring: still sent,
    // nothing shown after.
    void withoutContentOrWithoutTheScreen()
    {
        // No player is needed, so the services alone are used, with a plain widget as the screen.
        AppServices app;
        app.fallas.setMeasureWindow(300ms);
        fakeline::Fault refused;
        refused.status = 500;
        // Only the speed test fails. The report goes to another path of the panel and still
        // arrives.
        refused.path = "/panel/velocidad.bin";
        app.line.server.setFault(refused);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // A child of the window rather than the window itself: it can be deleted later while the
        // window stays to be searched for dialogs that should not appear.
        auto* screen = new QWidget(&window);
        screen->setGeometry(window.rect());
        screen->show();

        bool ended = false;
        // Called without content, type or reason, so the flow has to ask for the reason.
        runFlow(screen, &app.services, &ended);
        QWidget* reasons = shown(&window, "reportReasonDialog");
        QVERIFY(reasons);
        QTest::mouseClick(reasons->findChildren<Hoverable*>(QStringLiteral("reasonOption")).at(3), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(&window, "reportResultDialog"), kWait);
        std::vector<nlohmann::json> sent = userReports(app.line.server);
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(str(sent[0], "motivo"), QStringLiteral("otro"));
        QVERIFY(str(sent[0], "contenido").isEmpty() && str(sent[0], "contenido_tipo").isEmpty());
        // An unmeasured speed is left out of the report, not sent as zero or as a negative number.
        QVERIFY(!sent[0].contains("velocidad_mbps"));
        QVERIFY(resultText(&window).endsWith(QStringLiteral(
            "Tu internet: No se pudo medir\nRevisa que la computadora tenga internet y vuelve a intentarlo.")));
        // Unlike the progress dialog, the result can be dismissed with Escape, and that is what
        // lets the flow return.
        QTest::keyClick(shown(&window, "reportResultDialog"), Qt::Key_Escape);
        QTRY_VERIFY(ended);

        // The screen closes during the measurement.
        ended = false;
        // The reason is given this time, so no question comes and the progress dialog is up as
        // soon as the call returns to the test.
        runFlow(screen, &app.services, &ended, QStringLiteral("ES: Canal Sol"), QStringLiteral("vivo"),
                QStringLiteral("se_corta"));
        QVERIFY(shown(&window, "reportProgressDialog"));
        delete screen;
        // The flow must reach its end even without its screen; a coroutine left hanging would
        // never set the flag.
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        // One report from the first part and one from the flow whose screen was deleted.
        QCOMPARE(userReports(app.line.server).size(), size_t(2));
        QTRY_VERIFY(!shown(&window, "reportProgressDialog"));
        QVERIFY(!shown(&window, "reportResultDialog"));
    }
};

QTEST_MAIN(TestReportFlow)
#include "tst_report_flow.moc"
