// The mpv player and its surfaces against real streams from fakeline.
#include "core/motor.h"
#include "test_support.h"
#include "ui/video_surface.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QSignalSpy>
#include <qcoro/qcorotask.h>

namespace {

// In milliseconds. The waiting macros return as soon as their condition holds, so only a failing
// test takes this long.
constexpr int kWait = 20'000;

// Untuned unless told: what mpv itself reports, without reconnects.
PlayerConfig quiet(const PlayerConfig& config = PlayerConfig())
{
    // Every player in these tests gets its configuration through here, the tuned ones too.
    return config.silent();
}

// A player with a small software surface, the way the program pairs them.
struct Rig {
    // The surface is built on the player, so the player has to be initialised first, which the
    // order of the members below ensures.
    Rig() : player(new Player(quiet())), surface(new SoftwareVideoSurface(player))
    {
        surface->resize(64, 36);
        surface->show();
    }
    // The surface goes before the player it draws. Should either be gone already, its QPointer is
    // null and the delete does nothing.
    ~Rig()
    {
        delete surface;
        delete player;
    }
    // The start is in seconds. An outcome without a value counts as false. True says only that the
    // request was taken: addresses that fail later also answer true, and their failure arrives
    // through errors.
    bool open(const QString& url, double start = 0) { return runTask(player->open(url, start)).value.value_or(false); }
    // The first position above zero in order of arrival, or 0 if there was none. Zeros are skipped
    // because they don't show that playback has moved.
    [[nodiscard]] double firstPositive() const
    {
        for (const QList<QVariant>& args : positions)
            if (args.at(0).toDouble() > 0)
                return args.at(0).toDouble();
        return 0;
    }
    // Keeps the order and the repetitions, so a test can require an exact sequence such as on,
    // then off, and notice a signal sent twice.
    [[nodiscard]] static QList<bool> flags(const QSignalSpy& spy)
    {
        QList<bool> out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).toBool();
        return out;
    }

    // Members are initialised in the order they are declared, and the spies below read this
    // pointer. Moving it under them would attach them to nothing.
    QPointer<Player> player;
    QPointer<SoftwareVideoSurface> surface;
    QSignalSpy positions{player.data(), &Player::positionChanged};
    QSignalSpy durations{player.data(), &Player::durationChanged};
    QSignalSpy buffering{player.data(), &Player::bufferingChanged};
    QSignalSpy completed{player.data(), &Player::completedChanged};
    QSignalSpy errors{player.data(), &Player::errorOccurred};
};

// Share of pixels in a band of rows that are not black.
double lit(const QImage& image, int fromRow, int toRow)
{
    // One known format lets the loop read pixels alike whatever the surface returned. A pixel
    // counts as lit above grey 24 of 255, which leaves room for blacks that are not quite zero.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 lit = 0, all = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < rgb.width(); ++x, ++all)
            lit += qGray(rgb.pixel(x, y)) > 24;
    // An empty band or image gives 0 instead of a division by zero, so a caller expecting black
    // cannot tell it from a black picture.
    return all ? double(lit) / double(all) : 0;
}

// Writes down changes and not calls: held, held, released leaves just true, false in the log. The
// log belongs to the test and must outlive this object, which the surface owns.
class RecordingKeepAwake final : public KeepAwake {
public:
    explicit RecordingKeepAwake(QList<bool>* log) : _log(log) {}
    void setHeld(bool held) override
    {
        // The comparison needs the old value, so it comes before the assignment below.
        if (held != _held)
            *_log << held;
        _held = held;
    }
    [[nodiscard]] bool held() const override { return _held; }

private:
    QList<bool>* _log;
    bool _held = false;
};

