/*
 * Finds a match's channel by name among the catalogue's event channels and plays that whole list
 * from there.
 */
#include "pages/player/play_event.h"

#include "core/catalog.h"
#include "frame/services.h"
#include "pages/player/playback.h"
#include "ui/snack_bar.h"

#include <qcoro/qcorotask.h>

int eventChannelIndex(const Services& services, const EventItem& event)
{
    const Items<LiveChannel> channels = services.catalog.eventChannels();
    for (qsizetype i = 0; i < channels.size(); ++i)
        if (channels[i].name() == event.channel)
            return int(i);
    return -1;
}

QCoro::Task<void> playEvent(QWidget* context, Services& services, EventItem event)
{
    const int index = eventChannelIndex(services, event);
    if (index < 0) {
        SnackBar::show(context, QStringLiteral("Este evento ya no está disponible"));
        co_return;
    }
    // Nothing suspends between the lookup and this second read of the list, so the index still
    // names the same channel.
    co_await Playback::live(context, services, services.catalog.eventChannels().toList(), index);
}
