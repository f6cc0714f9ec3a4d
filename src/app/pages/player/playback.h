#pragma once
// Every full-screen playback starts here: the records become items
// (core/play_items) and the player page is pushed over `context`. Each
// launcher completes once that page has been closed; `context` must sit
// inside the window's Navigator (otherwise nothing plays and the task
// completes at once). `services` is read when called.
#include "core/models.h"

#include <QList>
#include <QString>

#include <qcoro/qcorofwd.h>

class QWidget;
struct Services;

class Playback final {
public:
    Playback() = delete;

    // Completes with the index in `channels` of the channel the page showed
    // last (zapping moves it), or -1 when nothing was played.
    static QCoro::Task<int> live(QWidget* context, Services& services, QList<LiveChannel> channels, int index);
    // The programme of `channels[index]` from `startMs` to `stopMs` (UTC),
    // from its start, through the line's catch-up; the list is for zapping,
    // which plays the other channels live.
    static QCoro::Task<void> catchup(QWidget* context, Services& services, QList<LiveChannel> channels, int index,
                                     qint64 startMs, qint64 stopMs, QString title);
    static QCoro::Task<void> movie(QWidget* context, Services& services, Movie movie, bool resume = true);
    // `cover` may be empty (then the series' own); `season` as the detail screen names it.
    static QCoro::Task<void> episodes(QWidget* context, Services& services, Series series, QString cover,
                                      QString season, QList<Episode> episodes, int index, bool resume);
};