// Lets a test go on while the open is pending. The address is taken by value because the coroutine
// may still need it after the caller's text is gone. The two flags must live until it ends, and
// done is set last, so once it is true the answer in ok can be read.
QCoro::Task<void> openAndNote(Player* player, QString url, bool* done, bool* ok)
{
    *ok = co_await player->open(url);
    *done = true;
}

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void textHelpers_data();
    void textHelpers();
    void setPropertyAnswersWhatMpvSaid_data();
    void setPropertyAnswersWhatMpvSaid();
    void everyUseIsTunedBeforeItsFirstOpen_data();
    void everyUseIsTunedBeforeItsFirstOpen();
    void playsFromTheRequestedPosition_data();
    void playsFromTheRequestedPosition();
    void seeks();
    void aPausedChannelGoesOnReceivingAndSeeksInsideWhatItKept();
    void bufferingIgnoresOwnPausesAndReportsStalls();
    void completesOnceAndResetsOnTheNextFile();
    void decodesWithWhateverTheMachineOffers_data();
    void decodesWithWhateverTheMachineOffers();
    void softwareRenderersAreKnown_data();
    void softwareRenderersAreKnown();
    void aReplacedFilesPositionsDoNotCount();
    void anEarlyEndLooksLikeTheEnd_data();
    void anEarlyEndLooksLikeTheEnd();
    void reportsErrorsWithoutAddresses_data();
    void reportsErrorsWithoutAddresses();
    void listsAndSelectsTracks();
    void survivesDestructionAtAnyMoment_data();
    void survivesDestructionAtAnyMoment();
    void surfaceDrawsThePictureFitted_data();
    void surfaceDrawsThePictureFitted();
    void keepsTheDisplayAwakeOnlyWhilePlaying();

private:
    QString url(const QString& kind, int id, const QString& ext,
                const QString& pass = QString::fromLatin1(fakeline::kDemoPass)) const
    {
        // The four texts are filled in together and the number and the extension after them,
        // giving base/kind/user/password/id.extension.
        return QStringLiteral("%1/%2/%3/%4/%5.%6")
            .arg(_line->base(), kind, QString::fromLatin1(fakeline::kDemoUser), pass)
            .arg(id)
            .arg(ext);
    }
    // The server's faults and request counts go by path alone. The address has to begin with the
    // shared line's base, since that many characters are cut off without looking.
    std::string path(const QString& url) const { return url.mid(_line->base().size()).toStdString(); }

    // One server for the whole run, made in initTestCase(). Faults set on it outlast the test that
    // set them until cleanup() removes them.
    std::unique_ptr<LineFixture> _line;
    // Zero stands for not found, which initTestCase() relies on when it picks the films.
    int _channel = 0, _otherChannel = 0, _movie = 0, _tracksMovie = 0;
};

// Runs once before the tests, and a failure here keeps them from running. The catalogue must have
// two channels at least, since some tests switch from one to another.
void TestPlayer::initTestCase()
{
    _line = std::make_unique<LineFixture>();
    const fakeline::Catalogue& catalogue = _line->server.catalogue();
    _channel = catalogue.channels.at(0).streamId;
    _otherChannel = catalogue.channels.at(1).streamId;
    // Takes the first film of each container: the mp4 for playing and seeking, the mkv for its
    // audio and subtitle tracks.
    for (const fakeline::Movie& m : catalogue.movies) {
        if (m.extension == "mp4" && !_movie)
            _movie = m.streamId;
        if (m.extension == "mkv" && !_tracksMovie)
            _tracksMovie = m.streamId;
    }
    QVERIFY(_movie && _tracksMovie);
    // Clips are made once per machine; making them here keeps the first test's waits honest.
    for (const QString& u : {url("live", _channel, "ts"), url("live", _otherChannel, "ts"), url("movie", _movie, "mp4"),
                             url("movie", _tracksMovie, "mkv")})
        QVERIFY2(_line->server.prepareStream(path(u)), "ffmpeg could not make the clips");
}

// Qt calls this after each test and each row, also after a failed one, so a stall or a refusal
// cannot reach the next.
void TestPlayer::cleanup()
{
    _line->server.clearFaults();
}

