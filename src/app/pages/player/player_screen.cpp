#include "pages/player/player_screen.h"

#include "core/clock.h"
#include "core/display_text.h"
#include "core/platform/prefs.h"
#include "core/remote_config.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "pages/player/player_controls.h"
#include "pages/player/player_overlays.h"
#include "ui/ad_overlay.h"
#include "ui/buttons.h"
#include "ui/channel_down.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "ui/video_surface.h"

#include <QActionGroup>
#include <QHash>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <qcoro/qcorotask.h>

using std::chrono::milliseconds;

namespace {

const QString kVolumeKey = QStringLiteral("volume");

milliseconds toMs(double seconds)
{
    return milliseconds(qint64(seconds * 1000.0));
}

// "{channel} · {start} – {stop}", with the day when it was not today.
QString catchupSubtitle(const PlayItem& item, const QDate& today)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(item.catchup->startMs);
    const QDateTime stop = QDateTime::fromMSecsSinceEpoch(item.catchup->stopMs);
    QString times = clockText(start) + QStringLiteral(" – ") + clockText(stop);
    if (start.date() != today)
        times = start.toString(QStringLiteral("dd/MM ")) + times;
    return item.title + QStringLiteral(" · ") + times;
}

// The audio and subtitle tracks chosen per item (by its address), for as
// long as the program runs: an item opened again plays them again.
struct TrackChoice {
    QString audio;
    QString subtitle;
};

QHash<QString, TrackChoice>& trackChoices()
{
    static QHash<QString, TrackChoice> choices;
    return choices;
}

constexpr int kAudioPending = 1;
constexpr int kSubtitlePending = 2;

bool offers(const QList<Track>& tracks, const QString& id)
{
    if (id == QLatin1String("auto") || id == QLatin1String("no"))
        return true;
    return std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) { return QString::number(t.id) == id; });
}

// Follows the page's current item, so its opener learns where it ended.
std::shared_ptr<int> followItem(PlayerScreen* page)
{
    auto last = std::make_shared<int>(page->index());
    QObject::connect(page, &PlayerScreen::itemChanged, page, [last](int index) { *last = index; });
    return last;
}

void setFullScreen(QWidget* window, bool on)
{
    const Qt::WindowStates state = window->windowState();
    window->setWindowState(on ? state | Qt::WindowFullScreen : state & ~Qt::WindowFullScreen);
}

} // namespace

