/*
 * Trouble reported by the player or by an expired timer ends in _channelDown, which counts the
 * failure and schedules a reopen. _onPosition closes the loop by clearing the count once playback
 * advances. The _watching flag gates these paths, so a signal arriving before open() or after
 * stop() starts no reconnect.
 */
#include "core/live_watch.h"

#include "core/clock.h"
#include "core/motor.h"

#include <qcoro/qcorotask.h>

LiveWatch::LiveWatch(Player& player, Clock& clock, QObject* parent) : QObject(parent), _player(player), _clock(clock)
{
    connect(&player, &Player::bufferingChanged, this, &LiveWatch::_onBuffering);
    connect(&player, &Player::errorOccurred, this, &LiveWatch::_onError);
    connect(&player, &Player::positionChanged, this, &LiveWatch::_onPosition);
    connect(&player, &Player::completedChanged, this, [this](bool completed) {
        if (completed)
            _channelDown(QStringLiteral("CANAL_CAIDO"), QStringLiteral("la transmisión terminó"));
    });
}

LiveWatch::~LiveWatch() = default;

void LiveWatch::open(const QString& url)
{
    _url = url;
    // Set before the player opens, so a signal raised during that call already belongs to the new
    // run.
    _watching = true;
    _retryTimer.reset();
    _bufferTimer.reset();
    _downCount = 0;
    _setStarted(false);
    _setDown(false);
    _armWait();
    _player.open(url);
}

void LiveWatch::stop()
{
    _watching = false;
    _waitTimer.reset();
    _bufferTimer.reset();
    _retryTimer.reset();
    _downCount = 0;
    _setStarted(false);
    _setDown(false);
}

void LiveWatch::_armWait()
{
    _waitTimer = _clock.start(startMs, false, [this] {
        if (!_started)
            _channelDown(QStringLiteral("NO_ARRANCA"));
    });
}

void LiveWatch::_onBuffering(bool buffering)
{
    // Each buffering change drops the running limit, so stalls of 6 s and 7 s with a break between
    // them never add up to 10 s.
    _bufferTimer.reset();
    if (!_watching || !buffering)
        return;
    _bufferTimer = _clock.start(bufferingMs, false, [this] {
        _channelDown(QStringLiteral("CANAL_CAIDO"), QStringLiteral("cargando más de 10 s"));
    });
}

void LiveWatch::_onError(const QString& message)
{
    if (_watching && !motor::errorSinCorte(message))
        _channelDown(motor::codigo(message), message);
}

void LiveWatch::_onPosition(double seconds)
{
    if (!_watching || seconds <= 0 || (_started && _downCount == 0))
        return;
    _downCount = 0;
    _waitTimer.reset();
    _setStarted(true);
    _setDown(false);
}

void LiveWatch::_channelDown(const QString& code, const QString& detail)
{
    if (!_watching)
        return;
    // The first failure takes the count from 0 to 1 and emits failed; the next makes it 2, which
    // raises down below instead.
    if (_downCount++ == 0)
        emit failed(code, detail);
    _setStarted(false);
    if (_downCount > 1)
        _setDown(true);
    // The signs of one failure (an error, then buffering, then the watchdog)
    // make one pending reconnect.
    _bufferTimer.reset();
    _waitTimer.reset();
    _retryTimer = _clock.start(reconnectMs, false, [this] {
        // Armed again for each attempt, so a reopen that stays silent fails after 12 s and leads
        // to another one 3 s later.
        _armWait();
        _player.open(_url);
    });
}

void LiveWatch::_setDown(bool down)
{
    if (down == _down)
        return;
    _down = down;
    emit downChanged(down);
}

void LiveWatch::_setStarted(bool started)
{
    if (started == _started)
        return;
    _started = started;
    emit startedChanged(started);
}