void TestPlayer::textHelpers_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("clean");
    QTest::addColumn<bool>("pictureGoesOn");
    // The full stop after the address goes with it, as does the colon after 5.mkv further down.
    QTest::newRow("open failure") << "Failed to open http://h:8080/live/u/secret/1.ts."
                                  << "Failed to open [url]" << false;
    QTest::newRow("two addresses") << "tcp: Connection to tcp://10.0.0.1:80 failed for https://x/y?p=1 now"
                                   << "tcp: Connection to [url] failed for [url] now" << false;
    // From here on there is no scheme to go by: a host with a port or a path has to be enough.
    QTest::newRow("host and port without scheme") << "Connection to tv.example.com:8080/live/ana/secreto/7.ts failed"
                                                  << "Connection to [url] failed" << false;
    QTest::newRow("address and port") << "Opening 10.0.0.5:80 refused"
                                      << "Opening [url] refused" << false;
    QTest::newRow("host and path") << "GET cdn.example.net/movie/ana/secreto/5.mkv: 404"
                                   << "GET [url] 404" << false;
    // Without any host the path still carries the user and the password, so it is replaced as
    // well.
    QTest::newRow("stream path alone") << "cannot open /series/ana/secreto/9.mp4 now"
                                       << "cannot open [url] now" << false;
    QTest::newRow("no address") << "Failed to recognize file format."
                                << "Failed to recognize file format." << false;
    // These messages concern sound or single frames, so the picture goes on and the text stays as
    // it was.
    QTest::newRow("decoding") << "Error while Decoding frame"
                              << "Error while Decoding frame" << true;
    QTest::newRow("audio output") << "Could not open Audio Output"
                                  << "Could not open Audio Output" << true;
    QTest::newRow("audio device") << "no audio device found"
                                  << "no audio device found" << true;
    QTest::newRow("no sound") << "No sound"
                              << "No sound" << true;
}

void TestPlayer::textHelpers()
{
    QFETCH(QString, message);
    QFETCH(QString, clean);
    QFETCH(bool, pictureGoesOn);
    QCOMPARE(motor::sinUrls(message), clean);
    QCOMPARE(motor::errorSinCorte(message), pictureGoesOn);
}

// The use is an index into the configs array of the test below, so the two must keep the same
// order.
void TestPlayer::everyUseIsTunedBeforeItsFirstOpen_data()
{
    QTest::addColumn<int>("use");
    QTest::addColumn<bool>("refused");
    QTest::newRow("full, live") << 0 << false;
    QTest::newRow("full, film") << 1 << false;
    QTest::newRow("preview") << 2 << false;
    QTest::newRow("cell") << 3 << false;
    QTest::newRow("a step mpv refuses ends the tuning") << 2 << true;
}

// A file opened at once still reaches the server with the tuning applied
// (the user agent is its last step for the full player, its first for the
// others); an option mpv refuses ends the tuning without holding opens back.
void TestPlayer::everyUseIsTunedBeforeItsFirstOpen()
{
    QFETCH(int, use);
    QFETCH(bool, refused);
    const PlayerConfig configs[] = {PlayerConfig::full(true), PlayerConfig::full(false), PlayerConfig::preview(),
                                    PlayerConfig::cell()};
    PlayerConfig config = quiet(configs[use]);
    // The unknown option goes first, so the steps after it, the user agent among them, must not be
    // applied.
    if (refused)
        config.tuning.prepend({QStringLiteral("no-such-option"), QStringLiteral("1")});
    // With nothing to tune, the checks below would say nothing about the order of tuning and
    // opening.
    QVERIFY(!config.tuning.isEmpty());
    auto* player = new Player(config);
    SoftwareVideoSurface surface(player);
    surface.resize(64, 36);
    surface.show();
    // Tuning is still pending after the constructor, so the open below is asked for before it has
    // ended.
    QVERIFY(!player->tuned());
    const QString live = url("live", _channel, "ts");
    // Requests of earlier rows are dropped, because the agent is read from the front of the list.
    _line->server.clearRequests();
    bool done = false, ok = false;
    auto task = openAndNote(player, live, &done, &ok);
    QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
    QVERIFY(ok && player->tuned());
    // The open can be answered before mpv's request arrives, so the server is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(_line->server.count(path(live)) > 0, kWait);
    const std::string agent = _line->server.requests().front().header("User-Agent");
    // With the refused step the agent must be a different one, which proves that the tuning
    // stopped there and the file was opened all the same.
    QCOMPARE(agent == "MIRALTV-Windows", !refused);
    delete player;
}

void TestPlayer::setPropertyAnswersWhatMpvSaid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("accepted") << "demuxer-readahead-secs"
                              << "20" << true;
    // The commas are part of one value: the whole list has to go through as a single property.
    QTest::newRow("list option") << "stream-lavf-o"
                                 << "reconnect=1,reconnect_streamed=1,reconnect_delay_max=5" << true;
    QTest::newRow("bad value") << "cache"
                               << "maybe" << false;
    QTest::newRow("unknown name") << "no-such-option"
                                  << "1" << false;
}

