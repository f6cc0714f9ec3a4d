/*
 * Turns channels, a film or episodes into play items, opens the player page on them and waits for
 * it to close. Each launcher is a coroutine that starts the page's task first, then sets a watch
 * on the catalogue through the navigator's top page, and awaits the task last. The watch hangs on
 * a local `scope` object and so ends with the coroutine. Records are taken by value because the
 * coroutine outlives the call; `services` is a reference and must outlive the page.
 */
#include "pages/player/playback.h"

#include "core/catalog.h"
#include "core/play_items.h"
#include "core/session.h"
#include "frame/navigator.h"
#include "frame/services.h"
#include "pages/player/player_screen.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>

namespace {

// The clock is a parameter because the two callers differ over an unknown one: catchupLineOf gives
// no line at all, catchupOf puts a default clock in its place.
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

// The items must match `channels` one for one and in order, since the launchers use one index for
// both lists.
QList<PlayItem> channelItems(const Services& services, const QList<LiveChannel>& channels)
{
    return PlayItems::live(services.session.xtream(), services.session.preferHls(), channels,
                           catchupLineOf(services.session));
}

// The page on top of `navigator` (the one just pushed) closes when other
// kids rules come in force and hide what it plays (`hidden`): its list was
// made under the rules before. A refresh under the same rules leaves it be.
// The watch lasts as long as `scope`.
void closeWhenHidden(Services& services, Navigator* navigator, QObject* scope, std::function<bool()> hidden)
{
    // The cast gives null when the top page is not a player; there is then nothing to watch.
    auto* shown = qobject_cast<PlayerScreen*>(navigator->top());
    if (!shown)
        return;
    // Kept as they stood at the opening: every later change is compared with these, not with the
    // change before it.
    const std::optional<KidRules> rules = services.catalog.kidRules();
    QPointer<Navigator> stack(navigator);
    QPointer<QWidget> page(shown);
    // With `scope` as the context object, Qt drops the connection when `scope` is destroyed. The
    // page or the navigator may go before that, hence the two QPointers.
    QObject::connect(&services.catalog, &Catalog::contentChanged, scope,
                     [&services, stack, page, rules, hidden = std::move(hidden)] {
                         // The catalogue is searched last, so a refresh under unchanged rules
                         // costs no lookup.
                         if (stack && page && services.catalog.kidRules() != rules && hidden())
                             stack->pop(page);
                     });
}

bool anyHidden(const Catalog& catalog, const QList<LiveChannel>& channels)
{
    // One missing channel is enough, even if another is on screen, since zapping could reach it.
    // An empty list hides nothing.
    return std::any_of(channels.begin(), channels.end(),
                       [&catalog](const LiveChannel& c) { return !catalog.liveById(c.streamId()); });
}

void closeWhenChannelsHidden(Services& services, Navigator* navigator, QObject* scope, QList<LiveChannel> channels)
{
    closeWhenHidden(services, navigator, scope,
                    [&services, channels] { return anyHidden(services.catalog, channels); });
}

void closeWhenTitleHidden(Services& services, Navigator* navigator, QObject* scope, QString name, bool series)
{
    // Name and flag are captured by value: the check runs after this function has returned.
    closeWhenHidden(services, navigator, scope, [&services, name, series] {
        return series ? !services.catalog.seriesByName(name) : !services.catalog.movieByName(name);
    });
}

} // namespace

QCoro::Task<int> Playback::live(QWidget* context, Services& services, QList<LiveChannel> channels, int index)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || index < 0 || index >= channels.size())
        co_return -1;
    // `channels` is kept beside the items: the watch still needs the stream ids once the items
    // have been moved away.
    QList<PlayItem> items = channelItems(services, channels);
    QObject scope;
    // A QCoro task runs as soon as it is created, up to its first suspension; the watch below
    // relies on the page being pushed in that stretch.
    QCoro::Task<int> shown =
        PlayerScreen::open(context, services, std::move(items), index, PlayItems::shortGuide(services.session.xtream()));
    closeWhenChannelsHidden(services, navigator, &scope, channels);
    const int last = co_await std::move(shown);
    // A negative answer falls back to the starting index: opened at 3 and answered -1, the caller
    // gets 3.
    co_return last >= 0 ? last : index;
}

QCoro::Task<void> Playback::catchup(QWidget* context, Services& services, QList<LiveChannel> channels, int index,
                                    qint64 startMs, qint64 stopMs, QString title)
{
    if (index < 0 || index >= channels.size())
        co_return;
    // The widget may be destroyed while the server is asked. The guard is null then, and `context`
    // must not be touched; a null `context` stops at the same check.
    QPointer<QWidget> guard(context);
    // A sign-in stored by an older build never kept the clock: ask once.
    if (!services.session.serverClock())
        co_await services.session.refreshInfo();
    if (!guard)
        co_return;
    // Made after the refresh, so that the items see a clock just learnt.
    QList<PlayItem> items = channelItems(services, channels);
    items[index].catchup = catchupOf(services.session, channels[index], startMs, stopMs, title);
    Navigator* navigator = Navigator::of(context);
    QCoro::Task<int> shown =
        PlayerScreen::open(context, services, std::move(items), index, PlayItems::shortGuide(services.session.xtream()));
    QObject scope;
    if (navigator)
        closeWhenChannelsHidden(services, navigator, &scope, channels);
    co_await std::move(shown);
}

QCoro::Task<void> Playback::movie(QWidget* context, Services& services, Movie movie, bool resume)
{
    QList<PlayItem> items;
    // A list of one, hence the index 0 below.
    items << PlayItems::movie(services.session.xtream(), services.profiles, movie, resume);
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    QCoro::Task<int> shown = PlayerScreen::open(context, services, std::move(items), 0, EpgLoader());
    QObject scope;
    if (navigator)
        closeWhenTitleHidden(services, navigator, &scope, movie.name().toString(), /*series=*/false);
    co_await std::move(shown);
}

QCoro::Task<void> Playback::episodes(QWidget* context, Services& services, Series series, QString cover, QString season,
                                     QList<Episode> episodes, int index, bool resume)
{
    QList<PlayItem> items = PlayItems::episodes(services.session.xtream(), services.profiles, series, cover, season,
                                                episodes, index, resume);
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    QCoro::Task<int> shown = PlayerScreen::open(context, services, std::move(items), index, EpgLoader());
    QObject scope;
    // The series' name stands for all the episodes in the list: the page closes whichever of them
    // is playing.
    if (navigator)
        closeWhenTitleHidden(services, navigator, &scope, series.name().toString(), /*series=*/true);
    co_await std::move(shown);
}
