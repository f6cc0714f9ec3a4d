#pragma once
// The playback engine: one mpv player per `Player`.
//
// Everything a player reports arrives as signals on the thread that made it
// (the UI thread); mpv's own threads only wake it up. Nothing here waits on
// mpv: commands and property changes leave asynchronously, and the tasks that
// return their outcome complete once mpv has answered (false when mpv refuses,
// or when the player goes away first).
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorofwd.h>

#include <atomic>
#include <coroutine>
#include <functional>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

// Everything one use of a player is made with and tuned to, in one place.
// The player applies all of it before it opens its first file.
struct PlayerConfig {
    qint64 bufferBytes = 67108864;     // "demuxer-max-bytes"
    qint64 backBufferBytes = 67108864; // "demuxer-max-back-bytes"
    QString audioOutput;               // mpv's "ao"; empty: the platform's usual outputs ("null": no sound device)
    // A folder for the demuxer's buffer on disk instead of in memory; empty:
    // in memory. The bytes above then bound the file.
    QString diskBuffer;
    // Set once the player is made, in this order, each waited for; the first
    // one mpv refuses ends the tuning (those before it stay).
    QList<std::pair<QString, QString>> tuning;
    bool tolerant = false; // motor::modoTolerante after the tuning
    // Bilinear scaling, no dithering: a small picture among several, where
    // the finer filters cost more than they show.
    bool plainScaling = false;
    // mpv's "hwdec": the graphics driver's decoder where it offers one mpv
    // deems safe (straight into the OpenGL surface through the interop the
    // render context loads, or copied back for the software surface), and
    // software decoding otherwise, silently. MIRALTV_HWDEC overrides it
    // ("no" compares with software decoding).
    QString hwdec = QStringLiteral("auto-safe");

    // How much of a live channel its full player keeps ahead of what plays
    // (a pause goes on receiving this long), in seconds.
    static constexpr int liveBufferSeconds = 1800;

    static PlayerConfig full(bool live); // the player page, by kind of item
    static PlayerConfig preview();       // the live TV preview
    static PlayerConfig cell();          // a multi-screen cell
    // The same without a sound device (tests, benchmarks).
    [[nodiscard]] PlayerConfig silent() const
    {
        PlayerConfig c = *this;
        c.audioOutput = QStringLiteral("null");
        return c;
    }
};

struct Track {
    int id = 0;
    QString title;
    QString lang;
    QString codec;
    bool selected = false;

    friend bool operator==(const Track&, const Track&) = default;
};

class Player final : public QObject {
    Q_OBJECT
public:
    explicit Player(const PlayerConfig& config, QObject* parent = nullptr);
    ~Player() override;

    // Opens the player library and makes the process's first mpv instance
    // (the one that holds FFmpeg's log for the others) on a thread of its
    // own, so that the first player a viewer opens costs only its own making.
    // Harmless to call again.
    static void prepare();

    // False when mpv could not be made; every call is then harmless and fails.
    [[nodiscard]] bool isValid() const { return _mpv != nullptr; }
    // For the video surface's render context, which must go before the player.
    [[nodiscard]] mpv_handle* handle() const { return _mpv; }
    // mpv gives up a file's picture for good when the file starts before the
    // surface can draw: a surface on its way holds opening back until then.
    void holdForSurface(bool hold);
    // The configuration's tuning is done (opens wait for it).
    [[nodiscard]] bool tuned() const { return !_tuning; }

    // An mpv property (or option) by name, as text.
    QCoro::Task<bool> setProperty(QString name, QString value);
    // Replaces what plays; completes when mpv has taken the request.
    QCoro::Task<bool> open(QString url, double startSeconds = 0);

    void play();
    void pause();
    void togglePause();
    void stop();
    // Stops, and runs `then` (later, on this thread) once mpv is idle: its
    // decoders and video output are gone, so a surface frees its render
    // context at once. After stopWaitMs without word it runs anyway.
    void stopThen(std::function<void()> then);
    static constexpr int stopWaitMs = 3000;
    // Players that exist, and players deleted whose mpv is still going down
    // on a thread of its own.
    [[nodiscard]] static int instances();
    [[nodiscard]] static int terminating();
    void seek(double seconds);     // absolute; while a file opens, once it has
    void setVolume(double volume); // 0 to 100