// Two answers are kept apart: the outcome says whether the question was answered, and its value
// whether mpv took the property. A refusal is therefore an outcome that is ok and holds false.
void TestPlayer::setPropertyAnswersWhatMpvSaid()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    Player player(quiet());
    QVERIFY(player.isValid());
    const Outcome<bool> result = runTask(player.setProperty(name, value));
    QVERIFY(result.ok());
    QCOMPARE(*result.value, ok);
    // The same player still accepts the tolerant mode afterwards, also in the rows where it has
    // just refused a property.
    QCOMPARE(runTask(motor::modoTolerante(&player)).value, std::optional<bool>(true));
}

// The start is in seconds, and 30 is the middle of a film that lasts 60.
void TestPlayer::playsFromTheRequestedPosition_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<double>("start");
    QTest::newRow("live ts") << "live"
                             << "ts" << 0.0;
    QTest::newRow("live hls") << "live"
                              << "m3u8" << 0.0;
    QTest::newRow("movie") << "movie"
                           << "mp4" << 0.0;
    QTest::newRow("movie resumed") << "movie"
                                   << "mp4" << 30.0;
}

void TestPlayer::playsFromTheRequestedPosition()
{
    QFETCH(QString, kind);
    QFETCH(QString, ext);
    QFETCH(double, start);
    Rig rig;
    QVERIFY(rig.open(url(kind, kind == "live" ? _channel : _movie, ext), start));
    QTRY_VERIFY_WITH_TIMEOUT(rig.firstPositive() > 0, kWait);
    // For a start of 30 the first position must lie from 29 to just under 35. Playing from the
    // beginning and jumping later would fail, since the first positive position would be close to
    // zero.
    const double first = rig.firstPositive();
    QVERIFY2(first >= start - 1 && first < start + 5, qPrintable(QString::number(first)));
    // Moving picture, not one frame.
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->position() > first + 1, kWait);
    QVERIFY(rig.player->isPlaying());
    // Buffering goes on once and off once during a normal start. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    QCOMPARE(Rig::flags(rig.buffering), (QList<bool>{true, false}));
    if (kind == "movie")
        QVERIFY(qAbs(rig.durations.constLast().at(0).toDouble() - 60) < 1);
}

void TestPlayer::decodesWithWhateverTheMachineOffers_data()
{
    QTest::addColumn<QString>("hwdec");
    QTest::newRow("the safe automatic choice") << "auto-safe";
    QTest::newRow("software") << "no";
    QTest::newRow("a method mpv does not know") << "no-such-decoder";
}

// Without a usable hardware decoder the picture still comes, decoded in
// software, and nothing is reported as an error.
void TestPlayer::decodesWithWhateverTheMachineOffers()
{
    QFETCH(QString, hwdec);
    PlayerConfig config = quiet();
    // The default is checked before it is replaced, so that the first row stands for what players
    // use when nobody chooses.
    QCOMPARE(config.hwdec, QStringLiteral("auto-safe"));
    config.hwdec = hwdec;
    QPointer player = new Player(config);
    QPointer surface = new SoftwareVideoSurface(player);
    surface->resize(64, 36);
    surface->show();
    QSignalSpy errors(player.data(), &Player::errorOccurred);
    QVERIFY(runTask(player->open(url("live", _channel, "ts"))).value.value_or(false));
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesDrawn() > 2, kWait);
    QVERIFY(!player->decoder().isEmpty());
    // Only this row has an answer known beforehand. What the others report depends on the machine,
    // so there it must just not be empty.
    if (hwdec == QLatin1String("no"))
        QCOMPARE(player->decoder(), QStringLiteral("no"));
    QCOMPARE(errors.count(), 0);
    delete surface;
    delete player;
}

