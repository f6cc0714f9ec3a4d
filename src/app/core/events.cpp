/*
 * Keeps the matches for the catalogue's event channels up to date and announces changes through
 * changed(). start() hooks up the catalogue signal and a repeating timer; both lead to load(),
 * which lets one fetch run at a time. EventsApi::fetch posts the channel names, has the answer
 * parsed on a worker and reports failures as exceptions, which _load turns into a log line and a
 * fixed error text. stop() moves the epoch on, so a fetch still in flight changes nothing when it
 * returns.
 */
#include "core/events.h"

#include "core/catalog.h"
#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "core/panel.h"
#include "core/platform/thread_priority.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace {

QByteArray namesBody(const QStringList& names)
{
    Json list = Json::array();
    for (const QString& n : names)
        list.push_back(n.toStdString());
    Json body = Json::object();
    body["names"] = std::move(list);
    return QByteArray::fromStdString(body.dump());
}

// Parsed and read on a worker: a large answer costs that thread, not the window.
std::shared_ptr<QList<EventItem>> readAnswer(const QByteArray& body)
{
    // The round trip through QString replaces invalid UTF-8 with U+FFFD, so one bad byte in a name
    // does not cost the whole answer.
    const Json value = parseJson(QString::fromUtf8(body).toUtf8());
    if (value.is_discarded())
        return {};
    return std::make_shared<QList<EventItem>>(eventsFrom(value));
}

// Outside the coroutine: GCC 12 mishandles lambda captures inside one.
QFuture<std::shared_ptr<QList<EventItem>>> readOnWorker(QByteArray body)
{
    // The lambda owns the body, since it runs after this function has returned.
    return QtConcurrent::run(threads::inBackground([body = std::move(body)] { return readAnswer(body); }));
}

// Mixes the names in sequence, so a change of order normally counts as a change too. An empty list
// gives a nonzero value, distinct from the 0 that _fingerprint holds before the first check and
// after stop().
size_t fingerprintOf(const QStringList& names)
{
    size_t h = 0x9e3779b97f4a7c15ull;
    for (const QString& n : names)
        h = (h ^ qHash(n)) * 0x100000001b3ull + 0x7f4a7c15u;
    return h ^ size_t(names.size());
}

} // namespace

QString EventsApi::leagueOf(const EventItem& event)
{
    const QString league = event.league.trimmed();
    return league.isEmpty() ? QStringLiteral("Otros") : league;
}

QCoro::Task<QList<EventItem>> EventsApi::fetch(Http& http, QString panelBase, QStringList names)
{
    if (names.isEmpty())
        co_return QList<EventItem>();
    HttpRequest request = panelRequest(panelBase, PanelService::Events);
    const HttpResponse response = co_await http.postJson(std::move(request), namesBody(names));
    if (!response.answered)
        throw std::runtime_error(response.timedOut ? "sin respuesta a tiempo" : response.error.toStdString());
    // The store's log line names the service itself.
    if (response.status != 200)
        throw std::runtime_error("el panel respondió " + std::to_string(response.status));
    const std::shared_ptr<QList<EventItem>> events = co_await readOnWorker(response.body);
    if (!events)
        throw std::runtime_error("la respuesta no es JSON");
    co_return std::move(*events);
}

EventsStore::EventsStore(Catalog& catalog, Http& http, QString panelBase, Clock& clock, QObject* parent)
    : QObject(parent), _catalog(catalog), _http(http), _panelBase(std::move(panelBase)), _clock(clock)
{}

EventsStore::~EventsStore() = default;

void EventsStore::start()
{
    // The timer doubles as the running flag, so a second start() does not connect the signal
    // twice.
    if (_timer)
        return;
    _catalogWatch = connect(&_catalog, &Catalog::contentChanged, this, [this] { _onCatalog(); });
    _timer = _clock.start(refreshMs, true, [this] { load(); });
    // The catalogue may already hold its channels and send no further signal, so the first check
    // is made here.
    _onCatalog();
}

void EventsStore::stop()
{
    // Together these resets let a later start() begin afresh: the zero fingerprint forces a load
    // even for the same channels, and clearing _loading keeps the abandoned fetch from blocking
    // it.
    ++_epoch;
    _timer.reset();
    disconnect(_catalogWatch);
    _fingerprint = 0;
    _loading = false;
    _error.reset();
    if (!_events.isEmpty()) {
        _events.clear();
        emit changed();
    }
}

QStringList EventsStore::_names() const
{
    QStringList names;
    for (const LiveChannel& c : _catalog.eventChannels())
        names << c.name().toString();
    return names;
}

void EventsStore::_onCatalog()
{
    // A download notifies often; the same channels cost only this walk.
    const size_t fingerprint = fingerprintOf(_names());
    if (fingerprint == _fingerprint)
        return;
    // Recorded before the load, so repeated notices for the same channels stop at the test above;
    // retries after a failure are left to the timer.
    _fingerprint = fingerprint;
    load();
}

void EventsStore::load()
{
    _load();
}

QCoro::Task<void> EventsStore::_load()
{
    const QStringList names = _names();
    if (names.isEmpty()) {
        if (!_events.isEmpty()) {
            _events.clear();
            emit changed();
        }
        co_return;
    }
    if (_loading)
        co_return;
    _loading = true;
    // With nothing to show, screens are told that loading has begun; a refresh behind existing
    // matches stays quiet.
    if (_events.isEmpty())
        emit changed();
    // Taken before the wait, during which the store may be stopped or destroyed. No member may be
    // touched after co_await until both have been checked.
    const quint64 epoch = _epoch;
    QPointer<EventsStore> self(this);
    // Stays unset when the fetch fails, which keeps a failure apart from a good answer with no
    // matches.
    std::optional<QList<EventItem>> fetched;
    try {
        fetched = co_await EventsApi::fetch(_http, _panelBase, names);
    } catch (const std::exception& e) {
        logLine("eventos", QString::fromUtf8(e.what()));
    }
    // Leaves _loading alone: stop() has already cleared it, and after a restart it may belong to a
    // newer fetch.
    if (!self || epoch != _epoch)
        co_return;
    // Screens rebuild on a notice: a minute that brought the same matches
    // (and no new error) leaves them as they are.
    const bool wasEmpty = _events.isEmpty();
    bool news = false;
    if (fetched) {
        news = *fetched != _events || _error.has_value();
        _events = std::move(*fetched);
        _error.reset();
    } else {
        // A failure keeps the matches already held, and only the first in a row is news: a second
        // failed minute with matches on screen sends no notice.
        news = !_error.has_value();
        _error = errorText;
    }
    _loading = false;
    // wasEmpty answers the notice sent when loading began: even an empty result must tell screens
    // that the wait is over.
    if (news || wasEmpty)
        emit changed();
}