PlayerScreen::PlayerScreen(Services& services, QList<PlayItem> items, int startIndex, EpgLoader epg,
                           const PlayerConfig& config, QWidget* parent)
    : QWidget(parent), _services(services), _items(std::move(items)), _epgLoader(std::move(epg))
{
    Q_ASSERT(!_items.isEmpty());
    _index = std::clamp(startIndex, 0, int(_items.size()) - 1);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Brand::color(Brand::black));
    setPalette(black);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    // Children are stacked in the order they are made: this is the layer order.
    _player = new Player(config, this);
    _surface = VideoSurface::create(_player, this);
    _surface->setMouseTracking(true);
    _controls = new PlayerControls(services.clock, services.images, this);
    // Holds the advertising of live items in its place over the picture.
    _adLayer = new QWidget(this);
    _adLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&services.config, &RemoteConfig::changed, this, [this] {
        if (_ads)
            _ads->setSettings(AdSettings::from(_services.config.ads()));
    });
    _spinner = new CircularSpinner(48, 4, this);
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    _note = new LoadingNote(this);
    _note->hide();
    _downOverlay = new ChannelDownOverlay(false, this);
    _downOverlay->hide();
    _errorView = new ErrorView(this);
    _errorView->hide();
    connect(_errorView, &ErrorView::backRequested, this, &PlayerScreen::_close);
    connect(_errorView, &ErrorView::reportRequested, this, [this] { _reportar(QStringLiteral("no_carga")); });
    connect(_errorView, &ErrorView::retryRequested, this, &PlayerScreen::_retry);
    _banner = new ChannelBanner(services.images, this);
    _banner->hide();
    _list = new ChannelListPanel(services.images, this);
    _list->hide();
    if (_items.first().live) {
        QList<ChannelRow> rows;
        rows.reserve(_items.size());
        for (const PlayItem& item : std::as_const(_items))
            rows << ChannelRow{item.number, item.logo, item.title, item.streamId};
        _list->view()->setRows(std::move(rows));
        _list->view()->setNowNext(services.nowNext);
    }
    connect(_list->view(), &ChannelListView::activated, this, [this](int row) {
        // The channel chosen again while on its past: its live stream.
        if (row == _index && catchingUp())
            _goLive();
        else
            _open(row);
    });
    connect(_list, &ChannelListPanel::closeRequested, this, [this] {
        _listOpen = false;
        _rebuild();
    });

    connect(_controls, &PlayerControls::back, this, &PlayerScreen::_close);
    connect(_controls, &PlayerControls::report, this, [this] { _reportar(); });
    connect(_controls, &PlayerControls::toggleList, this, &PlayerScreen::_toggleList);
    connect(_controls, &PlayerControls::previous, this, [this] {
        if (_hasPrev())
            _zap(-1);
    });
    connect(_controls, &PlayerControls::next, this, [this] {
        if (_hasNext())
            _zap(1);
    });
    connect(_controls, &PlayerControls::playPause, this, &PlayerScreen::_togglePause);
    connect(_controls, &PlayerControls::pictureClicked, _player, &Player::togglePause);
    connect(_controls, &PlayerControls::muteToggled, this, &PlayerScreen::_mute);
    connect(_controls, &PlayerControls::volumeSet, this, &PlayerScreen::_setVolume);
    connect(_controls, &PlayerControls::seekTo, this, [this](double s) {
        if (catchingUp())
            _catchupSeek(s);
        else if (!live())
            _player->seek(qMax(0.0, s));
    });
    connect(_controls, &PlayerControls::fromStart, this, &PlayerScreen::_fromStart);
    connect(_controls, &PlayerControls::goLive, this, &PlayerScreen::_goLive);
    connect(_controls, &PlayerControls::toLivePoint, this, &PlayerScreen::_toLivePoint);
    connect(_controls, &PlayerControls::wheelSteps, this, [this](int steps) { _volume(5.0 * steps); });
    connect(_controls, &PlayerControls::audioMenu, this, [this](QWidget* b) { _trackMenu(true, b); });
    connect(_controls, &PlayerControls::subtitleMenu, this, [this](QWidget* b) { _trackMenu(false, b); });
    connect(_controls, &PlayerControls::fullscreen, this, &PlayerScreen::_toggleFullscreen);
    connect(_controls, &PlayerControls::barsShownChanged, this, [this](bool shown) {
        if (shown)
            unsetCursor();
        else
            setCursor(Qt::BlankCursor);
    });
    setCursor(Qt::BlankCursor);

    connect(_player, &Player::positionChanged, this, &PlayerScreen::_onPosition);
    connect(_player, &Player::durationChanged, this, [this](double d) {
        // A catch-up stream may hold less than the programme; the bar spans the programme.
        if (catchingUp())
            return;
        _duration = d;
        _controls->setTimes(_position, _duration);
    });
    connect(_player, &Player::completedChanged, this, &PlayerScreen::_onCompleted);
    connect(_player, &Player::bufferingChanged, this, &PlayerScreen::_onBuffering);
    connect(_player, &Player::errorOccurred, this, &PlayerScreen::_onError);
    connect(_player, &Player::volumeChanged, this, [this](double v) {
        _services.prefs.setString(kVolumeKey, QString::number(v));
        _controls->setVolume(v);
    });
    connect(_player, &Player::playingChanged, _controls, &PlayerControls::setPlaying);
    connect(_player, &Player::fileStarted, this, &PlayerScreen::_applyTracks);
    connect(_player, &Player::tracksChanged, this, &PlayerScreen::_applyTracks);

    bool known = false;
    const double volume = _services.prefs.getString(kVolumeKey).toDouble(&known);
    _setVolume(known ? volume : 100.0);
    _controls->setVolume(_wantedVolume);

    _saveTimer = _services.clock.start(reportMs, true, [this] { _report(); });
    // Presses and moves anywhere over the page, whichever child takes them.
    qApp->installEventFilter(this);
    _open(_index, true);
}