// The half second below 40 allows for a landing slightly before the target, and the upper limit of
// 45 shows that playback did not run far past it.
void TestPlayer::seeks()
{
    Rig rig;
    QVERIFY(rig.open(url("movie", _movie, "mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->position() > 0, kWait);
    rig.player->seek(40);
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->position() >= 39.5, kWait);
    QVERIFY(rig.player->position() < 45);
}

// The full player's live buffer: while paused it keeps what the line sends
// (on disk), a seek inside it plays from there without a new request, and
// the next file starts with nothing held. The line runs eight times as fast
// so that seconds of a pause take a fraction of that.
void TestPlayer::aPausedChannelGoesOnReceivingAndSeeksInsideWhatItKept()
{
    // The pace is given when a line is made, so this test needs its own. The shared one keeps its
    // normal speed for the second channel at the end.
    fakeline::Options fast;
    fast.livePace = 8;
    LineFixture line(fast);
    // The channel's id comes from the shared line's catalogue, so both lines must offer the same
    // one. The member path() would cut by the wrong base here, hence the mid() calls.
    const QString live = QStringLiteral("%1/live/demo/demo1234/%2.ts").arg(line.base()).arg(_channel);
    QVERIFY(line.server.prepareStream(live.mid(line.base().size()).toStdString()));
    auto* player = new Player(quiet(PlayerConfig::full(true)));
    SoftwareVideoSurface surface(player);
    surface.resize(64, 36);
    surface.show();
    QVERIFY(runTask(player->open(live)).value.value_or(false));
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0.5, kWait);
    player->pause();
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kWait);
    // Read once the pause has taken effect, because the comparisons below count from this exact
    // place.
    const double pausedAt = player->position();
    // Thirty seconds of channel take about four at this pace, well inside the wait.
    QTRY_VERIFY_WITH_TIMEOUT(player->bufferEnd() - pausedAt > 30, kWait);
    QVERIFY(player->bufferStart() <= pausedAt);
    QCOMPARE(player->position(), pausedAt);

    // Forward into what came during the pause (still paused: a seek there is
    // no stall), then back to where it was while playing.
    const int requests = line.server.count(live.mid(line.base().size()).toStdString());
    // Made after the start, so the buffering of the first open is not in it.
    QSignalSpy buffering(player, &Player::bufferingChanged);
    // More than 30 seconds are held and 20 are skipped, so the target lies inside. Paused at 2,
    // the picture must land between 21.5 and 23.
    player->seek(pausedAt + 20);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() >= pausedAt + 19.5, kWait);
    QVERIFY(player->position() < pausedAt + 21);
    QVERIFY(!Rig::flags(buffering).contains(true));
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kWait);
    player->seek(pausedAt);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() < pausedAt + 2, kWait);
    QVERIFY(player->position() >= pausedAt - 1);
    // No further request for the channel: both seeks were served from what the player already
    // held.
    QCOMPARE(line.server.count(live.mid(line.base().size()).toStdString()), requests);

    // Both spies are new, so they show what happens from this open on. The position alone could
    // still be the old channel's.
    QSignalSpy started(player, &Player::fileStarted);
    QSignalSpy moved(player, &Player::positionChanged);
    QVERIFY(runTask(player->open(url("live", _otherChannel, "ts"))).value.value_or(false));
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() && !moved.isEmpty() && player->position() > 0, kWait);
    // More than 30 seconds were held ahead before. Less than 20 now means that they were not
    // carried over to the new file.
    QVERIFY(player->bufferEnd() - player->position() < 20);
    delete player;
    line.releaseConnections();
}

void TestPlayer::bufferingIgnoresOwnPausesAndReportsStalls()
{
    const QString live = url("live", _channel, "ts");
    // The fault is in place before the open, so it applies to that request. 600'000 bytes are
    // enough to start playing and go through the pauses before the data stops.
    fakeline::Fault stall;
    stall.path = path(live);
    stall.stallAfterBytes = 600'000;
    _line->server.setFault(stall);

    Rig rig;
    QVERIFY(rig.open(live));
    // The buffering of the start has to be over before the spy is emptied, or its end would count
    // against the pauses.
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->position() > 0 && !rig.player->isBuffering(), kWait);
    rig.buffering.clear();
    rig.player->pause();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.player->isPlaying(), kWait);
    // Leaves time for a late buffering signal to arrive while paused.
    QTest::qWait(300);
    // Resumes once by toggling and once with play(), since both have to count as our own.
    rig.player->togglePause();
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->isPlaying(), kWait);
    rig.player->togglePause();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.player->isPlaying(), kWait);
    rig.player->play();
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->isPlaying(), kWait);
    QVERIFY2(rig.buffering.isEmpty(), "our own pauses are not buffering");

    // The stream stops arriving: buffering, once.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.buffering.isEmpty(), kWait);
    // Half a second more would bring out a second signal or an error that came with the stall.
    QTest::qWait(500);
    QCOMPARE(Rig::flags(rig.buffering), QList<bool>{true});
    QVERIFY(rig.errors.isEmpty());
}

