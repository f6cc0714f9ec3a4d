#pragma once
// Turns catalogue records into what the player page plays. The page knows
// nothing of the catalogue, the session or the profile store: every item
// carries its finished URL and the callbacks that store its progress.
#include "models.h"
#include "xtream.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorofwd.h>

class QWidget;
struct Services;

struct PlayItem {
    using Progress = std::function<void(std::chrono::milliseconds position, std::chrono::milliseconds duration)>;

    QString title;    // channel, movie, or the series of an episode
    QString subtitle; // "T{season} · E{number} · {title}" for episodes, else empty
    QString url;
    std::optional<std::chrono::milliseconds> start; // none: from the beginning
    bool live = false;
    QString logo;
    int number = 0;
    std::optional<int> streamId;   // live channels: the guide's key
    Progress onProgress;           // none for live channels
    std::function<void()> onStart; // episodes: after each open has completed
    QString kind;                  // "serie" for episodes

    // The name the item is reported under.
    [[nodiscard]] QString nombre() const;
    // "vivo", "serie" or "pelicula".
    [[nodiscard]] QString contentType() const;
};

// A stream id to its coming programmes; failures leave as exceptions.
using EpgLoader = std::function<QCoro::Task<QList<EpgEntry>>(int streamId)>;

// Each launcher completes when the player page it pushed over `context` has
// been closed. `services` is read when called; `context` must sit inside the
// window's Navigator (otherwise nothing is played and the task completes).
class Playback final {
public:
    Playback() = delete;

    static QCoro::Task<void> live(QWidget* context, Services& services, QList<LiveChannel> channels, int index);
    static QCoro::Task<void> movie(QWidget* context, Services& services, Movie movie, bool resume = true);
    // `cover` may be empty (then the series' own); `season` as the detail screen names it.
    static QCoro::Task<void> episodes(QWidget* context, Services& services, Series series, QString cover,
                                      QString season, QList<Episode> episodes, int index, bool resume);

    // What the launchers hand to the page; exposed so the lists can be checked
    // without opening a player.
    [[nodiscard]] static QList<PlayItem> liveItems(Services& services, const QList<LiveChannel>& channels);
    [[nodiscard]] static PlayItem movieItem(Services& services, const Movie& movie, bool resume);
    [[nodiscard]] static QList<PlayItem> episodeItems(Services& services, const Series& series, const QString& cover,
                                                      const QString& season, const QList<Episode>& episodes, int index,
                                                      bool resume);
};