PlayerScreen::~PlayerScreen()
{
    qApp->removeEventFilter(this);
    *_alive = false;
    _report();
    _saveTimer.reset();
    _retryTimer.reset();
    _bufferTimer.reset();
    _waitTimer.reset();
    _bannerTimer.reset();
    _noteTimer.reset();
    _errorHold.reset();
    _delayTimer.reset();
    // The surface and the player go before the rest of the page, so nothing
    // they report afterwards reaches a half-destroyed page.
    disconnect(_player, nullptr, this, nullptr);
    delete _surface;
    delete _player;
    if (QWidget* w = window(); w && w != this && w->isFullScreen())
        setFullScreen(w, false);
}

QCoro::Task<int> PlayerScreen::open(QWidget* context, Services& services, QList<PlayItem> items, int index,
                                    EpgLoader epg)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || items.isEmpty())
        co_return -1;
    const PlayerConfig config = PlayerConfig::full(items.first().live);
    auto* page = new PlayerScreen(services, std::move(items), index, std::move(epg), config);
    const std::shared_ptr<int> last = followItem(page);
    navigator->push(page);
    co_await navigator->closed(page);
    co_return int(*last);
}

// ---- tuning and opening

void PlayerScreen::_open(int index, bool first)
{
    if (!first)
        _report();
    // From one channel to another the last picture stays, under a label,
    // until the new one's first frame: a frozen picture says the key was
    // heard, black says something broke. Anything else (the same item
    // again, a past programme, the next episode) starts on black.
    const bool zap = !first && index != _index && _items.at(_index).live && _items.at(index).live &&
                     !_items.at(index).catchup;
    const bool pictureUp = _started || _keptPicture;
    // A channel left while on its past is live again when zapped back to.
    const bool changed = index != _index || first;
    if (index != _index)
        _items[_index].catchup.reset();
    _retryTimer.reset();
    _bufferTimer.reset();
    _errorHold.reset();
    _retrying = false;
    _index = index;
    _error.reset();
    _down = false;
    _downCount = 0;
    _cuts = 0;
    _started = false;
    _position = 0;
    _duration = 0;
    // A run of seeks belongs to its item: the next episode, begun by the end
    // they reached, counts its first seek from where it stands.
    _lastSeek.invalidate();
    _epg.clear();
    if (const std::optional<CatchupPlay>& catchup = item().catchup) {
        _form = rememberedCatchupForm(_services.prefs, catchup->formKey);
        _formSwitched = false;
        _attemptFailed = false;
        _catchupFrom = catchup->startMs;
        _duration = catchup->lengthSeconds();
    }
    _renewAds();
    // mpv dropped the last file's buffer with it: whatever plays is live.
    _behind = false;
    _delayTimer.reset();
    // What is on screen until this item's first frame is the last one's
    // (a new page's surface has shown nothing yet).
    _keptPicture = zap && pictureUp;
    if (!_keptPicture && !first)
        setSurfaceBlank(_surface, true);
    _tracksPending = kAudioPending | kSubtitlePending;
    _armNote();
    _rebuild();
    _armWait();
    if (changed)
        emit itemChanged(_index);
    // mpv keeps the pause across files: what is opened is meant to play,
    // also after an error paused the one before.
    _player->play();
    _openItem(index);
}

// Each channel tuned starts the advertising's schedule again (the images'
// rotation goes on); films and episodes have none.
void PlayerScreen::_renewAds()
{
    if (_ads) {
        _ads->hide();
        _ads->deleteLater();
        _ads = nullptr;
    }
    if (!item().live)
        return;
    _ads = new AdOverlay(_services.images, _services.clock, AdSettings::from(_services.config.ads()), _adLayer);
    _ads->setGeometry(_adLayer->rect());
    _ads->show();
}