void TestPlayer::completesOnceAndResetsOnTheNextFile()
{
    Rig rig;
    // Three seconds before the end of the 60, so the test need not play the whole film.
    QVERIFY(rig.open(url("movie", _movie, "mp4"), 57));
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->isCompleted(), kWait);
    QVERIFY(!rig.player->isPlaying());
    // Completion must not be repeated, so the test waits a little before counting.
    QTest::qWait(500);
    QCOMPARE(Rig::flags(rig.completed), QList<bool>{true});

    QVERIFY(rig.open(url("movie", _movie, "mp4"), 10));
    // Opening another file takes the completion back. The spy still has the first true, so the
    // full sequence is compared.
    QTRY_COMPARE_WITH_TIMEOUT(Rig::flags(rig.completed), (QList<bool>{true, false}), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->position() > 10 && !rig.player->isBuffering(), kWait);
}

void TestPlayer::softwareRenderersAreKnown_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("mesa on the processor") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("mesa's reference") << QByteArray("softpipe") << true;
    QTest::newRow("windows without a driver") << QByteArray("GDI Generic") << true;
    QTest::newRow("windows basic adapter") << QByteArray("Microsoft Basic Render Driver") << true;
    // The telling name stands deep inside a longer text, so comparing whole names or beginnings
    // would miss it.
    QTest::newRow("angle on the processor") << QByteArray("ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device))") << true;
    QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1060/PCIe/SSE2") << false;
    // An unknown renderer does not count as a software one.
    QTest::newRow("none") << QByteArray() << false;
}

// Those draw on the processor: the software surface is chosen over them.
void TestPlayer::softwareRenderersAreKnown()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(VideoSurface::isSoftwareRenderer(renderer), software);
}

// The window is busy while a live channel plays, then another is asked for
// (one that never answers): what mpv says of the old one's position meanwhile
// is not the new one's start.
void TestPlayer::aReplacedFilesPositionsDoNotCount()
{
    // The first channel must be past one second, so that any position it leaves behind is clearly
    // above zero.
    Rig rig;
    QVERIFY(rig.open(url("live", _channel, "ts")));
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->position() > 1, kWait);
    const QString silent = url("live", _otherChannel, "ts");
    fakeline::Fault hang;
    hang.path = path(silent);
    hang.noAnswer = true;
    _line->server.setFault(hang);
    // This blocks the thread on purpose. QTest::qWait() would run the event loop and deliver the
    // positions now, leaving nothing old to arrive after the next open.
    QThread::msleep(400); // the old picture's positions wait in mpv's queue
    rig.positions.clear();
    // The task is kept and not waited for, because the new channel gets no answer from the server.
    auto opening = rig.player->open(silent);
    // Now the event loop runs and whatever was queued is delivered. A position of zero is allowed,
    // as it cannot be taken for progress.
    QTest::qWait(1500);
    for (const QList<QVariant>& args : rig.positions)
        QVERIFY2(args.at(0).toDouble() <= 0, qPrintable(args.at(0).toString()));
    _line->server.clearFaults();
}

void TestPlayer::anEarlyEndLooksLikeTheEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("movie") << "movie";
    QTest::newRow("live") << "live";
}

// The connection closes early: the player sees an ordinary end, which is what
// the fault watch has to tell apart.
void TestPlayer::anEarlyEndLooksLikeTheEnd()
{
    // The film lasts 60 seconds, so being completed before second 10 is an end that came too soon,
    // although the completion signal is the same as for a real one.
    QFETCH(QString, kind);
    const QString target = kind == "movie" ? url("movie", _movie, "mp4") : url("live", _channel, "ts");
    fakeline::Fault cut;
    cut.path = path(target);
    cut.endAfterBytes = 300'000;
    _line->server.setFault(cut);
    Rig rig;
    QVERIFY(rig.open(target));
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->isCompleted(), kWait);
    QVERIFY(rig.player->position() < 10);
    QCOMPARE(Rig::flags(rig.completed), QList<bool>{true});
}

