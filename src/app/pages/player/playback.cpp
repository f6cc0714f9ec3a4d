#include "pages/player/playback.h"

#include "core/play_items.h"
#include "core/session.h"
#include "frame/services.h"
#include "pages/player/player_screen.h"

#include <qcoro/qcorotask.h>

QCoro::Task<void> Playback::live(QWidget* context, Services& services, QList<LiveChannel> channels, int index)
{
    const Xtream xtream = services.session.xtream();
    QList<PlayItem> items = PlayItems::live(xtream, services.session.preferHls(), channels);
    co_await PlayerScreen::open(context, services, std::move(items), index, PlayItems::shortGuide(xtream));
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