QCoro::Task<void> PlayerScreen::_openItem(int index)
{
    const std::shared_ptr<bool> alive = _alive;
    const quint64 serial = ++_openSerial;
    const PlayItem item = _items.at(index);
    QString url = item.url;
    double start = item.start ? double(item.start->count()) / 1000.0 : 0.0;
    if (item.catchup) {
        // The line starts at the minute; the rest is skipped inside the stream.
        url = item.catchup->address(_catchupFrom, _form);
        start = double(_catchupFrom - CatchupPlay::requestMoment(_catchupFrom)) / 1000.0;
    }
    co_await _player->open(url, start);
    // A later open replaced this one before mpv took it: that one speaks now.
    if (!*alive || serial != _openSerial || item.catchup)
        co_return;
    if (item.onStart)
        item.onStart();
    if (item.live) {
        _showBanner();
        _loadEpg();
    }
}

void PlayerScreen::_onPosition(double seconds)
{
    // While an item loads mpv says 0: a resume keeps the place it resumes from.
    if (seconds <= 0 && !_started)
        return;
    if (const std::optional<CatchupPlay>& catchup = item().catchup) {
        // The stream starts at the minute asked for, somewhere in the programme.
        const qint64 streamStart = CatchupPlay::requestMoment(_catchupFrom);
        _position = qMax(0.0, double(streamStart - catchup->startMs) / 1000.0 + seconds);
    } else {
        _position = seconds;
    }
    // mpv only reports a duration that differs from the last one: the next
    // episode of a season, as long as the one before, brings none of its own.
    if (_duration <= 0 && seconds > 0 && _player->duration() > 0)
        _duration = _player->duration();
    _controls->setTimes(_position, _duration);
    if (_behind)
        _showDelay();
    if (seconds <= 0)
        return;
    if (!_error && _started && _downCount == 0)
        return;
    const bool rebuild = _started && !_error ? _down : true;
    // The form that brought a picture is the one this line gets first from now on.
    if (const std::optional<CatchupPlay>& catchup = item().catchup;
        catchup && !_started && rememberedCatchupForm(_services.prefs, catchup->formKey) != _form)
        rememberCatchupForm(_services.prefs, catchup->formKey, _form);
    _started = true;
    _downCount = 0;
    _retrying = false;
    _waitTimer.reset();
    _noteTimer.reset();
    _keptPicture = false;
    setSurfaceBlank(_surface, false);
    _applyTracks();
    _tracksPending = 0;
    if (rebuild) {
        _error.reset();
        _down = false;
        _rebuild();
    }
}

void PlayerScreen::_report()
{
    const PlayItem& current = item();
    if (current.live || !_started || _position <= 0 || _duration <= 0 || !current.onProgress)
        return;
    current.onProgress(toMs(_position), toMs(_duration));
}

void PlayerScreen::_onCompleted(bool completed)
{
    // After an error the error view stays; nothing was finished.
    if (!completed || _error)
        return;
    if (catchingUp()) {
        _catchupEnded();
        return;
    }
    if (live()) {
        _channelDown(QStringLiteral("CANAL_CAIDO"), QStringLiteral("la transmisión terminó"));
        return;
    }
    // An end well before the duration is a broken stream, not the end of the
    // film: storing it as finished would lose the user's place. So is an end
    // while resuming after a break, before the picture came back.
    if ((_started || _cuts > 0) && _duration > 120 && _position < _duration - 90) {
        _earlyEnd();
        return;
    }
    const PlayItem& current = item();
    if (_duration > 0 && current.onProgress)
        current.onProgress(toMs(_duration), toMs(_duration));
    if (_hasNext())
        _open(_index + 1);
    else
        _close();
}

// ---- operations

void PlayerScreen::_zap(int delta)
{
    const int j = _index + delta;
    if (j >= 0 && j < _items.size())
        _open(j);
}

void PlayerScreen::_seek(double seconds)
{
    if (live()) {
        _liveSeek(seconds);
        return;
    }
    // The reported position lags a seek by a moment: presses that follow one
    // another quickly (a held key) count on from the last target instead.
    const bool following = _lastSeek.isValid() && _lastSeek.elapsed() < kSeekSettleMs;
    const double from = following ? _seekTarget : catchingUp() ? _position : _player->position();
    _seekTarget = qMax(0.0, from + seconds);
    _lastSeek.start();
    if (catchingUp())
        _catchupSeek(_seekTarget);
    else
        _player->seek(_seekTarget);
}