// An address without a scheme is completed with the shared line's base. A status of 0 means that
// no fault is set and the failure comes from the address itself.
void TestPlayer::reportsErrorsWithoutAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("refuseWith");
    QTest::addColumn<QString>("secret");
    QTest::newRow("wrong password") << "live/demo/s3cret-pass/1001.ts" << 0 << "s3cret-pass";
    QTest::newRow("refused by the server") << "movie/demo/demo1234/100001.mp4" << 503 << "demo1234";
    QTest::newRow("nobody listening") << "http://127.0.0.1:1/live/demo/demo1234/1001.ts" << 0 << "demo1234";
}

void TestPlayer::reportsErrorsWithoutAddresses()
{
    QFETCH(QString, address);
    QFETCH(int, refuseWith);
    QFETCH(QString, secret);
    const QString target = address.startsWith("http") ? address : _line->base() + "/" + address;
    if (refuseWith) {
        fakeline::Fault refuse;
        refuse.path = path(target);
        refuse.status = refuseWith;
        _line->server.setFault(refuse);
    }
    Rig rig;
    // The open itself succeeds even for these addresses: the failure comes afterwards as an error
    // signal.
    QVERIFY(rig.open(target));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.errors.isEmpty(), kWait);
    // One failure can bring several messages, and the later ones must be clean too.
    QTest::qWait(200);
    bool named = false;
    for (const QList<QVariant>& args : rig.errors) {
        const QString message = args.at(0).toString();
        QVERIFY2(!message.contains(secret) && !message.contains("://"), qPrintable(message));
        QCOMPARE(message, message.trimmed());
        // At least one message must have had an address replaced. Without this the test would also
        // pass if mpv had named none.
        named = named || message.contains("[url]");
    }
    QVERIFY(named);
    QVERIFY(rig.positions.isEmpty() || rig.firstPositive() == 0);
}

void TestPlayer::listsAndSelectsTracks()
{
    Rig rig;
    QSignalSpy changed(rig.player.data(), &Player::tracksChanged);
    QVERIFY(rig.open(url("movie", _tracksMovie, "mkv")));
    // The tracks are known only after the file has been read, so their number is waited for before
    // any is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(rig.player->audioTracks().size() == 2 && rig.player->subtitleTracks().size() == 1, kWait);
    QVERIFY(!changed.isEmpty());
    const QList<Track> audio = rig.player->audioTracks();
    QCOMPARE(audio[0].lang, "spa");
    QCOMPARE(audio[0].title, "Español");
    QCOMPARE(audio[1].lang, "eng");
    QCOMPARE(audio[1].title, "English");
    QCOMPARE(audio[0].codec, "aac");
    const Track subtitle = rig.player->subtitleTracks().first();
    QCOMPARE(subtitle.lang, "spa");

    // Selections go by mpv's track id as text and not by the index in the list, because the same
    // call also takes the word no to switch a track off.
    const QString english = QString::number(audio[1].id);
    rig.player->selectAudio(english);
    QTRY_COMPARE_WITH_TIMEOUT(rig.player->currentAudio(), english, kWait);
    rig.player->selectSubtitle(QString::number(subtitle.id));
    QTRY_COMPARE_WITH_TIMEOUT(rig.player->currentSubtitle(), QString::number(subtitle.id), kWait);
    rig.player->selectSubtitle("no");
    QTRY_COMPARE_WITH_TIMEOUT(rig.player->currentSubtitle(), QString("no"), kWait);
    rig.player->selectAudio("no");
    QTRY_COMPARE_WITH_TIMEOUT(rig.player->currentAudio(), QString("no"), kWait);
}

void TestPlayer::survivesDestructionAtAnyMoment_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("right after open") << "opening";
    QTest::newRow("while playing") << "playing";
    QTest::newRow("while the stream stalls") << "stalled";
    QTest::newRow("while waiting for its surface") << "held";
}

