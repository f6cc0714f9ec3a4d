// The player page on a live channel's buffer. The full player keeps what
// the line sends on disk (PlayerConfig::full), so a pause goes on receiving
// and ← goes back into what played. The page does not read the live point
// from the buffer's end (a line may send ahead, or stop sending once the
// buffer is full): it notes where it stood when the page left it and lets
// it move on with the clock, so the delay shown is the time the viewer is
// behind the broadcast.
#include "pages/player/player_screen.h"

#include "core/clock.h"
#include "frame/services.h"
#include "pages/player/player_controls.h"

namespace {

// A seek this close to the buffer's end could run past what is held and
// make mpv ask the line to seek, which a live stream cannot.
constexpr double kEdgeSeconds = 1.0;
// "Ir al vivo" where the buffer falls this far short of the live point (it
// filled up during a long pause) asks for the stream again instead.
constexpr double kShortSeconds = 5.0;

} // namespace

double PlayerScreen::_livePoint() const
{
    return _livePointAt + double(_services.clock.nowMs() - _leftLiveMs) / 1000.0;
}

double PlayerScreen::liveDelay() const
{
    if (!_behind)
        return 0;
    // mpv reports a seek's position late: until then the target counts.
    const bool seeking = _lastSeek.isValid() && _lastSeek.elapsed() < kSeekSettleMs;
    return qMax(0.0, _livePoint() - (seeking ? _seekTarget : _player->position()));
}

void PlayerScreen::_togglePause()
{
    if (live() && _started && !_player->pauseWanted())
        _leaveLivePoint();
    _player->togglePause();
}

void PlayerScreen::_leaveLivePoint()
{
    if (_behind || !live())
        return;
    _behind = true;
    _livePointAt = _player->position();
    _leftLiveMs = _services.clock.nowMs();
    // Paused, the delay grows by itself.
    _delayTimer = _services.clock.start(1000, true, [this] { _showDelay(); });
    _showDelay();
}

void PlayerScreen::_liveSeek(double seconds)
{
    const double start = _player->bufferStart(), end = _player->bufferEnd();
    if (!_started || end <= start || (seconds > 0 && !_behind))
        return;
    const bool following = _lastSeek.isValid() && _lastSeek.elapsed() < kSeekSettleMs;
    const double from = following ? _seekTarget : _player->position();
    if (seconds < 0)
        _leaveLivePoint();
    else if (from + seconds >= _livePoint() - kEdgeSeconds) {
        _toLivePoint();
        return;
    }
    _seekTarget = std::clamp(from + seconds, start, qMax(start, end - kEdgeSeconds));
    _lastSeek.start();
    _player->seek(_seekTarget);
    _showDelay();
}

void PlayerScreen::_toLivePoint()
{
    if (!live() || !_behind)
        return;
    const double livePoint = _livePoint();
    const double end = _player->bufferEnd();
    if (livePoint - end > kShortSeconds) {
        _open(_index);
        return;
    }
    _behind = false;
    _delayTimer.reset();
    _seekTarget = qMin(livePoint, end - kEdgeSeconds);
    _lastSeek.start();
    if (_seekTarget > _player->position())
        _player->seek(_seekTarget);
    _player->play();
    _showDelay();
}

void PlayerScreen::_showDelay()
{
    _controls->setLiveDelay(live() && _behind ? std::optional<double>(liveDelay()) : std::nullopt);
}