void PlayerScreen::_setVolume(double volume)
{
    // Kept apart from what mpv last reported, so quick presses add up.
    _wantedVolume = std::clamp(volume, 0.0, 100.0);
    _player->setVolume(_wantedVolume);
}

void PlayerScreen::_volume(double delta)
{
    _setVolume(_wantedVolume + delta);
}

void PlayerScreen::_mute()
{
    if (_wantedVolume > 0) {
        _mutedFrom = _wantedVolume;
        _setVolume(0);
    } else {
        _setVolume(_mutedFrom > 0 ? _mutedFrom : 100);
        _mutedFrom = 0;
    }
}

void PlayerScreen::_toggleFullscreen()
{
    QWidget* w = window();
    _fullscreen = !w->isFullScreen();
    setFullScreen(w, _fullscreen);
    _rebuild();
}

void PlayerScreen::_toggleList()
{
    _listOpen = !_listOpen;
    _rebuild();
}

void PlayerScreen::_loadEpg()
{
    const PlayItem& current = item();
    if (current.streamId && _epgLoader)
        _fetchEpg(_index, *current.streamId);
}

QCoro::Task<void> PlayerScreen::_fetchEpg(int index, int streamId)
{
    const std::shared_ptr<bool> alive = _alive;
    const EpgLoader loader = _epgLoader;
    QList<EpgEntry> answer;
    try {
        answer = co_await loader(streamId);
    } catch (...) {
        co_return; // no guide is shown as no guide
    }
    if (!*alive || _index != index)
        co_return;
    _epg = answer;
    _rebuild();
}

void PlayerScreen::_showBanner()
{
    _bannerOn = true;
    _rebuild();
    _bannerTimer = _services.clock.start(bannerMs, false, [this] {
        _bannerOn = false;
        _rebuild();
    });
}

void PlayerScreen::_close()
{
    if (_closing)
        return;
    _report();
    if (QWidget* w = window(); w != this && w->isFullScreen()) {
        setFullScreen(w, false);
        _fullscreen = false;
    }
    Navigator* navigator = Navigator::of(this);
    if (navigator && navigator->contains(this)) {
        _closing = true;
        navigator->pop(this);
    }
}

// ---- what is shown

bool PlayerScreen::loadingShown() const
{
    return !_spinner->isHidden();
}

QStringList PlayerScreen::loadingTexts() const
{
    return _note->isHidden() ? QStringList() : _note->texts();
}

// The spinner alone at first; what is opened once it takes a while.
void PlayerScreen::_armNote()
{
    _noteDue = false;
    _noteTimer = _services.clock.start(noteMs, false, [this] {
        _noteDue = true;
        _rebuild();
    });
}

void PlayerScreen::_rebuild()
{
    const PlayItem& current = item();
    const bool catchup = current.catchup.has_value();
    if (_shownIndex != _index || _shownCatchup != catchup) {
        _shownIndex = _index;
        _shownCatchup = catchup;
        if (catchup)
            _controls->setItem(current.catchup->title, catchupSubtitle(current, _services.clock.now().date()),
                               current.logo, false, _items.size() > 1, true);
        else
            _controls->setItem(current.title, current.subtitle, current.logo, current.live, _items.size() > 1);
    }
    _controls->setFromStartOffered(_fromStartProgramme().has_value());
    _controls->setFullscreen(_fullscreen);
    _controls->setPlaying(_player->isPlaying());
    _controls->setTimes(_position, _duration);
    _showDelay();
    _adLayer->setVisible(current.live);
    const bool errorShown = _errorShown();
    const bool down = current.live && _down && !errorShown;
    // The down look says what is going on; a spinner under it would only cover its mark.
    const bool spinning = !_started && !errorShown && !down;
    const bool retrying = _retrying || _downCount > 0;
    // Over the picture kept from the last channel a label alone: the
    // spinner would sit in the middle of it.
    const bool zapping = spinning && _keptPicture && !retrying;
    _spinner->setVisible(spinning && !zapping);
    if (zapping) {
        _note->setTexts(zappingText.arg(current.title), QString());
        _note->show();
    } else if (spinning && (_noteDue || retrying)) {
        _note->setTexts(catchup ? current.catchup->title : current.title, retrying ? retryingText : connectingText);
        _note->show();
    } else {
        _note->hide();
    }
    // Advertising only over a picture that plays: never over the spinner,
    // the down look or the error.
    if (_ads)
        _ads->setHeld(!_started || _down || _error.has_value());
    _downOverlay->setVisible(down);
    _errorView->setVisible(errorShown);
    if (_error)
        _errorView->setMessage(*_error);
    if (live() && _bannerOn && !_listOpen) {
        _banner->show(current.logo, current.number, current.title, _epg, _services.clock.now());
        _banner->adjustSize();
    } else {
        _banner->hide();
    }
    const bool list = current.live && _listOpen;
    _list->setVisible(list);
    _controls->setRightInset(list ? ChannelListPanel::panelWidth : 0);
    _layout();
    if (list) {
        // The list's size must be settled before its scroll range is read.
        _list->layout()->activate();
        _list->view()->setPlaying(_index);
        _list->view()->keepPlayingInView();
    }
    emit rebuilt();
}

