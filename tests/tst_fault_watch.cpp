// The player page's fault watch against streams the fake line breaks on
// purpose: what the user sees, what reaches the panel (once per run of
// failures, never a stream address) and what the page asks for again.
#include "app_services.h"
#include "player_app.h"

#include "core/fallas.h"
#include "core/play_items.h"
#include "pages/player/player_overlays.h"
#include "pages/player/player_screen.h"
#include "ui/ad_overlay.h"
#include "ui/buttons.h"
#include "ui/channel_down.h"

#include <QApplication>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace playertest;

namespace {

// Every debug line, to prove what never reaches the log.
QStringList gLog;
QtMessageHandler gPrevious = nullptr;
void keepLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    gLog << message;
    if (gPrevious)
        gPrevious(type, context, message);
}

struct Watch : App {
    // A live list of two channels, or one film; the first item's stream broken by `fault`.
    PlayerScreen* play(bool live, std::optional<fakeline::Fault> fault = std::nullopt)
    {
        items = live ? PlayItems::live(session.xtream(), false, channels(2))
                     : QList<PlayItem>{PlayItems::movie(session.xtream(), profiles, movie("mp4"), false)};
        streamPath = items.first().url.mid(line.base().size()).toStdString();
        prepare(items.first().url);
        if (fault) {
            fault->path = streamPath;
            line.server.setFault(*fault);
        }
        line.server.clearRequests();
        return push(items, 0);
    }

    [[nodiscard]] int asked() const { return line.server.count(streamPath); }

    // Advertising after its least first delay, every minute, for 15 s.
    void showAds()
    {
        line.server.setPanelConfig(QStringLiteral(R"({"ads":{"enabled":true,"images":["%1/img/backdrop/ad1.png"],"first_delay_seconds":3,"every_minutes":1,"show_seconds":15}})")
                                       .arg(line.base())
                                       .toStdString());
        runTask(config.refresh(true));
    }

    [[nodiscard]] std::vector<nlohmann::json> reports() const
    {
        std::vector<nlohmann::json> out;
        for (const std::string& body : line.server.failureReports())
            out.push_back(nlohmann::json::parse(body, nullptr, false));
        return out;
    }
    [[nodiscard]] static QString text(const nlohmann::json& doc, const char* key)
    {
        return doc.contains(key) && doc[key].is_string() ? QString::fromStdString(doc[key].get<std::string>())
                                                         : QString();
    }

    QList<PlayItem> items;
    std::string streamPath;
};

fakeline::Fault status(int code)
{
    fakeline::Fault f;
    f.status = code;
    return f;
}

fakeline::Fault stallAt(int64_t bytes)
{
    fakeline::Fault f;
    f.stallAfterBytes = bytes;
    return f;
}

fakeline::Fault endAt(int64_t bytes)
{
    fakeline::Fault f;
    f.endAfterBytes = bytes;
    return f;
}

} // namespace

class TestFaultWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { gPrevious = qInstallMessageHandler(keepLog); }

    // A channel whose address answers with an error: one report with the
    // player's message (its address replaced), a new request every 3 s, the
    // overlay from the second failure on, and no further report until the
    // channel plays again.
    void aDeadChannelIsAskedForAgainAndReportedOnce()
    {
        Watch w;
        gLog.clear();
        QPointer<PlayerScreen> page = w.play(true, status(404));
        QTRY_COMPARE_WITH_TIMEOUT(page->downCount(), 1, kWait);
        QVERIFY(!page->down() && page->channelDown()->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(w.reports().size(), size_t(1), kWait);
        const auto first = w.reports().front();
        QCOMPARE(Watch::text(first, "error"), QStringLiteral("IO_NETWORK_CONNECTION_FAILED"));
        QCOMPARE(Watch::text(first, "contenido_tipo"), QStringLiteral("vivo"));
        QCOMPARE(Watch::text(first, "contenido"), w.items.first().title);
        QVERIFY(Watch::text(first, "detalle").contains(QStringLiteral("[url]")));

        const int before = w.asked();
        w.clock.advance(PlayerScreen::reconnectMs - 1);
        QCOMPARE(w.asked(), before);
        w.clock.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(w.asked() > before, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(page->downCount(), 2, kWait);
        QVERIFY(page->down() && page->channelDown()->isVisible() && !page->loadingShown());
        QCOMPARE(page->channelDown()->texts(),
                 QStringList({QStringLiteral("Canal caído"), QStringLiteral("Reconectando solo cada 3 segundos…")}));
        w.clock.advance(PlayerScreen::reconnectMs);
        QTRY_COMPARE_WITH_TIMEOUT(page->downCount(), 3, kWait);
        QCOMPARE(w.line.server.failureReports().size(), size_t(1));

        // Back on the air: the overlay goes, and the next failure is a new run.
        w.line.server.clearFaults();
        w.clock.advance(PlayerScreen::reconnectMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
        QCOMPARE(page->downCount(), 0);
        QVERIFY(!page->down() && page->channelDown()->isHidden());

        // The line's password never left the machine, nor reached the log.
        const QByteArray password = fakeline::kDemoPass;
        for (const std::string& body : w.line.server.failureReports())
            QVERIFY(body.find(password.toStdString()) == std::string::npos);
        for (const QString& line : std::as_const(gLog))
            QVERIFY2(!line.contains(QString::fromLatin1(password)), qPrintable(line));
        QVERIFY(std::any_of(gLog.begin(), gLog.end(), [](const QString& l) { return l.startsWith("mpv: "); }));
    }

    // A channel that never answers: the spinner says after a moment what it
    // opens, then that it tries again; from the second failure the down look
    // alone. No advertising comes over any of them, only over the picture.
    void aChannelThatNeverAnswersSaysWhatGoesOn()
    {
        Watch w;
        w.showAds();
        fakeline::Fault hang;
        hang.noAnswer = true;
        QPointer<PlayerScreen> page = w.play(true, hang);
        const QString name = w.items.first().title;
        QPointer<AdOverlay> ads = page->findChild<AdOverlay*>();
        QVERIFY(ads && ads->settings().enabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.asked() > 0, kWait);
        w.clock.advance(PlayerScreen::noteMs - 1);
        QVERIFY(page->loadingShown() && page->loadingTexts().isEmpty());
        w.clock.advance(1);
        QCOMPARE(page->loadingTexts(), QStringList({name, QStringLiteral("Conectando…")}));

        w.clock.advance(PlayerScreen::liveStartMs - PlayerScreen::noteMs);
        QCOMPARE(page->downCount(), 1);
        QVERIFY(page->loadingShown() && !page->down());
        QCOMPARE(page->loadingTexts(), QStringList({name, QStringLiteral("Reintentando…")}));
        w.clock.advance(PlayerScreen::reconnectMs + PlayerScreen::liveStartMs);
        QCOMPARE(page->downCount(), 2);
        QVERIFY(page->channelDown()->isVisible() && !page->loadingShown() && page->loadingTexts().isEmpty());
        QTest::qWait(300);
        QVERIFY(!ads->imageShown());

        // On the air: the advertising due meanwhile comes over the picture.
        w.line.server.clearFaults();
        w.clock.advance(PlayerScreen::reconnectMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
        QVERIFY(page->loadingTexts().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(ads->imageShown(), kWait);
        // Down again: the image goes at once and stays away, next show included.
        fakeline::Fault gone = status(404);
        gone.path = w.streamPath;
        w.line.server.setFault(gone);
        emit page->player()->completedChanged(true);
        QVERIFY(!ads->imageShown());
        w.clock.advance(PlayerScreen::reconnectMs);
        QTRY_COMPARE_WITH_TIMEOUT(page->downCount(), 2, kWait);
        w.clock.advance(60'000);
        QTest::qWait(300);
        QVERIFY(page->down() && !ads->imageShown());
    }

    // A live stream that loads and loads fails at 10 s, before the 12 s
    // watchdog would; one that ends is down too.
    void aLiveStreamThatStallsOrEndsIsDown_data()
    {
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QString>("detail");
        QTest::newRow("stalls") << false << "cargando más de 10 s";
        QTest::newRow("ends") << true << "la transmisión terminó";
    }

    void aLiveStreamThatStallsOrEndsIsDown()
    {
        QFETCH(bool, ends);
        QFETCH(QString, detail);
        Watch w;
        // An end: the stream stops, and asked for again it answers no more.
        QPointer<PlayerScreen> page = w.play(true, ends ? endAt(1'500'000) : stallAt(0));
        if (ends) {
            QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
            fakeline::Fault gone = status(404);
            gone.path = w.streamPath;
            w.line.server.setFault(gone);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(page->player()->isBuffering(), kWait);
            w.clock.advance(PlayerScreen::bufferingMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(page->downCount(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(w.reports().size(), size_t(1), kWait);
        QCOMPARE(Watch::text(w.reports().front(), "error"), QStringLiteral("CANAL_CAIDO"));
        QCOMPARE(Watch::text(w.reports().front(), "detalle"), detail);
    }

    // A film that cannot be opened: the error view, the player paused;
    // "Reintentar" asks again and plays once the stream is back.
    void aFilmThatCannotOpenShowsTheErrorView()
    {
        Watch w;
        QPointer<PlayerScreen> page = w.play(false, status(404));
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kWait);
        QCOMPARE(*page->error(), QStringLiteral("No se pudo reproducir este contenido."));
        QVERIFY(page->errorView()->isVisible() && !page->loadingShown());
        QCOMPARE(page->errorView()->message(), QStringLiteral("No se pudo reproducir este contenido."));
        QTRY_COMPARE_WITH_TIMEOUT(w.reports().size(), size_t(1), kWait);
        QCOMPARE(Watch::text(w.reports().front(), "error"), QStringLiteral("IO_NETWORK_CONNECTION_FAILED"));
        QCOMPARE(Watch::text(w.reports().front(), "contenido_tipo"), QStringLiteral("pelicula"));

        w.line.server.clearFaults();
        const int before = w.asked();
        QTest::mouseClick(page->errorView()->retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->started(), kWait);
        QVERIFY(w.asked() > before);
        QVERIFY(!page->error() && page->errorView()->isHidden());

        // "Volver" leaves the page.
        w.line.server.setFault([&] {
            fakeline::Fault f = status(404);
            f.path = w.streamPath;
            return f;
        }());
        QTest::mouseClick(page->errorView()->retryButton(), Qt::LeftButton); // hidden: nothing
        page = w.push(w.items, 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kWait);
        QTest::mouseClick(page->errorView()->backButton(), Qt::LeftButton);
        QTRY_VERIFY(!page);
    }

    // "Reintentar" on a film that fails again at once: the spinner shows,
    // saying it tries again, a moment before the error view comes back.
    void aRetryThatFailsAtOnceIsSeenToTry()
    {
        Watch w;
        QPointer<PlayerScreen> page = w.play(false, status(404));
        QTRY_VERIFY_WITH_TIMEOUT(page->errorView()->isVisible(), kWait);
        const int before = w.asked();
        QTest::mouseClick(page->errorView()->retryButton(), Qt::LeftButton);
        QVERIFY(page->errorView()->isHidden() && page->loadingShown());
        QCOMPARE(page->loadingTexts(), QStringList({w.items.first().title, QStringLiteral("Reintentando…")}));
        QTRY_VERIFY_WITH_TIMEOUT(w.asked() > before && page->error().has_value(), kWait);
        QVERIFY(page->errorView()->isHidden() && page->loadingShown());
        w.clock.advance(PlayerScreen::retryShownMs);
        QVERIFY(page->errorView()->isVisible() && !page->loadingShown());
        QVERIFY(page->errorView()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == page->errorView());
    }

    // Nothing starts within 30 s: the watchdog fails the film.
    void aFilmThatNeverStartsFailsAtThirtySeconds()
    {
        Watch w;
        fakeline::Fault hang;
        hang.noAnswer = true;
        QPointer<PlayerScreen> page = w.play(false, hang);
        QTRY_VERIFY_WITH_TIMEOUT(w.asked() > 0, kWait);
        w.clock.advance(PlayerScreen::filmStartMs - 1);
        QVERIFY(!page->error());
        w.clock.advance(1);
        QVERIFY(page->error().has_value());
        QTRY_COMPARE_WITH_TIMEOUT(w.reports().size(), size_t(1), kWait);
        QCOMPARE(Watch::text(w.reports().front(), "error"), QStringLiteral("NO_ARRANCA"));
        QCOMPARE(Watch::text(w.reports().front(), "detalle"), QStringLiteral("no arrancó en 30 s"));
        w.line.server.clearFaults();
    }

    // A film whose connection keeps breaking off: resumed where it was, the
    // first time reported with where, and on the fourth break the error view.
    void aFilmThatBreaksOffResumesThreeTimes()
    {
        Watch w;
        QPointer<PlayerScreen> page = w.play(false, endAt(400'000));
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), 60'000);
        QCOMPARE(page->cuts(), 3);
        QVERIFY(w.asked() >= 4);
        // The later breaks of this burst, the fourth included, are repeats
        // within two minutes: held back, and counted in the next report.
        QTRY_COMPARE_WITH_TIMEOUT(w.reports().size(), size_t(1), kWait);
        QTest::qWait(300);
        QCOMPARE(w.reports().size(), size_t(1));
        QCOMPARE(Watch::text(w.reports()[0], "error"), QStringLiteral("SE_CORTO"));
        QCOMPARE(Watch::text(w.reports()[0], "detalle"), QStringLiteral("en 0 de 3 min"));

        w.clock.advance(Fallas::holdBackMs);
        QTest::mouseClick(page->errorView()->retryButton(), Qt::LeftButton);
        QCOMPARE(page->cuts(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.reports().size(), size_t(2), kWait);
        QCOMPARE(w.reports()[1]["repeticiones"].get<int>(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), 60'000);
        w.line.server.clearFaults();
    }

    // A break while the film resumes after a break, before any picture came
    // back, is one more break: the page stays and the place is kept, nothing
    // is stored as finished.
    void anEndWhileResumingIsAnotherBreak()
    {
        Watch w;
        QPointer<PlayerScreen> page = w.play(false);
        QTRY_VERIFY_WITH_TIMEOUT(page->started() && page->position() > 1 && page->duration() > 120, kWait);
        const double place = page->position();
        emit page->player()->completedChanged(true); // the connection breaks
        QCOMPARE(page->cuts(), 1);
        QVERIFY(!page->started());
        emit page->player()->positionChanged(0);     // loading again
        emit page->player()->completedChanged(true); // and breaks before any picture
        QVERIFY(page);
        QCOMPARE(page->cuts(), 2);
        QVERIFY(page->position() >= place);
    }

    // The demo line's streams that fail on purpose fail as named: a page
    // instead of a picture is a format the player cannot read; a film that
    // is not there shows the error view.
    void theDemoLinesSignalTestsFailAsNamed()
    {
        fakeline::Options options = longerFilms();
        options.signalTests = true;
        App app(options);
        const fakeline::Catalogue& c = app.line.server.catalogue();
        const auto channel = std::find_if(c.channels.begin(), c.channels.end(),
                                          [](const fakeline::Channel& ch) { return ch.trouble == "no_es_video"; });
        const auto film = std::find_if(c.movies.begin(), c.movies.end(),
                                       [](const fakeline::Movie& m) { return m.trouble == "caido"; });
        QVERIFY(channel != c.channels.end() && film != c.movies.end());
        QCOMPARE(QString::fromStdString(channel->name), QStringLiteral("Canal de prueba: no es video"));

        const QList<LiveChannel> live = LiveChannel::listFrom(QStringLiteral(R"([{"stream_id":%1,"name":"%2"}])")
                                                                  .arg(channel->streamId)
                                                                  .arg(channel->name.c_str())
                                                                  .toUtf8());
        QPointer<PlayerScreen> page = app.push(PlayItems::live(app.session.xtream(), false, live), 0);
        QTRY_COMPARE_WITH_TIMEOUT(page->downCount(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(app.line.server.failureReports().size(), size_t(1), kWait);
        const auto report = nlohmann::json::parse(app.line.server.failureReports().front());
        QCOMPARE(report.value("error", ""), std::string("PARSING_CONTAINER_UNSUPPORTED"));
        app.navigator.popAll();

        const Movie movie =
            Movie::listFrom(QStringLiteral(R"([{"stream_id":%1,"name":"%2","container_extension":"mp4"}])")
                                .arg(film->streamId)
                                .arg(film->name.c_str())
                                .toUtf8())
                .first();
        page = app.push({PlayItems::movie(app.session.xtream(), app.profiles, movie, false)}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value() && page->errorView()->isVisible(), kWait);
    }

    void failureCodes_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("format") << "Failed to recognize file format."
                                << "PARSING_CONTAINER_UNSUPPORTED";
        QTest::newRow("unrecognized") << "unrecognized stream"
                                      << "PARSING_CONTAINER_UNSUPPORTED";
        QTest::newRow("open") << "Failed to open [url]."
                              << "IO_NETWORK_CONNECTION_FAILED";
        QTest::newRow("loading") << "Loading failed"
                                 << "IO_NETWORK_CONNECTION_FAILED";
        QTest::newRow("anything else") << "tcp: Connection to [url] failed"
                                       << "NO_ARRANCA";
    }

    void failureCodes()
    {
        QFETCH(QString, message);
        QFETCH(QString, code);
        QCOMPARE(motor::codigo(message), code);
    }
};

QTEST_MAIN(TestFaultWatch)
#include "tst_fault_watch.moc"
