// The player page on a channel's past programmes. A request names a minute
// of the programme on the server's clock and is made again at every seek;
// the line's form is the one remembered for it, and the other is tried once,
// quietly, when a request in it does not play.
#include "pages/player/player_screen.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/platform/prefs.h"
#include "frame/services.h"
#include "pages/player/player_controls.h"
#include "pages/player/player_overlays.h"

#include <qcoro/qcorotask.h>

void PlayerScreen::_playCatchup(qint64 fromMs, bool fresh)
{
    const std::optional<CatchupPlay>& catchup = item().catchup;
    if (!catchup)
        return;
    if (fresh)
        _formSwitched = false;
    _catchupFrom = fromMs;
    _attemptFailed = false;
    _started = false;
    _error.reset();
    _retryTimer.reset();
    _bufferTimer.reset();
    // The bar shows where the request goes while it loads.
    _position = double(fromMs - catchup->startMs) / 1000.0;
    _rebuild();
    _armWait();
    _player->play();
    _openItem(_index);
}

void PlayerScreen::_catchupSeek(double seconds)
{
    const std::optional<CatchupPlay>& catchup = item().catchup;
    if (!catchup)
        return;
    const double to = std::clamp(seconds, 0.0, qMax(0.0, catchup->lengthSeconds() - 1));
    _playCatchup(catchup->startMs + qint64(to * 1000.0), true);
}

void PlayerScreen::_catchupFailed(const QString& code, const QString& detail)
{
    if (_attemptFailed)
        return;
    _attemptFailed = true;
    if (!_formSwitched) {
        // Lines speak one form or the other; which one is not for the user to hear about.
        _formSwitched = true;
        _form = otherForm(_form);
        logLine("catchup", QStringLiteral("se prueba la otra forma (%1)").arg(motor::sinUrls(detail)));
        _playCatchup(_catchupFrom, false);
        return;
    }
    _fail(code, detail);
}

// The stream ended. Lines may serve less than was asked for: while much of
// the programme is left and this stream gave some of it, the rest is asked
// for; at the programme's end the channel goes on live.
void PlayerScreen::_catchupEnded()
{
    const std::optional<CatchupPlay>& catchup = item().catchup;
    if (!_started) {
        _catchupFailed(QStringLiteral("NO_ARRANCA"), QStringLiteral("terminó sin imagen"));
        return;
    }
    const double askedFrom = double(_catchupFrom - catchup->startMs) / 1000.0;
    const bool gaveSome = _position - askedFrom >= 10;
    if (gaveSome && _position < catchup->lengthSeconds() - 60) {
        _playCatchup(catchup->startMs + qint64(_position * 1000.0), true);
        return;
    }
    _goLive();
}

std::optional<EpgEntry> PlayerScreen::_fromStartProgramme() const
{
    const PlayItem& current = item();
    if (!live() || !current.archive)
        return std::nullopt;
    const int onAir = player::onAir(_epg, _services.clock.now()).first;
    if (onAir < 0)
        return std::nullopt;
    return _epg.at(onAir);
}

void PlayerScreen::_fromStart()
{
    const std::optional<EpgEntry> programme = _fromStartProgramme();
    if (!programme)
        return;
    PlayItem& current = _items[_index];
    current.catchup =
        current.archive(programme->start.toMSecsSinceEpoch(), programme->stop.toMSecsSinceEpoch(), programme->title);
    _open(_index);
}

void PlayerScreen::_goLive()
{
    if (!catchingUp())
        return;
    _items[_index].catchup.reset();
    _open(_index);
}