void PlayerScreen::_layout()
{
    _surface->setGeometry(rect());
    _controls->setGeometry(rect());
    _adLayer->setGeometry(rect());
    if (_ads)
        _ads->setGeometry(_adLayer->rect());
    _downOverlay->setGeometry(rect());
    _errorView->setGeometry(rect());
    const QSize spin = _spinner->sizeHint().isValid() ? _spinner->sizeHint() : QSize(48, 48);
    _spinner->setGeometry(
        QRect(QPoint(0, 0), spin).translated(rect().center() - QPoint(spin.width() / 2, spin.height() / 2)));
    const int noteWidth = std::min({LoadingNote::maxWidth, width() - 48, _note->naturalWidth()});
    const int noteHeight = _note->hasHeightForWidth() ? _note->heightForWidth(noteWidth) : _note->sizeHint().height();
    const int noteTop = _spinner->isHidden() ? (height() - noteHeight) / 2 : _spinner->geometry().bottom() + 17;
    _note->setGeometry((width() - noteWidth) / 2, noteTop, noteWidth, noteHeight);
    const int bannerHeight = _banner->sizeHint().height();
    _banner->setGeometry(24, height() - 90 - bannerHeight, ChannelBanner::boxWidth, bannerHeight);
    _list->setGeometry(width() - ChannelListPanel::panelWidth, 0, ChannelListPanel::panelWidth, height());
}

void PlayerScreen::resizeEvent(QResizeEvent*)
{
    _layout();
    if (_list->isVisible())
        _list->view()->keepPlayingInView();
}

// ---- pointer and keys

bool PlayerScreen::_inside(const QObject* object) const
{
    if (!object->isWidgetType() || !isVisible())
        return false;
    const auto* w = static_cast<const QWidget*>(object);
    return w == this || isAncestorOf(w);
}

