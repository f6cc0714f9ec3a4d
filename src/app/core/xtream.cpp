/*
 * Builds player API requests from a base address and credentials, fetches them and reads the
 * answers into typed values; it also makes stream URLs and normalises typed addresses. A request
 * goes through apiUrl into fetchChunks, which checks the HTTP outcome and hands back raw pieces;
 * fetchRead then parses and reads them on a worker, a step getText and getChunks skip. The
 * coroutines take the Xtream and its parameters by value, so a suspended request does not depend
 * on the caller's copies, only on the Http, which must outlive it.
 */
#include "core/xtream.h"

#include "core/http.h"
#include "core/models.h"
#include "core/platform/thread_priority.h"

#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>

namespace {

const QString kNoServer = QStringLiteral("No hay servidor configurado");
const QString kNoConnection = QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet.");
const QString kDenied = QStringLiteral("Usuario o contraseña incorrectos, o la cuenta está suspendida.");
const QString kInvalid = QStringLiteral("Respuesta inválida del servidor");
const QString kBadLogin = QStringLiteral("Usuario o contraseña incorrectos");

bool isAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Works on UTF-8 bytes, not characters: `ñ` is the bytes C3 B1 and comes out as %C3%B1. A byte
// stays as it is when alphanumeric or accepted by `keep`.
template <typename Keep> QString percentEncode(const QString& text, Keep keep, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Unsigned, or a byte of 128 and above could be negative and index outside `hex` after the
        // shift.
        const auto c = static_cast<unsigned char>(ch);
        if (isAlnum(char(c)) || keep(char(c))) {
            out += QLatin1Char(char(c));
        } else if (spaceAsPlus && c == ' ') {
            out += u'+';
        } else {
            out += u'%';
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

// The body as it came, in the pieces it came in. Joining a large answer (a
// catalogue list) on the UI thread would copy it into fresh memory in one
// step; the caller joins it where that does not hold anything up.
QCoro::Task<QByteArrayList> fetchChunks(Xtream x, Xtream::Params params, int timeoutMs, qint64 maxBytes,
                                        int idleMs = 0)
{
    if (x.base().isEmpty())
        throw XtreamException(kNoServer);
    const QUrl url = x.apiUrl(params);
    if (!url.isValid() || url.host().isEmpty())
        throw XtreamException(kNoConnection);
    HttpRequest req;
    req.url = url;
    req.headers = {{"Accept", "application/json"}};
    req.timeoutMs = timeoutMs;
    req.idleTimeoutMs = idleMs;
    req.maxBytes = maxBytes;
    QByteArrayList body;
    // `body` lives in the coroutine frame, which stays until the await is over, so the reference
    // holds for each piece.
    const HttpResponse resp = co_await x.http().stream(std::move(req), [&body](const QByteArray& chunk) {
        body.append(chunk);
        return true;
    });
    // Size and trust are tested before `answered` and the status, so their own messages win when
    // several conditions hold.
    if (resp.tooLarge)
        throw XtreamException(tooLargeMessage());
    if (resp.untrusted)
        throw XtreamException(untrustedMessage());
    if (!resp.answered)
        throw XtreamException(kNoConnection);
    if (resp.status == 401 || resp.status == 403)
        throw XtreamException(kDenied);
    if (resp.status != 200)
        throw XtreamException(QStringLiteral("El servidor respondió %1").arg(resp.status));
    co_return body;
}

QCoro::Task<QString> fetchText(Xtream x, Xtream::Params params, int timeoutMs)
{
    const QByteArrayList body = co_await fetchChunks(x, std::move(params), timeoutMs, Xtream::answerMaxBytes);
    co_return QString::fromUtf8(body.join());
}

// The answer is made into its value on a worker: a large or hostile answer
// costs that thread its time, never the window's. Null when it is no JSON.
template <typename T> QFuture<std::shared_ptr<T>> readOnWorker(QByteArrayList body, T (*read)(const Json&))
{
    // Parsing and `read` both run inside the job, so `read` must not touch UI state. Through the
    // shared_ptr, null can report bad JSON and the value is not copied on its way back.
    return QtConcurrent::run(threads::inBackground([body = std::move(body), read]() -> std::shared_ptr<T> {
        // Invalid UTF-8 reads as replacement characters, as in every other text of the app.
        const Json value = parseJson(QString::fromUtf8(body.join()).toUtf8());
        if (value.is_discarded())
            return {};
        return std::make_shared<T>(read(value));
    }));
}

template <typename T>
QCoro::Task<T> fetchRead(Xtream x, Xtream::Params params, qint64 maxBytes, T (*read)(const Json&))
{
    QByteArrayList body = co_await fetchChunks(x, std::move(params), Xtream::defaultTimeoutMs, maxBytes);
    const std::shared_ptr<T> value = co_await readOnWorker(std::move(body), read);
    if (!value)
        throw XtreamException(kInvalid);
    co_return std::move(*value);
}

Json whole(const Json& value)
{
    return value;
}

QCoro::Task<Json> fetchJson(Xtream x, Xtream::Params params)
{
    return fetchRead(std::move(x), std::move(params), Xtream::answerMaxBytes, &whole);
}

// The empty parameters leave a URL with the credentials alone. A refusal can come two ways: as
// status 401 or 403, thrown in fetchChunks, or as a 200 answer whose `auth` field does not say
// yes, thrown here.
QCoro::Task<Json> authOf(Xtream x)
{
    Json answer = co_await fetchRead(std::move(x), {}, Xtream::signInMaxBytes, &signInParts);
    if (!signInAccepted(answer))
        throw XtreamException(kBadLogin);
    co_return answer;
}

// Parameters are built by the callers: GCC 12 miscompiles string literals in
// brace lists inside coroutines.
QCoro::Task<QList<EpgEntry>> epgOf(Xtream x, Xtream::Params params)
{
    return fetchRead(std::move(x), std::move(params), Xtream::answerMaxBytes, &EpgEntry::listFrom);
}

QCoro::Task<VodInfo> vodOf(Xtream x, Xtream::Params params)
{
    return fetchRead(std::move(x), std::move(params), Xtream::answerMaxBytes, &VodInfo::fromJson);
}

QCoro::Task<SeriesInfo> seriesOf(Xtream x, Xtream::Params params)
{
    return fetchRead(std::move(x), std::move(params), Xtream::answerMaxBytes, &SeriesInfo::fromJson);
}

QCoro::Task<QList<EpgListing>> tableOf(Xtream x, Xtream::Params params)
{
    return fetchRead(std::move(x), std::move(params), Xtream::answerMaxBytes, &EpgListing::listFrom);
}

} // namespace

// `_utf8` is made from the member, since the parameter has been moved from by then; this relies on
// `_message` being declared first. Keeping the bytes lets what() return a pointer that lasts as
// long as the exception.
XtreamException::XtreamException(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}

Xtream::Xtream(Http& http, QString base, QString username, QString password)
    : _http(&http), _base(std::move(base)), _username(std::move(username)), _password(std::move(password))
{}

// Keys and values are encoded before joining, so a password such as `a&b` goes out as a%26b and
// cannot start a new parameter. The base must not end in a slash, since the path brings its own.
QUrl Xtream::apiUrl(const Params& params) const
{
    QString query =
        QStringLiteral("username=") + formEncode(_username) + QStringLiteral("&password=") + formEncode(_password);
    for (const auto& [key, value] : params)
        query += u'&' + formEncode(key) + u'=' + formEncode(value);
    return QUrl::fromEncoded((_base + QStringLiteral("/player_api.php?") + query).toUtf8(), QUrl::StrictMode);
}

QCoro::Task<QString> Xtream::getText(Params params, int timeoutMs) const
{
    return fetchText(*this, std::move(params), timeoutMs);
}
QCoro::Task<QByteArrayList> Xtream::getChunks(Params params, int timeoutMs, int idleMs) const
{
    return fetchChunks(*this, std::move(params), timeoutMs, listMaxBytes, idleMs);
}
QCoro::Task<Json> Xtream::getJson(Params params) const
{
    return fetchJson(*this, std::move(params));
}
QCoro::Task<Json> Xtream::auth() const
{
    return authOf(*this);
}

QCoro::Task<QList<EpgEntry>> Xtream::shortEpg(int streamId, int limit) const
{
    return epgOf(*this, {{QStringLiteral("action"), QStringLiteral("get_short_epg")},
                         {QStringLiteral("stream_id"), QString::number(streamId)},
                         {QStringLiteral("limit"), QString::number(limit)}});
}

QCoro::Task<QList<EpgListing>> Xtream::simpleDataTable(int streamId) const
{
    return tableOf(*this, {{QStringLiteral("action"), QStringLiteral("get_simple_data_table")},
                           {QStringLiteral("stream_id"), QString::number(streamId)}});
}

QCoro::Task<VodInfo> Xtream::vodInfo(int vodId) const
{
    return vodOf(*this, {{QStringLiteral("action"), QStringLiteral("get_vod_info")},
                         {QStringLiteral("vod_id"), QString::number(vodId)}});
}

QCoro::Task<SeriesInfo> Xtream::seriesInfo(int seriesId) const
{
    return seriesOf(*this, {{QStringLiteral("action"), QStringLiteral("get_series_info")},
                            {QStringLiteral("series_id"), QString::number(seriesId)}});
}

// User `a`, password `b/c` and id 7 without hls give the path /live/a/b%2Fc/7.ts: the escaped
// slash keeps the password one segment.
QString Xtream::liveUrl(int streamId, bool hls) const
{
    return _base + QStringLiteral("/live/") + _enc(_username) + u'/' + _enc(_password) + u'/' +
           QString::number(streamId) + (hls ? QStringLiteral(".m3u8") : QStringLiteral(".ts"));
}

QString Xtream::movieUrl(int streamId, const QString& extension) const
{
    return _base + QStringLiteral("/movie/") + _enc(_username) + u'/' + _enc(_password) + u'/' +
           QString::number(streamId) + u'.' + extension;
}

QString Xtream::episodeUrl(int episodeId, const QString& extension) const
{
    return _base + QStringLiteral("/series/") + _enc(_username) + u'/' + _enc(_password) + u'/' +
           QString::number(episodeId) + u'.' + extension;
}

QString Xtream::normalizeDns(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Without a scheme, QUrl would take `host` in `host:8080` for one.
    if (!t.contains(QLatin1String("://")))
        t.prepend(QLatin1String("http://"));
    const QUrl url(t);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets; unless they are put back, a port after it
    // would be ambiguous.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString out = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("http") ? 80 : scheme == QLatin1String("https") ? 443 : -1;
    if (port != -1 && port != defaultPort)
        out += u':' + QString::number(port);
    // A line served under a folder ("http://host/xc") answers only there;
    // an address pasted with the API's own file in it names the same folder.
    QString folder = url.path(QUrl::FullyEncoded);
    // Trailing slashes go first, so that `/player_api.php/` still matches the suffix below.
    while (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.endsWith(QLatin1String("/player_api.php"), Qt::CaseInsensitive))
        folder.chop(int(qstrlen("/player_api.php")));
    // Cutting the file name can bare another slash: `/xc//player_api.php` leaves `/xc/`.
    while (folder.endsWith(u'/'))
        folder.chop(1);
    return out + folder;
}

// Lower-casing first makes differently typed forms give the same host. Text from which no address
// can be made comes back trimmed, not empty.
QString Xtream::hostOf(const QString& text)
{
    const QString lower = text.toLower();
    const QString base = normalizeDns(lower);
    if (!base.isEmpty())
        return QUrl(base).host();
    return lower.trimmed();
}

// For path segments, where `+` is a literal character, so a space becomes %20.
QString Xtream::_enc(const QString& text)
{
    return percentEncode(
        text,
        [](char c) {
            return c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' ||
                   c == ')';
        },
        false);
}

// A literal `+` is not kept and becomes %2B, so it cannot be mistaken for an encoded space.
QString Xtream::formEncode(const QString& text)
{
    return percentEncode(
        text, [](char c) { return c == '-' || c == '.' || c == '_' || c == '~'; }, true);
}

