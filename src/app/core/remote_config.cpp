/*
 * Keeps the last good configuration object in memory and hands out its sections by reference.
 * init() loads the stored copy, then starts a fetch without waiting for it, and later timer ticks
 * go through refresh() as well. refresh() lets one fetch run at a time; _fetch() swaps the object,
 * then writes the preferences, then emits changed(), so listeners already read the new values. A
 * fetch that brings no document leaves the earlier one in place. A section reference points into
 * the object, so it must not be kept past the next successful fetch.
 */
#include "core/remote_config.h"

#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "core/panel.h"
#include "core/platform/prefs.h"
#include "core/platform/thread_priority.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace {

const QString kCacheKey = QStringLiteral("remote_config");

// Read and checked on a worker: the window never waits on what the panel sends.
QFuture<ConfigAnswer> readOnWorker(QByteArray body)
{
    return QtConcurrent::run(threads::inBackground([body = std::move(body)] { return readConfigAnswer(body); }));
}

// Static, because _section() returns it by reference and that reference must outlive the call.
const Json& emptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

} // namespace

RemoteConfig::RemoteConfig(Http& http, Prefs& prefs, QString panelBase, QString builtInPhone, Clock& clock,
                           QObject* parent)
    : QObject(parent), _http(http), _prefs(prefs), _panelBase(std::move(panelBase)),
      _builtInPhone(std::move(builtInPhone)), _clock(clock), _data(std::make_unique<Json>(Json::object()))
{}

RemoteConfig::~RemoteConfig() = default;

QCoro::Task<void> RemoteConfig::init()
{
    // Stored text that is no object leaves the empty object set by the constructor. Loading does
    // not set _fetchedAt, so a stored copy never counts as fresh.
    if (_prefs.contains(kCacheKey)) {
        Json cached = parseJson(_prefs.getString(kCacheKey).toUtf8());
        if (cached.is_object())
            *_data = std::move(cached);
    }
    refresh(); // runs in the background; it never throws
    _timer = _clock.start(refreshSeconds * 1000, true, [this] { refresh(); });
    co_return;
}

QCoro::Task<void> RemoteConfig::refresh(bool force)
{
    // With 300 s, an unforced call 299,999 ms after the last success returns at once, and one at
    // 300,000 ms goes on. Before the first success there is no age to compare.
    if (!force && _fetchedAt && _clock.nowMs() - *_fetchedAt < qint64(refreshSeconds) * 1000)
        co_return;
    // Even a forced call joins the running fetch instead of starting a second one, and returns
    // whatever the outcome was.
    if (_inflight) {
        co_await qCoro(this, &RemoteConfig::fetchEnded);
        co_return;
    }
    // Set before the first wait, so a call arriving meanwhile sees it. It is cleared before
    // fetchEnded(), so whoever wakes on the signal can start a new fetch.
    _inflight = true;
    co_await _fetch();
    _inflight = false;
    emit fetchEnded();
}

void RemoteConfig::dispose()
{
    _timer.reset();
}

QCoro::Task<void> RemoteConfig::_fetch()
{
    try {
        HttpRequest req =
            panelRequest(_panelBase, PanelService::Config, QStringLiteral("t=") + QString::number(_clock.nowMs()));
        const HttpResponse resp = co_await _http.get(std::move(req));
        if (!resp.answered) {
            logLine("config", resp.error.isEmpty() ? QStringLiteral("sin respuesta") : resp.error);
            co_return;
        }
        if (resp.status != 200)
            co_return;
        QPointer self(this);
        const ConfigAnswer answer = co_await readOnWorker(resp.body);
        if (!self)
            co_return;
        if (!answer.doc) {
            if (!answer.problem.isEmpty())
                logLine("config", answer.problem);
            co_return;
        }
        *_data = std::move(*answer.doc);
        // Stamped only on success: after a failed fetch, the next unforced call is not held back
        // by it.
        _fetchedAt = _clock.nowMs();
        if (!_prefs.setString(kCacheKey, QString::fromUtf8(answer.stored)))
            logLine("config", QStringLiteral("no se pudo guardar la configuración"));
        emit changed();
    } catch (const std::exception& e) {
        logLine("config", QString::fromUtf8(e.what()));
    }
}

const Json& RemoteConfig::_section(const char* name) const
{
    // A section of another type, such as a list, also reads as empty, so the accessors can look up
    // keys without checking.
    const Json& s = field(*_data, name);
    return s.is_object() ? s : emptyObject();
}

const Json& RemoteConfig::windows() const
{
    return _section("windows");
}
const Json& RemoteConfig::ads() const
{
    return _section("ads");
}
const Json& RemoteConfig::vencimiento() const
{
    return _section("vencimiento");
}
const Json& RemoteConfig::infantil() const
{
    return _section("infantil");
}

QString RemoteConfig::dns() const
{
    return asStr(field(windows(), "dns")).trimmed();
}

QString RemoteConfig::phone() const
{
    const QString raw = asStr(field(vencimiento(), "telefono"));
    // Keeps ASCII digits only: "+1 (23) 4-5" gives "12345". Text without a digit falls back to the
    // built-in number.
    QString digits;
    for (const QChar c : raw)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.isEmpty() ? _builtInPhone : digits;
}
