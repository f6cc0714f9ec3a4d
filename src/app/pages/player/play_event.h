#pragma once
// A match played from its card: its channel among the event channels, in the
// full player, zapping along those channels. A match whose channel is gone
// says so instead.
#include "core/events.h"

#include <qcoro/qcorofwd.h>

class QWidget;
struct Services;

// The position of the first event channel named exactly as the match's; -1 for none.
[[nodiscard]] int eventChannelIndex(const Services& services, const EventItem& event);

// Completes once the player page is closed (at once when nothing plays).
QCoro::Task<void> playEvent(QWidget* context, Services& services, EventItem event);