void TestPlayer::survivesDestructionAtAnyMoment()
{
    QFETCH(QString, moment);
    // The row named opening sets no fault and waits for nothing, so it goes straight on to the
    // delete.
    const QString live = url("live", _channel, "ts");
    if (moment == "stalled") {
        fakeline::Fault stall;
        stall.path = path(live);
        stall.stallAfterBytes = 300'000;
        _line->server.setFault(stall);
    }
    auto* player = new Player(quiet());
    // The surface outlives its player here: it must let go of mpv in time.
    QWidget* surface =
        moment == "held" ? static_cast<QWidget*>(new VideoSurface(player)) : new SoftwareVideoSurface(player);
    // The answer starts as true, so that a false in the held row can only have been written by the
    // open.
    bool done = false, ok = true;
    auto task = openAndNote(player, live, &done, &ok);
    if (moment == "playing" || moment == "stalled")
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, kWait);
    if (moment == "stalled")
        QTRY_VERIFY_WITH_TIMEOUT(player->isBuffering(), kWait);
    // Deleted with the open possibly still pending. The coroutine must then be resumed, or done
    // would stay false and the wait below would fail.
    delete player;
    // Whatever was waiting on the player hears back.
    QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
    // This surface was not shown, so the open was still waiting for it and has to end as not
    // opened.
    if (moment == "held")
        QVERIFY(!ok);
    // Without its player the surface has to draw plain black. The cast gives null for the OpenGL
    // surface, which is then just deleted.
    if (auto* software = qobject_cast<SoftwareVideoSurface*>(surface))
        QCOMPARE(lit(software->render(QSize(32, 18)), 0, 18), 0.0);
    delete surface;
}

void TestPlayer::surfaceDrawsThePictureFitted_data()
{
    QTest::addColumn<bool>("opengl");
    QTest::newRow("software") << false;
    QTest::newRow("opengl") << true;
}

void TestPlayer::surfaceDrawsThePictureFitted()
{
    QFETCH(bool, opengl);
    // Creating a context is the way to find out whether the display offers OpenGL. Only that row
    // is skipped when it does not.
    QOpenGLContext probe;
    if (opengl && !probe.create())
        QSKIP("no OpenGL on this display");
    auto* player = new Player(quiet());
    // Square, so that the 16:9 picture leaves black bars above and below.
    const QSize size(240, 240);
    QImage picture;
    if (opengl) {
        VideoSurface surface(player);
        surface.resize(size);
        surface.show();
        QVERIFY(runTask(player->open(url("live", _channel, "ts"))).value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0 && surface.framesDrawn() > 2, kWait);
        // The picture is taken while the player is alive, because a surface without one has
        // nothing to show.
        picture = surface.grabFramebuffer();
        delete player;
    } else {
        // This surface is not shown: frames are counted and drawn without a window. render() takes
        // real pixels, hence the factor for dense displays.
        SoftwareVideoSurface surface(player);
        QVERIFY(runTask(player->open(url("live", _channel, "ts"))).value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0 && surface.framesDrawn() > 2, kWait);
        picture = surface.render(size * surface.devicePixelRatioF());
        delete player;
    }
    // At 240 by 240 a 16:9 picture is 135 rows high, leaving bars of about 52 above and below. The
    // checks look at rows 96 to 144 for the picture and at the outer 24 on each side for black,
    // well away from the edges between them.
    const int h = picture.height();
    QVERIFY2(lit(picture, h * 2 / 5, h * 3 / 5) > 0.5, "the picture shows in the middle");
    QCOMPARE(lit(picture, 0, h / 10), 0.0);
    QCOMPARE(lit(picture, h * 9 / 10, h), 0.0);
}

void TestPlayer::keepsTheDisplayAwakeOnlyWhilePlaying()
{
    QList<bool> held;
    auto* player = new Player(quiet());
    // The surface takes over the recorder, which writes into the list declared above. That list
    // therefore has to outlive the surface.
    auto* surface = new SoftwareVideoSurface(player, nullptr, std::make_unique<RecordingKeepAwake>(&held));
    QVERIFY(held.isEmpty());
    QVERIFY(runTask(player->open(url("movie", _movie, "mp4"))).value.value_or(false));
    // The whole list is compared at each step, so a release in between, for example while
    // buffering, would show as an extra entry.
    QTRY_COMPARE_WITH_TIMEOUT(held, QList<bool>{true}, kWait);
    player->pause();
    QTRY_COMPARE_WITH_TIMEOUT(held, (QList<bool>{true, false}), kWait);
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(held, (QList<bool>{true, false, true}), kWait);
    // The end of the film lets the display sleep again.
    player->seek(59);
    QTRY_COMPARE_WITH_TIMEOUT(held, (QList<bool>{true, false, true, false}), kWait);
    delete surface;
    delete player;
}

// Drawing with OpenGL needs a real display when there is one (the suite runs under Xvfb).
int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform while being constructed. It replaces
    // a value set outside whenever there is a display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player.moc"