    [[nodiscard]] QList<Track> audioTracks() const { return _audio; }
    [[nodiscard]] QList<Track> subtitleTracks() const { return _subtitles; }
    // The decoder in use: a hardware method's name, or "no" for software.
    // Asks mpv and waits for its answer: for diagnostics, not for painting.
    [[nodiscard]] QString decoder() const;
    // The id of the selected track as text, "no" when none is.
    [[nodiscard]] QString currentAudio() const;
    [[nodiscard]] QString currentSubtitle() const;
    // "auto", "no" or a track's id.
    void selectAudio(const QString& id);
    void selectSubtitle(const QString& id);

    [[nodiscard]] bool isPlaying() const { return _playing; }
    // A pause was asked for last (mpv may not have said so yet).
    [[nodiscard]] bool pauseWanted() const { return _pauseWanted; }
    [[nodiscard]] bool isBuffering() const { return _buffering; }
    [[nodiscard]] bool isCompleted() const { return _completed; }
    [[nodiscard]] double position() const { return _position; }
    [[nodiscard]] double duration() const { return _duration; }
    [[nodiscard]] double volume() const { return _volume; }
    // What the demuxer holds around the position, in the position's
    // seconds: where a seek can go without asking the line. Both 0 while
    // nothing is held.
    [[nodiscard]] double bufferStart() const { return _bufferStart; }
    [[nodiscard]] double bufferEnd() const { return _bufferEnd; }

signals:
    void positionChanged(double seconds); // a few times a second while it moves
    void durationChanged(double seconds);
    void bufferChanged();
    void bufferingChanged(bool buffering);
    void completedChanged(bool completed);
    void volumeChanged(double volume);
    // An error line of mpv's log, trimmed, with every URL replaced by "[url]".
    void errorOccurred(const QString& message);
    void tracksChanged();
    // mpv began a file (an open's, or the same one again): its tracks follow.
    void fileStarted();
    void playingChanged(bool playing);
    // Nothing is loaded (a stop, the end without keep-open, before the first file).
    void idleChanged(bool idle);
    // Emitted first thing in the destructor: render contexts are freed here.
    void aboutToBeDestroyed();

private:
    struct _Answer;
    struct _Release;

    QCoro::Task<void> _tune(QList<std::pair<QString, QString>> tuning, bool tolerant);
    void _releaseOpens();
    static void _wakeup(void* self);
    void _drain();
    void _handle(const mpv_event& event);
    void _onProperty(uint64_t id, const mpv_node* value, double number, bool flag, bool present);
    void _setBuffering(bool buffering);
    void _readBuffer(const mpv_node& state);
    void _setBuffer(double start, double end);
    void _setCompleted(bool completed);
    void _updatePlaying();
    void _readTracks(const mpv_node& list);
    void _answer(uint64_t id, bool ok);
    void _setFlag(const char* name, bool value);
    void _setText(const char* name, const QString& value);
    void _command(std::initializer_list<const char*> args);

    mpv_handle* _mpv = nullptr;
    std::atomic<bool> _wakePending{false};
    uint64_t _nextRequest = 1000;
    std::map<uint64_t, _Answer*> _waiting;
    bool _held = false;
    bool _tuning = false;
    std::vector<std::coroutine_handle<>> _heldOpens;

    double _position = 0;
    double _lastSentPosition = 0;
    double _duration = 0;
    double _volume = 100;
    double _bufferStart = 0;
    double _bufferEnd = 0;
    bool _buffering = false;
    bool _completed = false;
    bool _coreIdle = true;
    bool _pausedForCache = false;
    bool _paused = false;      // as mpv last reported it
    bool _pauseWanted = false; // as last asked for, answered or not
    bool _idle = true;
    bool _eof = false;
    bool _playing = false;
    bool _ownIdle = false; // the next idle is a pause or stop of our own, not a stall
    bool _loaded = false;
    // From an open until its file starts (the open's answer, then START_FILE).
    bool _replacing = false;
    uint64_t _replacingRequest = 0;
    double _pendingSeek = -1;
    QList<Track> _audio;
    QList<Track> _subtitles;
};

namespace motor {

// Lets a live stream start with broken timing: audio and video are not held
// back for each other. Completes false at the first property mpv refuses.
QCoro::Task<bool> modoTolerante(Player* player);
// Whether a player error leaves the picture running.
[[nodiscard]] bool errorSinCorte(const QString& message);
// The failure code the panel is told for a player error.
[[nodiscard]] QString codigo(const QString& message);
// Every URL ("scheme://" up to the next blank) replaced by "[url]".
[[nodiscard]] QString sinUrls(const QString& text);

} // namespace motor