bool PlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        if (_inside(watched))
            _controls->wake();
        break;
    case QEvent::MouseButtonPress:
    // The second press of a quick pair reaches widgets as a double click.
    case QEvent::MouseButtonDblClick:
        if (_inside(watched))
            _press(watched, static_cast<QMouseEvent*>(event));
        break;
    case QEvent::KeyPress:
        if (_inside(watched) && _shortcut(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerScreen::keyPressEvent(QKeyEvent* event)
{
    if (!_shortcut(event))
        QWidget::keyPressEvent(event);
}

void PlayerScreen::_press(QObject* target, const QMouseEvent* event)
{
    // A press a child left unhandled climbs to its parents as a new event
    // of its kind with the same time stamp: it is still one press.
    if (event->timestamp() == _lastPressStamp && int(event->type()) == _lastPressType && _lastPressTarget &&
        static_cast<QWidget*>(target)->isAncestorOf(static_cast<QWidget*>(_lastPressTarget.data())))
        return;
    _lastPressStamp = event->timestamp();
    _lastPressType = int(event->type());
    _lastPressTarget = target;
    const qint64 now = _services.clock.nowMs();
    if ((now - _lastTapMs) * 1000 > doublePressUs) {
        _lastTapMs = now;
        return;
    }
    _lastTapMs = 0;
    _toggleFullscreen();
}

bool PlayerScreen::_shortcut(const QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Past programmes zap like their channels.
    const bool isChannel = item().live;
    // Over the error view the keyboard walks its buttons and presses them.
    if (_error && _errorView->isAncestorOf(QApplication::focusWidget())) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right: return false;
        default: break;
        }
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause: _togglePause(); return true;
    case Qt::Key_F:
    case Qt::Key_F11: _toggleFullscreen(); return true;
    case Qt::Key_Escape:
        if (_listOpen)
            _toggleList();
        else if (_fullscreen)
            _toggleFullscreen();
        else
            _close();
        return true;
    case Qt::Key_M: _setVolume(_wantedVolume > 0 ? 0 : 100); return true;
    case Qt::Key_Left: _seek(-10); return true;
    case Qt::Key_Right: _seek(10); return true;
    case Qt::Key_Up:
        if (isChannel)
            _zap(-1);
        else
            _volume(5);
        return true;
    case Qt::Key_Down:
        if (isChannel)
            _zap(1);
        else
            _volume(-5);
        return true;
    case Qt::Key_PageUp: _zap(-1); return true;
    case Qt::Key_PageDown:
    case Qt::Key_N: _zap(1); return true;
    case Qt::Key_L: _toggleList(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isChannel)
            _toggleList();
        else
            _player->togglePause();
        return true;
    case Qt::Key_R: _reportar(); return true;
    case Qt::Key_I:
        if (catchingUp())
            _catchupSeek(0);
        else if (_fromStartProgramme())
            _fromStart();
        else
            return false;
        return true;
    case Qt::Key_V:
        if (!catchingUp())
            return false;
        _goLive();
        return true;
    case Qt::Key_End:
        if (!live())
            return false;
        _toLivePoint();
        return true;
    default: return false;
    }
}

// ---- track menus

void PlayerScreen::_trackMenu(bool audio, QWidget* button)
{
    const QList<player::TrackRow> rows =
        player::trackRows(audio ? _player->audioTracks() : _player->subtitleTracks(),
                          audio ? _player->currentAudio() : _player->currentSubtitle(), audio);
    auto* menu = new QMenu(this);
    menu->setObjectName(audio ? QStringLiteral("audioMenu") : QStringLiteral("subtitleMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 8px; }"));
    auto* group = new QActionGroup(menu);
    for (const player::TrackRow& row : rows) {
        QAction* action = menu->addAction(row.label);
        action->setCheckable(true);
        action->setChecked(row.current);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, audio, id = row.id] { _chooseTrack(audio, id); });
    }
    // Opens upwards from the button's top-left corner, moved in as far as
    // it takes to stay inside the window.
    const QSize size = menu->sizeHint();
    const QRect area(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    const int x = qMax(area.left(), qMin(corner.x(), area.right() + 1 - size.width()));
    const int y = qMax(area.top(), corner.y() - size.height());
    menu->popup(QPoint(x, y));
}

void PlayerScreen::_chooseTrack(bool audio, const QString& id)
{
    TrackChoice& choice = trackChoices()[item().url];
    if (audio) {
        choice.audio = id;
        _tracksPending &= ~kAudioPending;
        _player->selectAudio(id);
    } else {
        choice.subtitle = id;
        _tracksPending &= ~kSubtitlePending;
        _player->selectSubtitle(id);
    }
}

// A choice made for this item before is asked for whenever the file starts
// or its tracks change, until its picture comes: the lists read while the
// file loads may still be the last file's, or lack the track chosen. mpv
// takes a track asked for before the file is read as the one to pick.
void PlayerScreen::_applyTracks()
{
    if (!_tracksPending)
        return;
    const auto found = trackChoices().constFind(item().url);
    if (found == trackChoices().constEnd()) {
        _tracksPending = 0;
        return;
    }
    if ((_tracksPending & kAudioPending) && !found->audio.isEmpty() &&
        offers(_player->audioTracks(), found->audio))
        _player->selectAudio(found->audio);
    if ((_tracksPending & kSubtitlePending) && !found->subtitle.isEmpty() &&
        offers(_player->subtitleTracks(), found->subtitle))
        _player->selectSubtitle(found->subtitle);
}
