#include "core/motor.h"

#include "core/http.h"
#include "core/log.h"
#include "core/platform/library_noise.h"
#include "core/platform/player_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <coroutine>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// FFmpeg's log hook belongs to the first mpv instance and falls back to
// printing on the terminal when that instance goes, while others still play.
// An idle instance made first and kept for the whole process holds it.
mpv_handle* ffmpegLogKeeper = nullptr;

// Taking a player down joins its threads, tens of milliseconds and more; it
// happens on a thread of its own so the window keeps turning.
std::atomic<int> terminating{0};
int instances = 0;

void terminateAside(mpv_handle* mpv)
{
    ++terminating;
    std::thread([mpv] {
        mpv_terminate_destroy(mpv);
        --terminating;
    }).detach();
}

// At exit: mpv must not be cut off halfway (a few seconds at most).
void waitForTerminations()
{
    for (int i = 0; i < 1000 && terminating.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The built-in scripts each run a Lua thread per instance; none is used, and
// up to four players run at once. (Their names differ by version; an unknown
// one is refused harmlessly.)
void withoutScripts(mpv_handle* mpv)
{
    for (const char* name : {"load-scripts", "osc", "ytdl", "load-stats-overlay", "load-osd-console", "load-console",
                             "load-auto-profiles", "load-select", "load-commands", "load-positioning"})
        mpv_set_option_string(mpv, name, "no");
}

// The keeper may be made on any thread (Player::prepare makes it on one of
// its own); making it twice is impossible.
std::once_flag keeperMade;

void makeFfmpegLogKeeper()
{
    std::call_once(keeperMade, [] {
        mpv_handle* keeper = mpv_create();
        if (keeper)
            withoutScripts(keeper);
        if (keeper && mpv_initialize(keeper) < 0) {
            mpv_terminate_destroy(keeper);
            keeper = nullptr;
        }
        ffmpegLogKeeper = keeper;
    });
}

// On the UI thread, before any keeper exists: what the process does at its end.
void arrangeExit()
{
    static bool arranged = false;
    if (std::exchange(arranged, true))
        return;
    qAddPostRoutine([] {
        if (mpv_handle* keeper = std::exchange(ffmpegLogKeeper, nullptr))
            mpv_terminate_destroy(keeper);
    });
    // Added last, run first: players still going down finish before the keeper does.
    qAddPostRoutine([] { waitForTerminations(); });
}

void holdFfmpegLog()
{
    arrangeExit();
    makeFfmpegLogKeeper();
}

enum Observed : uint64_t {
    TimePos = 1,
    Duration,
    EofReached,
    CoreIdle,
    PausedForCache,
    Volume,
    TrackList,
    Pause,
    IdleActive,
    CacheState,
};

// Position updates closer than this are not worth a signal.
constexpr double kPositionStep = 0.25;

const char* kProtocols = "udp,rtp,tcp,tls,data,file,http,https,crypto";

QString nodeText(const mpv_node& map, const char* key)
{
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0 && map.u.list->values[i].format == MPV_FORMAT_STRING)
            return QString::fromUtf8(map.u.list->values[i].u.string);
    return {};
}

const mpv_node* nodeValue(const mpv_node& map, const char* key)
{
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

// Module prefixes whose error lines mean the stream cannot be played.
bool reportable(const char* prefix, const QString& text)
{
    static const char* modules[] = {"file", "vd", "ad", "cplayer", "stream"};
    for (const char* m : modules)
        if (qstrcmp(prefix, m) == 0)
            return true;
    return qstrcmp(prefix, "ffmpeg") == 0 && text.startsWith(QLatin1String("tcp:"));
}

// Waiting tasks go on from the event loop, never from inside the player: they
// may well delete it.
void resumeLater(std::coroutine_handle<> waiter)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace

struct Player::_Answer {
    Player* player;
    uint64_t id;
    bool ok = false;
    std::coroutine_handle<> waiter;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        waiter = h;
        player->_waiting[id] = this;
    }
    bool await_resume() const noexcept { return ok; }
};

struct Player::_Release {
    Player* player;

    bool await_ready() const noexcept { return !player->_held && !player->_tuning; }
    void await_suspend(std::coroutine_handle<> h) { player->_heldOpens.push_back(h); }
    void await_resume() const noexcept {}
};

namespace {

// The steps the players share, by name and value.
std::pair<QString, QString> userAgent()
{
    return {QStringLiteral("user-agent"), QString::fromLatin1(Http::userAgent)};
}
std::pair<QString, QString> networkTimeout()
{
    return {QStringLiteral("network-timeout"), QStringLiteral("20")};
}
std::pair<QString, QString> cacheOn()
{
    return {QStringLiteral("cache"), QStringLiteral("yes")};
}
std::pair<QString, QString> reconnect()
{
    return {QStringLiteral("stream-lavf-o"), QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=5")};
}

constexpr qint64 MiB = 1024 * 1024;

// A live stream tells what it holds in its first packets: ffmpeg's own
// analysis goes on for up to five seconds of stream to estimate the frame
// rate, which the first picture waits for when the line sends less than
// that at once (about 0.4 s on the fake line). Half a second finds every
// track a live stream has.
std::pair<QString, QString> quickProbe()
{
    return {QStringLiteral("demuxer-lavf-analyzeduration"), QStringLiteral("0.5")};
}

// Empty where the folder cannot be made: mpv would then keep the whole
// buffer in memory, up to its bytes.
QString liveBufferDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    const QString dir = base + QStringLiteral("/directo");
    return QDir().mkpath(dir) && QFileInfo(dir).isWritable() ? dir : QString();
}

// What a live channel holds in memory when it cannot hold it on disk.
constexpr qint64 kLiveMemoryBytes = 64 * MiB;

} // namespace

PlayerConfig PlayerConfig::full(bool live)
{
    PlayerConfig c;
    if (!live) {
        // Films read far ahead.
        c.bufferBytes = 150 * MiB;
        c.backBufferBytes = 64 * MiB;
        c.tuning = {networkTimeout(), cacheOn(), {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("60")},
                    reconnect(), userAgent()};
        return c;
    }
    // A live channel keeps what it received on disk, so a pause goes on
    // receiving and the viewer can go back: up to liveBufferSeconds ahead of
    // what plays (with the cache on, mpv's "cache-secs" is the bound, not
    // the read-ahead), and what played behind it, both within their bytes.
    c.diskBuffer = liveBufferDir();
    c.bufferBytes = c.backBufferBytes = c.diskBuffer.isEmpty() ? kLiveMemoryBytes : 2048 * MiB;
    const QString seconds = QString::number(liveBufferSeconds);
    c.tuning = {networkTimeout(),
                cacheOn(),
                {QStringLiteral("cache-secs"), seconds},
                {QStringLiteral("demuxer-readahead-secs"), seconds},
                {QStringLiteral("demuxer-seekable-cache"), QStringLiteral("yes")},
                quickProbe(),
                reconnect(),
                userAgent()};
    c.tolerant = true;
    return c;
}

PlayerConfig PlayerConfig::preview()
{
    PlayerConfig c;
    c.bufferBytes = c.backBufferBytes = 32 * MiB;
    c.tuning = {userAgent(), networkTimeout(), quickProbe()};
    c.tolerant = true;
    return c;
}

PlayerConfig PlayerConfig::cell()
{
    // Up to four of them play at once.
    PlayerConfig c;
    c.bufferBytes = 24 * MiB;
    // A cell never seeks back: what it has played would only pile up, to
    // the full buffer per cell within minutes of a usual stream.
    c.backBufferBytes = 4 * MiB;
    c.tuning = {userAgent(),
                networkTimeout(),
                cacheOn(),
                reconnect(),
                // Nor may the played part take the forward buffer a live
                // stream leaves unused (mpv's default): it grew by the
                // stream's rate to 28 MiB a cell.
                {QStringLiteral("demuxer-donate-buffer"), QStringLiteral("no")},
                // A decoder makes as many threads as the processor has cores
                // (up to 16), each with pictures and an allocator cache of its
                // own: most of what four cells held. A small picture among
                // four needs two; the first frame comes no later.
                {QStringLiteral("vd-lavc-threads"), QStringLiteral("2")}};
    c.tolerant = true;
    c.plainScaling = true;
    return c;
}

void Player::prepare()
{
    static bool started = false;
    if (std::exchange(started, true))
        return;
    std::setlocale(LC_NUMERIC, "C");
    quietPlayerLibraries();
    arrangeExit();
    static std::thread worker;
    try {
        worker = std::thread([] {
            PlayerLibrary::load();
            makeFfmpegLogKeeper();
        });
    } catch (const std::system_error&) {
        return; // the first player makes it, then
    }
    // Added after the others, so run before them: the keeper is whole before it goes.
    qAddPostRoutine([] {
        if (worker.joinable())
            worker.join();
    });
}

Player::Player(const PlayerConfig& config, QObject* parent) : QObject(parent)
{
    ++::instances;
    // mpv refuses to start under a locale whose decimal mark is not a point.
    std::setlocale(LC_NUMERIC, "C");
    quietPlayerLibraries();
    PlayerLibrary::load();
    holdFfmpegLog();
    _mpv = mpv_create();
    if (!_mpv)
        return;
    const QByteArray buffer = QByteArray::number(config.bufferBytes);
    const QByteArray backBuffer = QByteArray::number(config.backBufferBytes);
    const QByteArray audio = config.audioOutput.toUtf8();
    const std::pair<const char*, const char*> options[] = {
        {"vo", "libmpv"},
        {"title", "Miral TV"},
        {"demuxer-max-bytes", buffer.constData()},
        {"demuxer-max-back-bytes", backBuffer.constData()},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"audio-display", "no"},
        // The end shows as eof-reached only with keep-open; without the pause
        // the next file starts playing on its own.
        {"keep-open", "yes"},
        {"keep-open-pause", "no"},
        {"sub-font-size", "32"},
        {"sub-color", "#FFFFFFFF"},
        {"sub-back-color", "#99000000"},
        {"sub-margin-y", "24"},
    };
    withoutScripts(_mpv);
    for (const auto& [name, value] : options)
        mpv_set_option_string(_mpv, name, value);
    if (!config.diskBuffer.isEmpty()) {
        // The file is unlinked as soon as it is made: nothing is left behind
        // when the player, or the program, goes.
        const QByteArray dir = QFile::encodeName(config.diskBuffer);
        if (mpv_set_option_string(_mpv, "cache-dir", dir.constData()) < 0 ||
            mpv_set_option_string(_mpv, "cache-on-disk", "yes") < 0) {
            // Bytes meant for a file must not end up in memory.
            const QByteArray bytes = QByteArray::number(kLiveMemoryBytes);
            mpv_set_option_string(_mpv, "cache-on-disk", "no");
            mpv_set_option_string(_mpv, "demuxer-max-bytes", bytes.constData());
            mpv_set_option_string(_mpv, "demuxer-max-back-bytes", bytes.constData());
            logLine("motor", QStringLiteral("sin búfer en disco: el directo se guarda en memoria"));
        }
    }
    if (config.plainScaling) {
        // The OpenGL surface's filters, then the software surface's.
        for (const char* name : {"scale", "dscale", "cscale", "sws-scaler", "zimg-scaler"})
            mpv_set_option_string(_mpv, name, "bilinear");
        for (const char* name : {"dither-depth", "correct-downscaling", "linear-downscaling", "sigmoid-upscaling"})
            mpv_set_option_string(_mpv, name, "no");
        for (const char* name : {"sws-fast", "zimg-fast"})
            mpv_set_option_string(_mpv, name, "yes");
    }

    const QByteArray hwdec = qEnvironmentVariableIsSet("MIRALTV_HWDEC") ? qgetenv("MIRALTV_HWDEC")
                                                                          : config.hwdec.toUtf8();
    if (!hwdec.isEmpty() && mpv_set_option_string(_mpv, "hwdec", hwdec.constData()) < 0)
        logLine("motor", QStringLiteral("decodificación: valor no válido ") + QString::fromUtf8(hwdec));
    if (!audio.isEmpty())
        mpv_set_option_string(_mpv, "ao", audio.constData());
#ifdef Q_OS_LINUX
    // The desktop's sound servers, then the sound card, then none. mpv's own
    // list goes on to SDL, whose audio start can hang for good on a machine
    // without a sound device, holding the player (and whoever waits on it).
    else if (mpv_set_option_string(_mpv, "ao", "pipewire,pulse,alsa,null") < 0)
        logLine("motor", QStringLiteral("salida de sonido por defecto de mpv"));
#endif

    // A key-value option whose value holds commas: set as a map, not as text.
    char* key = const_cast<char*>("protocol_whitelist");
    mpv_node value{};
    value.format = MPV_FORMAT_STRING;
    value.u.string = const_cast<char*>(kProtocols);
    mpv_node_list list{1, &value, &key};
    mpv_node map{};
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &list;
    mpv_set_option(_mpv, "demuxer-lavf-o", MPV_FORMAT_NODE, &map);

    if (mpv_initialize(_mpv) < 0) {
        mpv_terminate_destroy(_mpv);
        _mpv = nullptr;
        return;
    }
    mpv_request_log_messages(_mpv, "warn");
    mpv_observe_property(_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(_mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(_mpv, CoreIdle, "core-idle", MPV_FORMAT_FLAG);
    mpv_observe_property(_mpv, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(_mpv, Volume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(_mpv, TrackList, "track-list", MPV_FORMAT_NODE);
    mpv_observe_property(_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(_mpv, IdleActive, "idle-active", MPV_FORMAT_FLAG);
    mpv_observe_property(_mpv, CacheState, "demuxer-cache-state", MPV_FORMAT_NODE);
    mpv_set_wakeup_callback(_mpv, &Player::_wakeup, this);

    if (!config.tuning.isEmpty() || config.tolerant) {
        _tuning = true;
        _tune(config.tuning, config.tolerant);
    }
}

// A file opened before the tuning would play without it (no user agent, no
// time-out): opens wait until it is done, failed or not.
QCoro::Task<void> Player::_tune(QList<std::pair<QString, QString>> tuning, bool tolerant)
{
    QPointer<Player> self(this);
    bool ok = true;
    for (const auto& [name, value] : tuning) {
        ok = co_await setProperty(name, value);
        if (!self)
            co_return;
        if (!ok)
            break;
    }
    if (ok && tolerant)
        co_await motor::modoTolerante(this);
    if (!self)
        co_return;
    _tuning = false;
    _releaseOpens();
}

Player::~Player()
{
    --::instances;
    emit aboutToBeDestroyed();
    if (_mpv) {
        // After this returns mpv calls nothing of ours any more.
        mpv_set_wakeup_callback(_mpv, nullptr, nullptr);
        terminateAside(_mpv);
    }
    for (auto& [id, answer] : _waiting) {
        answer->ok = false;
        resumeLater(answer->waiter);
    }
    for (std::coroutine_handle<> waiter : _heldOpens)
        resumeLater(waiter);
}

void Player::holdForSurface(bool hold)
{
    _held = hold;
    if (!hold)
        _releaseOpens();
}

void Player::_releaseOpens()
{
    if (_held || _tuning)
        return;
    for (std::coroutine_handle<> waiter : std::exchange(_heldOpens, {}))
        resumeLater(waiter);
}

void Player::_wakeup(void* self)
{
    auto* player = static_cast<Player*>(self);
    if (!player->_wakePending.exchange(true))
        QMetaObject::invokeMethod(player, &Player::_drain, Qt::QueuedConnection);
}

void Player::_drain()
{
    _wakePending = false;
    // A signal handler may delete the player: stop as soon as it is gone.
    QPointer<Player> self(this);
    while (self && _mpv) {
        mpv_event* event = mpv_wait_event(_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        _handle(*event);
    }
}

void Player::_handle(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY: _answer(event.reply_userdata, event.error >= 0); break;
    case MPV_EVENT_FILE_LOADED:
        _loaded = true;
        if (_pendingSeek >= 0)
            seek(std::exchange(_pendingSeek, -1));
        break;
    case MPV_EVENT_END_FILE: _loaded = false; break;
    case MPV_EVENT_START_FILE: {
        if (!_replacingRequest)
            _replacing = false;
        _loaded = false;
        _pendingSeek = -1;
        _ownIdle = false;
        _eof = false;
        QPointer<Player> self(this);
        // The last file's buffer went with it.
        _setBuffer(0, 0);
        if (self)
            _setCompleted(false);
        if (self)
            _setBuffering(true);
        if (self)
            emit fileStarted();
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* log = static_cast<const mpv_event_log_message*>(event.data);
        // Fatal lines too: they end the file as surely as errors do.
        if (log->log_level > MPV_LOG_LEVEL_ERROR)
            break;
        const QString text = QString::fromUtf8(log->text).trimmed();
        if (reportable(log->prefix, text))
            emit errorOccurred(motor::sinUrls(text));
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* p = static_cast<const mpv_event_property*>(event.data);
        const bool present = p->format != MPV_FORMAT_NONE && p->data;
        const double number = present && p->format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(p->data) : 0;
        const bool flag = present && p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0;
        const auto* node = present && p->format == MPV_FORMAT_NODE ? static_cast<const mpv_node*>(p->data) : nullptr;
        _onProperty(event.reply_userdata, node, number, flag, present);
        break;
    }
    default: break;
    }
}

void Player::_onProperty(uint64_t id, const mpv_node* node, double number, bool flag, bool present)
{
    switch (id) {
    case TimePos: {
        // The file being replaced plays on until the new one starts: its
        // positions would pass for the new file's.
        if (_replacing)
            break;
        _position = number;
        const bool moved = std::abs(number - _lastSentPosition) >= kPositionStep ||
                           (number > 0) != (_lastSentPosition > 0) || number < _lastSentPosition;
        if (moved) {
            _lastSentPosition = number;
            emit positionChanged(number);
        }
        break;
    }
    case Duration:
        if (number != _duration) {
            _duration = number;
            emit durationChanged(number);
        }
        break;
    case Volume:
        if (present && number != _volume) {
            _volume = number;
            emit volumeChanged(number);
        }
        break;
    case EofReached: {
        _eof = flag;
        QPointer<Player> self(this);
        if (flag)
            _setCompleted(true);
        if (self)
            _updatePlaying();
        break;
    }
    case CoreIdle:
        if (flag == _coreIdle)
            break;
        _coreIdle = flag;
        if (!flag) {
            _ownIdle = false;
            _setBuffering(false);
        } else if (_ownIdle) {
            _ownIdle = false;
        } else {
            _setBuffering(true);
        }
        break;
    case PausedForCache:
        if (flag != _pausedForCache) {
            _pausedForCache = flag;
            _setBuffering(flag);
        }
        break;
    case Pause:
        _paused = _pauseWanted = flag;
        _updatePlaying();
        break;
    case IdleActive:
        if (flag != _idle) {
            _idle = flag;
            emit idleChanged(flag);
        }
        _updatePlaying();
        break;
    case CacheState:
        if (_replacing)
            break;
        if (node && node->format == MPV_FORMAT_NODE_MAP)
            _readBuffer(*node);
        else
            _setBuffer(0, 0);
        break;
    case TrackList:
        if (node && node->format == MPV_FORMAT_NODE_ARRAY)
            _readTracks(*node);
        else if (!_audio.isEmpty() || !_subtitles.isEmpty())
            _readTracks(mpv_node{});
        break;
    default: break;
    }
}

// The seekable range that holds the position (mpv may keep several after
// seeks), else the last one.
void Player::_readBuffer(const mpv_node& state)
{
    const mpv_node* ranges = nodeValue(state, "seekable-ranges");
    double start = 0, end = 0;
    if (ranges && ranges->format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < ranges->u.list->num; ++i) {
            const mpv_node& range = ranges->u.list->values[i];
            if (range.format != MPV_FORMAT_NODE_MAP)
                continue;
            const mpv_node* from = nodeValue(range, "start");
            const mpv_node* to = nodeValue(range, "end");
            if (!from || !to || from->format != MPV_FORMAT_DOUBLE || to->format != MPV_FORMAT_DOUBLE)
                continue;
            start = from->u.double_;
            end = to->u.double_;
            if (_position >= start && _position <= end)
                break;
        }
    }
    _setBuffer(start, end);
}

void Player::_setBuffer(double start, double end)
{
    if (start == _bufferStart && end == _bufferEnd)
        return;
    _bufferStart = start;
    _bufferEnd = end;
    emit bufferChanged();
}

void Player::_setBuffering(bool buffering)
{
    if (buffering == _buffering)
        return;
    _buffering = buffering;
    emit bufferingChanged(buffering);
}

void Player::_setCompleted(bool completed)
{
    if (completed == _completed)
        return;
    _completed = completed;
    emit completedChanged(completed);
}

void Player::_updatePlaying()
{
    const bool playing = !_idle && !_paused && !_eof;
    if (playing == _playing)
        return;
    _playing = playing;
    emit playingChanged(playing);
}

void Player::_readTracks(const mpv_node& list)
{
    QList<Track> audio, subtitles;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node& item = list.u.list->values[i];
            if (item.format != MPV_FORMAT_NODE_MAP)
                continue;
            Track t;
            if (const mpv_node* id = nodeValue(item, "id"); id && id->format == MPV_FORMAT_INT64)
                t.id = static_cast<int>(id->u.int64);
            if (const mpv_node* sel = nodeValue(item, "selected"); sel && sel->format == MPV_FORMAT_FLAG)
                t.selected = sel->u.flag != 0;
            t.title = nodeText(item, "title");
            t.lang = nodeText(item, "lang");
            t.codec = nodeText(item, "codec");
            const QString type = nodeText(item, "type");
            if (type == QLatin1String("audio"))
                audio << t;
            else if (type == QLatin1String("sub"))
                subtitles << t;
        }
    }
    if (audio == _audio && subtitles == _subtitles)
        return;
    _audio = audio;
    _subtitles = subtitles;
    emit tracksChanged();
}

void Player::_answer(uint64_t id, bool ok)
{
    if (_replacingRequest && id == _replacingRequest) {
        // The new file starts next; a refused one never does.
        _replacingRequest = 0;
        _replacing = ok;
    }
    const auto found = _waiting.find(id);
    if (found == _waiting.end())
        return;
    _Answer* answer = found->second;
    _waiting.erase(found);
    answer->ok = ok;
    resumeLater(answer->waiter);
}

QCoro::Task<bool> Player::setProperty(QString name, QString value)
{
    if (!_mpv)
        co_return false;
    const uint64_t id = _nextRequest++;
    const QByteArray n = name.toUtf8(), v = value.toUtf8();
    const char* text = v.constData();
    if (mpv_set_property_async(_mpv, id, n.constData(), MPV_FORMAT_STRING, &text) < 0)
        co_return false;
    co_return co_await _Answer{this, id, false, {}};
}

QCoro::Task<bool> Player::open(QString url, double startSeconds)
{
    if (!_mpv)
        co_return false;
    if (_held || _tuning) {
        QPointer<Player> self(this);
        co_await _Release{this};
        if (!self)
            co_return false;
    }
    const uint64_t id = _nextRequest++;
    QByteArray u = url.toUtf8();
    QByteArray options = startSeconds > 0 ? "start=" + QByteArray::number(startSeconds, 'f', 3) : QByteArray();
    const char* keys[] = {"name", "url", "flags", "options"};
    const char* values[] = {"loadfile", u.constData(), "replace", options.constData()};
    mpv_node items[4];
    for (int i = 0; i < 4; ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = const_cast<char*>(values[i]);
    }
    mpv_node_list list{options.isEmpty() ? 3 : 4, items, const_cast<char**>(keys)};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &list;
    if (mpv_command_node_async(_mpv, id, &command) < 0)
        co_return false;
    _replacing = true;
    _replacingRequest = id;
    co_return co_await _Answer{this, id, false, {}};
}

void Player::_setFlag(const char* name, bool value)
{
    if (!_mpv)
        return;
    int flag = value ? 1 : 0;
    mpv_set_property_async(_mpv, 0, name, MPV_FORMAT_FLAG, &flag);
}

void Player::_command(std::initializer_list<const char*> args)
{
    if (!_mpv)
        return;
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    mpv_command_async(_mpv, 0, argv.data());
}

void Player::play()
{
    _ownIdle = false;
    _pauseWanted = false;
    _setFlag("pause", false);
}

void Player::pause()
{
    _ownIdle = true;
    _pauseWanted = true;
    _setFlag("pause", true);
}

void Player::togglePause()
{
    if (_pauseWanted)
        play();
    else
        pause();
}

int Player::instances()
{
    return ::instances;
}

int Player::terminating()
{
    return ::terminating.load();
}

void Player::stopThen(std::function<void()> then)
{
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    // Never from inside mpv's event handling: `then` may delete the player.
    auto run = [this, once] {
        if (*once)
            QMetaObject::invokeMethod(this, std::exchange(*once, nullptr), Qt::QueuedConnection);
    };
    if (!_mpv || _idle) {
        run();
        return;
    }
    connect(this, &Player::idleChanged, this, [run](bool idle) {
        if (idle)
            run();
    });
    // An mpv that never says it stopped must not keep the rest waiting.
    QTimer::singleShot(stopWaitMs, this, run);
    stop();
}

void Player::stop()
{
    _ownIdle = true;
    _command({"stop"});
}

void Player::seek(double seconds)
{
    // mpv refuses to seek in a file that is still opening: the seek waits for it.
    if (!_loaded) {
        _pendingSeek = std::max(0.0, seconds);
        return;
    }
    const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 3);
    _command({"seek", target.constData(), "absolute"});
}

void Player::setVolume(double volume)
{
    if (!_mpv)
        return;
    double v = std::clamp(volume, 0.0, 100.0);
    mpv_set_property_async(_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &v);
}

QString Player::decoder() const
{
    if (!_mpv)
        return {};
    char* text = mpv_get_property_string(_mpv, "hwdec-current");
    const QString name = text ? QString::fromUtf8(text) : QStringLiteral("no");
    mpv_free(text);
    return name.isEmpty() ? QStringLiteral("no") : name;
}

QString Player::currentAudio() const
{
    for (const Track& t : _audio)
        if (t.selected)
            return QString::number(t.id);
    return QStringLiteral("no");
}

QString Player::currentSubtitle() const
{
    for (const Track& t : _subtitles)
        if (t.selected)
            return QString::number(t.id);
    return QStringLiteral("no");
}

void Player::_setText(const char* name, const QString& value)
{
    if (!_mpv)
        return;
    const QByteArray v = value.toUtf8();
    const char* text = v.constData();
    mpv_set_property_async(_mpv, 0, name, MPV_FORMAT_STRING, &text);
}

void Player::selectAudio(const QString& id)
{
    _setText("aid", id);
}

void Player::selectSubtitle(const QString& id)
{
    _setText("sid", id);
}

namespace motor {

QCoro::Task<bool> modoTolerante(Player* player)
{
    QPointer<Player> p(player);
    if (!p || !co_await p->setProperty(QStringLiteral("initial-audio-sync"), QStringLiteral("no")) || !p)
        co_return false;
    co_return co_await p->setProperty(QStringLiteral("video-sync"), QStringLiteral("desync"));
}

bool errorSinCorte(const QString& message)
{
    const QString m = message.toLower();
    for (const char* harmless : {"decoding", "audio device", "audio output", "no sound"})
        if (m.contains(QLatin1String(harmless)))
            return true;
    return false;
}

QString codigo(const QString& message)
{
    const QString m = message.toLower();
    if (m.contains(QLatin1String("recognize file format")) || m.contains(QLatin1String("unrecognized")))
        return QStringLiteral("PARSING_CONTAINER_UNSUPPORTED");
    if (m.contains(QLatin1String("failed to open")) || m.contains(QLatin1String("loading failed")))
        return QStringLiteral("IO_NETWORK_CONNECTION_FAILED");
    return QStringLiteral("NO_ARRANCA");
}

QString sinUrls(const QString& text)
{
    // With a scheme; a host with a port or a path (tv.example.com:8080/live/…,
    // 10.0.0.5:80); or a stream path alone: each may carry the credentials.
    static const QRegularExpression url(QStringLiteral("\\w+://\\S+"
                                                       "|\\b(?:[A-Za-z0-9-]+\\.)+[A-Za-z0-9-]+(?::\\d{1,5})?/\\S*"
                                                       "|\\b[A-Za-z0-9.-]+:\\d{1,5}\\b(?:/\\S*)?"
                                                       "|/(?:live|movie|series|timeshift)/\\S+"));
    QString out = text;
    return out.replace(url, QStringLiteral("[url]"));
}

} // namespace motor
