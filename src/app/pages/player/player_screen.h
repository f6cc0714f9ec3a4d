#pragma once
// The full-screen page that plays a list of items with one player: channels
// with zapping, one movie, or the episodes of a season one after another.
#include "core/motor.h"
#include "core/play_items.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AdOverlay;
class ChannelBanner;
class ChannelDownOverlay;
class ErrorView;
class LoadingNote;
class QKeyEvent;
class QMouseEvent;
class ChannelListPanel;
class CircularSpinner;
class PlayerControls;
class TimerHandle;
struct Services;

class PlayerScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int reportMs = 15'000;
    static constexpr int bannerMs = 6'000;
    // The fault watch: how long an item may take to start, a live stream to
    // buffer, and the wait before a dead channel is asked for again.
    static constexpr int filmStartMs = 30'000;
    static constexpr int liveStartMs = 12'000;
    static constexpr int bufferingMs = 10'000;
    static constexpr int reconnectMs = 3'000;
    static inline const QString errorText = QStringLiteral("No se pudo reproducir este contenido.");
    static constexpr qint64 doublePressUs = 299'999;
    // A start that takes this long says under the spinner what it opens.
    static constexpr int noteMs = 3'000;
    // After "Reintentar" the spinner shows at least this long, so a stream
    // that fails again at once is still seen to have been tried.
    static constexpr int retryShownMs = 1'500;
    static inline const QString connectingText = QStringLiteral("Conectando…");
    // Over the last channel's picture, kept until the next one's first frame.
    static inline const QString zappingText = QStringLiteral("Cargando %1…");
    // A press of ← or → on a live channel moves this far inside its buffer.
    static constexpr double liveStepSeconds = 10;
    static inline const QString retryingText = QStringLiteral("Reintentando…");

    // items is never empty and startIndex lies inside it; `config` is the
    // full player's for the items' kind (PlayerConfig::full).
    PlayerScreen(Services& services, QList<PlayItem> items, int startIndex, EpgLoader epg, const PlayerConfig& config,
                 QWidget* parent = nullptr);
    ~PlayerScreen() override;

    // Pushes the page over `context`'s navigator; completes once it is
    // closed, with the index in `items` of the item it showed last (after
    // zapping, another than `index`), or -1 when nothing was pushed.
    static QCoro::Task<int> open(QWidget* context, Services& services, QList<PlayItem> items, int index,
                                 EpgLoader epg = {});

    // What the page shows, for its views and for tests.
    [[nodiscard]] Player* player() const { return _player; }
    [[nodiscard]] QWidget* videoSurface() const { return _surface; }
    [[nodiscard]] PlayerControls* controls() const { return _controls; }
    [[nodiscard]] ChannelBanner* banner() const { return _banner; }
    [[nodiscard]] ChannelListPanel* channelList() const { return _list; }
    [[nodiscard]] const QList<PlayItem>& items() const { return _items; }
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] const PlayItem& item() const { return _items.at(_index); }
    // A live stream plays: a channel, not one of its past programmes.
    [[nodiscard]] bool live() const { return item().live && !item().catchup; }
    // A channel plays one of its past programmes; position() and duration()
    // are then the programme's, not the stream's.
    [[nodiscard]] bool catchingUp() const { return item().catchup.has_value(); }
    // The form the catch-up request in play was made in.
    [[nodiscard]] CatchupForm catchupForm() const { return _form; }
    [[nodiscard]] bool started() const { return _started; }
    [[nodiscard]] bool fullscreen() const { return _fullscreen; }
    [[nodiscard]] bool listOpen() const { return _listOpen; }
    [[nodiscard]] bool bannerOn() const { return _bannerOn; }
    [[nodiscard]] const QList<EpgEntry>& epg() const { return _epg; }
    [[nodiscard]] double position() const { return _position; }
    [[nodiscard]] double duration() const { return _duration; }
    [[nodiscard]] bool loadingShown() const;
    // The texts under the spinner, empty while none show.
    [[nodiscard]] QStringList loadingTexts() const;
    // The fault watch's state: the error shown, the live channel down (and
    // how many failures in a row), the early ends of this viewing.
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }
    [[nodiscard]] bool down() const { return _down; }
    [[nodiscard]] int downCount() const { return _downCount; }
    [[nodiscard]] int cuts() const { return _cuts; }
    [[nodiscard]] ErrorView* errorView() const { return _errorView; }
    // A zap left the last channel's picture on screen until this one's first frame.
    [[nodiscard]] bool keptPicture() const { return _keptPicture; }
    // A live channel plays from its buffer, behind the live point (paused
    // or gone back); liveDelay() says how far, in seconds (0 while live).
    [[nodiscard]] bool behindLive() const { return _behind; }
    [[nodiscard]] double liveDelay() const;
    [[nodiscard]] ChannelDownOverlay* channelDown() const { return _downOverlay; }

