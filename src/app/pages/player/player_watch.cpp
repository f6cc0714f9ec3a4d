// The player page's fault watch. A live channel that fails is asked for again
// every few seconds, for as long as the page is open, with the channel-down
// overlay from the second failure in a row; a film or episode that cannot
// start shows the error view, and one whose connection breaks off resumes
// where it was, up to three times. Each run of failures is reported once.
#include "pages/player/player_screen.h"

#include "core/clock.h"
#include "core/fallas.h"
#include "core/log.h"
#include "core/profiles.h"
#include "core/session.h"
#include "frame/services.h"
#include "pages/player/player_overlays.h"
#include "pages/report/report_flow.h"
#include "ui/video_surface.h"

#include <QApplication>
#include <QPointer>

#include <cmath>
#include <qcoro/qcorotask.h>

void PlayerScreen::_armWait()
{
    // A past programme waits as long as its channel would: it is tried in
    // the line's other form before the user hears of it.
    const int wait = live() || catchingUp() ? liveStartMs : filmStartMs;
    _waitTimer = _services.clock.start(wait, false, [this] {
        if (_started)
            return;
        if (catchingUp())
            _catchupFailed(QStringLiteral("NO_ARRANCA"), QStringLiteral("no arrancó en 12 s"));
        else if (live())
            _channelDown(QStringLiteral("NO_ARRANCA"));
        else
            _fail(QStringLiteral("NO_ARRANCA"), QStringLiteral("no arrancó en 30 s"));
    });
}

// Films may buffer as long as they need; a live stream that loads for long
// is as good as down.
void PlayerScreen::_onBuffering(bool buffering)
{
    _bufferTimer.reset();
    if (!live() || !buffering)
        return;
    _bufferTimer = _services.clock.start(bufferingMs, false, [this] {
        if (live())
            _channelDown(QStringLiteral("CANAL_CAIDO"), QStringLiteral("cargando más de 10 s"));
    });
}

void PlayerScreen::_onError(const QString& message)
{
    logLine("mpv", motor::sinUrls(message));
    if (motor::errorSinCorte(message))
        return;
    if (catchingUp()) {
        // Before the picture the request failed; a break in a programme
        // that played shows as its end.
        if (!_started)
            _catchupFailed(motor::codigo(message), message);
        return;
    }
    if (live())
        _channelDown(motor::codigo(message), message);
    else if (!_started)
        _fail(motor::codigo(message), message);
    // A film that already played: a real break shows as an early end.
}

void PlayerScreen::_channelDown(const QString& code, const QString& detail)
{
    // Only the first failure since the channel last played is reported.
    if (_downCount++ == 0)
        _falla(code, detail);
    _started = false;
    // A zap that failed: the last channel's picture would pass for this one's.
    if (std::exchange(_keptPicture, false))
        setSurfaceBlank(_surface, true);
    // From the second failure in a row the down look; before it the spinner
    // says the channel is tried again.
    if (_downCount > 1)
        _down = true;
    _rebuild();
    // Several signs of one failure (an error, then buffering, then the
    // watchdog) make one pending reconnect, not several.
    _bufferTimer.reset();
    _waitTimer.reset();
    _retryTimer = _services.clock.start(reconnectMs, false, [this] {
        _armWait();
        // The stream asked for again is live, with nothing held: it plays
        // from its live point, also when the failure came during a pause.
        _behind = false;
        _delayTimer.reset();
        _showDelay();
        _player->play();
        _player->open(item().url);
    });
}

void PlayerScreen::_fail(const QString& code, const QString& detail)
{
    _waitTimer.reset();
    _falla(code, detail);
    _player->pause();
    _error = errorText;
    _rebuild();
    if (_errorShown())
        _errorView->setFocus(Qt::OtherFocusReason);
}

void PlayerScreen::_falla(const QString& code, const QString& detail)
{
    const PlayItem& current = item();
    _services.fallas.falla(current.nombre(), current.contentType(), motor::sinUrls(detail), code,
                           _services.profiles.currentName(), _services.session.user());
}

// The connection broke off long before the end: from where it was, quietly,
// unless this viewing has broken three times already.
void PlayerScreen::_earlyEnd()
{
    if (_cuts >= 3) {
        _fail(QStringLiteral("SE_CORTO"), QStringLiteral("se cortó %1 veces").arg(_cuts + 1));
        return;
    }
    ++_cuts;
    _falla(QStringLiteral("SE_CORTO"), QStringLiteral("en %1 de %2 min")
                                           .arg(qint64(std::floor(_position / 60)))
                                           .arg(qint64(std::floor(_duration / 60))));
    const double from = _position;
    _started = false;
    _armNote();
    _rebuild();
    _armWait();
    _player->open(item().url, from);
}

void PlayerScreen::_retry()
{
    _downCount = 0;
    // A past programme is asked for again where it failed, in either form.
    if (catchingUp()) {
        _playCatchup(_catchupFrom, true);
        return;
    }
    const bool keyboard = _errorView->isAncestorOf(QApplication::focusWidget());
    _open(_index);
    // A stream that fails again at once would only flash the spinner.
    _retrying = true;
    _errorHold = _services.clock.start(retryShownMs, false, [this] {
        _errorHold.reset();
        _rebuild();
        if (_errorShown())
            _errorView->setFocus(Qt::OtherFocusReason);
    });
    _rebuild();
    if (keyboard)
        setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> PlayerScreen::_reportar(QString motivo)
{
    QPointer<PlayerScreen> self = this;
    // A film waits while the user writes; live TV goes on.
    const bool wasPlaying = !live() && _player->isPlaying();
    if (wasPlaying)
        _player->pause();
    const PlayItem current = item();
    co_await showReportDialog(this, _services, current.nombre(), current.contentType(), motivo);
    if (wasPlaying && self && !_error)
        _player->play();
}
