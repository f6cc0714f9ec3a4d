#include "core/remote_config.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "core/panel.h"
#include "core/platform/prefs.h"

#include <QPointer>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace {

// The sections the application reads.
constexpr const char* kSections[] = {"windows", "ads", "vencimiento", "infantil"};

const QString kCacheKey = QStringLiteral("remote_config");

struct Parsed {
    bool utf8 = false;
    Json doc;
};

// The document is checked and parsed on a worker: the window never waits on
// what the panel sends.
QFuture<std::shared_ptr<Parsed>> parseOnWorker(QByteArray body)
{
    return QtConcurrent::run([body = std::move(body)] {
        auto parsed = std::make_shared<Parsed>();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(body);
        parsed->utf8 = !utf8.hasError();
        if (parsed->utf8)
            parsed->doc = parseJson(text.toUtf8());
        return parsed;
    });
}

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
    if (!force && _fetchedAt && _clock.nowMs() - *_fetchedAt < qint64(refreshSeconds) * 1000)
        co_return;
    if (_inflight) {
        co_await qCoro(this, &RemoteConfig::fetchEnded);
        co_return;
    }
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
        const std::shared_ptr<Parsed> parsed = co_await parseOnWorker(resp.body);
        if (!self)
            co_return;
        if (!parsed->utf8) {
            logLine("config", QStringLiteral("texto UTF-8 inválido"));
            co_return;
        }
        Json& doc = parsed->doc;
        if (doc.is_discarded()) {
            logLine("config", QStringLiteral("JSON inválido"));
            co_return;
        }
        if (!doc.is_object())
            co_return;
        // An object with keys but none of the sections (an error document
        // during the panel's maintenance) would put the built-ins in place of
        // the server address, the kids rules and the PIN. An empty object is
        // the brand configuring nothing.
        const bool anySection = std::any_of(std::begin(kSections), std::end(kSections),
                                            [&doc](const char* name) { return doc.contains(name); });
        if (!doc.empty() && !anySection) {
            logLine("config", QStringLiteral("el documento no trae ninguna sección"));
            co_return;
        }
        *_data = std::move(doc);
        _fetchedAt = _clock.nowMs();
        if (!_prefs.setString(kCacheKey, QString::fromUtf8(dumpJson(*_data))))
            logLine("config", QStringLiteral("no se pudo guardar la configuración"));
        emit changed();
    } catch (const std::exception& e) {
        logLine("config", QString::fromUtf8(e.what()));
    }
}

const Json& RemoteConfig::_section(const char* name) const
{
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
    QString digits;
    for (const QChar c : raw)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.isEmpty() ? _builtInPhone : digits;
}
