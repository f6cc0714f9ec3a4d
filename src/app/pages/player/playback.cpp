#include "pages/player/playback.h"

#include "core/play_items.h"
#include "core/session.h"
#include "frame/services.h"
#include "pages/player/player_screen.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace {

CatchupLine catchupLineWith(const Session& session, const ServerClock& clock)
{
    const Xtream xtream = session.xtream();
    return CatchupLine{xtream.base(), xtream.username(), xtream.password(), clock, catchupFormKey(session.cacheId()),
                       catchupAsHls(session.allowedOutputFormats())};
}

// None while the server's clock is unknown: an address on the wrong clock
// would play another programme.
std::optional<CatchupLine> catchupLineOf(const Session& session)
{
    if (!session.serverClock())
        return std::nullopt;
    return catchupLineWith(session, *session.serverClock());
}

// A programme asked for by name is played whatever is known of the clock
// (a server that never said reads as UTC).
CatchupPlay catchupOf(const Session& session, const LiveChannel& channel, qint64 startMs, qint64 stopMs,
                      const QString& title)
{
    const CatchupLine line = catchupLineWith(session, session.serverClock().value_or(ServerClock()));
    return PlayItems::catchup(line, channel.streamId(), startMs, stopMs, title);
}

QList<PlayItem> channelItems(const Services& services, const QList<LiveChannel>& channels)
{
    return PlayItems::live(services.session.xtream(), services.session.preferHls(), channels,
                           catchupLineOf(services.session));
}

} // namespace

QCoro::Task<void> Playback::live(QWidget* context, Services& services, QList<LiveChannel> channels, int index)
{
    QList<PlayItem> items = channelItems(services, channels);
    co_await PlayerScreen::open(context, services, std::move(items), index,
                                PlayItems::shortGuide(services.session.xtream()));
}

QCoro::Task<void> Playback::catchup(QWidget* context, Services& services, QList<LiveChannel> channels, int index,
                                    qint64 startMs, qint64 stopMs, QString title)
{
    if (index < 0 || index >= channels.size())
        co_return;
    QPointer<QWidget> guard(context);
    // A sign-in stored by an older build never kept the clock: ask once.
    if (!services.session.serverClock())
        co_await services.session.refreshInfo();
    if (!guard)
        co_return;
    QList<PlayItem> items = channelItems(services, channels);
    items[index].catchup = catchupOf(services.session, channels[index], startMs, stopMs, title);
    co_await PlayerScreen::open(context, services, std::move(items), index,
                                PlayItems::shortGuide(services.session.xtream()));
}

QCoro::Task<void> Playback::movie(QWidget* context, Services& services, Movie movie, bool resume)
{
    QList<PlayItem> items;
    items << PlayItems::movie(services.session.xtream(), services.profiles, movie, resume);
    co_await PlayerScreen::open(context, services, std::move(items), 0, EpgLoader());
}

QCoro::Task<void> Playback::episodes(QWidget* context, Services& services, Series series, QString cover, QString season,
                                     QList<Episode> episodes, int index, bool resume)
{
    QList<PlayItem> items = PlayItems::episodes(services.session.xtream(), services.profiles, series, cover, season,
                                                episodes, index, resume);
    co_await PlayerScreen::open(context, services, std::move(items), index, EpgLoader());
}