signals:
    // After each rebuild of what the page shows.
    void rebuilt();
    // Another item became the current one (zapping, the next episode), and
    // once for the first item while the page is made.
    void itemChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Page operations, also reached by the controls and the keys.
    void _open(int index, bool first = false);
    void _report();
    void _zap(int delta);
    [[nodiscard]] bool _hasNext() const { return _index < _items.size() - 1; }
    [[nodiscard]] bool _hasPrev() const { return _index > 0; }
    void _seek(double seconds);
    void _volume(double delta);
    void _toggleFullscreen();
    void _loadEpg();
    void _showBanner();
    void _close();
    void _toggleList();
    QCoro::Task<void> _openItem(int index);
    // Catch-up: a request from a moment of the programme (UTC ms); `fresh`
    // lets it fall back to the other form once more.
    void _playCatchup(qint64 fromMs, bool fresh);
    void _catchupSeek(double seconds);
    void _catchupFailed(const QString& code, const QString& detail);
    void _catchupEnded();
    void _fromStart();
    void _goLive();
    // A live channel's buffer: pause, ← and →, "Ir al vivo".
    void _togglePause();
    void _leaveLivePoint();
    void _liveSeek(double seconds);
    void _toLivePoint();
    void _showDelay();
    [[nodiscard]] double _livePoint() const;
    // The live channel's programme on air, when its line keeps it.
    [[nodiscard]] std::optional<EpgEntry> _fromStartProgramme() const;
    // The fault watch (player_watch.cpp).
    void _armWait();
    void _onBuffering(bool buffering);
    void _onError(const QString& message);
    void _channelDown(const QString& code, const QString& detail = {});
    void _fail(const QString& code, const QString& detail);
    void _falla(const QString& code, const QString& detail);
    void _earlyEnd();
    void _retry();
    // The problem report of the current item (flag button, R, the error
    // view); `motivo` a reason key, or "" to ask.
    QCoro::Task<void> _reportar(QString motivo = {});
    QCoro::Task<void> _fetchEpg(int index, int streamId);
    void _onPosition(double seconds);
    void _onCompleted(bool completed);
    void _rebuild();
    void _renewAds();
    void _layout();
    void _press(QObject* target, const QMouseEvent* event);
    bool _shortcut(const QKeyEvent* event);
    void _mute();
    void _setVolume(double volume);
    void _trackMenu(bool audio, QWidget* button);
    void _chooseTrack(bool audio, const QString& id);
    void _applyTracks();
    void _armNote();
    // The error view is up: set, and not held back by a retry just asked for.
    [[nodiscard]] bool _errorShown() const { return _error && !_errorHold; }
    [[nodiscard]] bool _inside(const QObject* object) const;

    Services& _services;
    QList<PlayItem> _items;
    EpgLoader _epgLoader;
    Player* _player = nullptr;
    QWidget* _surface = nullptr;
    PlayerControls* _controls = nullptr;
    QWidget* _adLayer = nullptr;
    AdOverlay* _ads = nullptr; // over live items only, a new one per channel
    CircularSpinner* _spinner = nullptr;
    LoadingNote* _note = nullptr;
    ChannelDownOverlay* _downOverlay = nullptr;
    ErrorView* _errorView = nullptr;
    ChannelBanner* _banner = nullptr;
    ChannelListPanel* _list = nullptr;

    int _index = 0;
    std::unique_ptr<TimerHandle> _saveTimer;
    std::unique_ptr<TimerHandle> _retryTimer;
    std::unique_ptr<TimerHandle> _bufferTimer;
    std::unique_ptr<TimerHandle> _waitTimer;
    std::unique_ptr<TimerHandle> _bannerTimer;
    std::unique_ptr<TimerHandle> _noteTimer;
    std::unique_ptr<TimerHandle> _errorHold;
    std::unique_ptr<TimerHandle> _delayTimer;
    bool _noteDue = false;
    bool _retrying = false;
    // The remembered track choices of the item still to be applied to what
    // mpv plays (bits: 1 audio, 2 subtitles).
    int _tracksPending = 0;
    int _cuts = 0;
    double _position = 0;
    double _duration = 0;
    bool _started = false;
    bool _keptPicture = false;
    // Behind the live point: where the live point stood in the stream's
    // seconds when the page left it, and when (the clock's ms); it moves on
    // with the clock from there.
    bool _behind = false;
    double _livePointAt = 0;
    qint64 _leftLiveMs = 0;
    std::optional<QString> _error;
    int _downCount = 0;
    bool _down = false;
    bool _listOpen = false;
    bool _bannerOn = false;
    QList<EpgEntry> _epg;
    bool _fullscreen = false;
    qint64 _lastTapMs = 0; // the epoch: no press yet
    ulong _lastPressStamp = 0;
    int _lastPressType = 0; // a QEvent::Type
    QPointer<QObject> _lastPressTarget;
    double _mutedFrom = 0;
    double _wantedVolume = 100;
    static constexpr int kSeekSettleMs = 1'000;
    QElapsedTimer _lastSeek;
    double _seekTarget = 0;
    bool _closing = false;
    int _shownIndex = -1;
    bool _shownCatchup = false;
    // Catch-up: the moment the request in play was asked from (UTC ms), its
    // form, whether the other form was tried since the last fresh request,
    // and whether this request already failed (one failure may show as an
    // error and the start watchdog both).
    qint64 _catchupFrom = 0;
    CatchupForm _form = CatchupForm::Path;
    bool _formSwitched = false;
    bool _attemptFailed = false;
    // Cleared first thing on destruction: a task that resumes later leaves the page alone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    // Which open is the latest: an older one that completes late does nothing.
    quint64 _openSerial = 0;
};
