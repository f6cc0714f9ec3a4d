#include "core/session.h"

#include <algorithm>

#include "core/http.h"
#include "core/log.h"
#include "core/platform/prefs.h"
#include "core/platform/secret_store.h"
#include "core/remote_config.h"
#include "core/xtream.h"

#include <QCryptographicHash>
#include <QPointer>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace {

const QString kUser = QStringLiteral("user");
const QString kLegacyPass = QStringLiteral("pass");
const QString kDns = QStringLiteral("dns");
const QString kLiveFormat = QStringLiteral("live_format");
const QString kUserInfo = QStringLiteral("user_info");
const QString kServerClock = QStringLiteral("server_clock");

// Only what reads the server's clock back: its zone and the moment it sent.
Json clockPartOf(const Json& serverInfo)
{
    Json kept = Json::object();
    for (const char* key : {"timezone", "time_now", "timestamp_now"})
        if (const Json& value = field(serverInfo, key); !value.is_null())
            kept[key] = value;
    return kept;
}

} // namespace

Session::Session(RemoteConfig* config, Http& http, Prefs& prefs, SecretStore& secrets, QObject* parent)
    : QObject(parent), _config(config), _http(http), _prefs(prefs), _secrets(secrets)
{
    // The effective server follows the configuration, so its changes are ours too.
    if (_config)
        connect(_config, &RemoteConfig::changed, this, &Session::changed);
}

Session::~Session() = default;

QCoro::Task<void> Session::init()
{
    _user = _prefs.getString(kUser);
    _savedDns = _prefs.getString(kDns);
    _liveFormat = _prefs.getString(kLiveFormat, QStringLiteral("auto"));

    bool havePassword = false;
    if (_prefs.contains(kLegacyPass)) {
        // An older build kept the password in clear: move it to protected storage
        // and drop the clear copy whatever happens, so it never lingers on disk.
        _pass = _prefs.getString(kLegacyPass);
        havePassword = true;
        _passwordStored = co_await _secrets.write(QString::fromLatin1(passwordEntry), _pass);
        _prefs.remove(kLegacyPass);
    } else if (!_user.isEmpty()) {
        const SecretRead read = co_await _secrets.read(QString::fromLatin1(passwordEntry));
        havePassword = read.status == SecretRead::Status::Found;
        _passwordStored = havePassword;
        _pass = read.value;
    }

    if (_prefs.contains(kUserInfo)) {
        const Json info = parseJson(_prefs.getString(kUserInfo).toUtf8());
        if (info.is_object()) {
            _userInfo = UserInfo::fromJson(info);
            _allowedOutputFormats = outputFormatsOf(info);
        }
    }
    if (_prefs.contains(kServerClock)) {
        const Json clock = parseJson(_prefs.getString(kServerClock).toUtf8());
        if (clock.is_object())
            _serverClock = ServerClock::fromServerInfo(clock);
    }
    // Without its password a stored line cannot be used: ask for the sign-in again.
    _setState(!_user.isEmpty() && !dns().isEmpty() && havePassword ? SessionState::LoggedIn : SessionState::LoggedOut);
}

QCoro::Task<void> Session::login(QString user, QString pass, std::optional<QString> server)
{
    const QString address = server && !server->trimmed().isEmpty() ? server->trimmed() : dns();
    const QString base = Xtream::normalizeDns(address);
    if (base.isEmpty())
        throw XtreamException(QStringLiteral("Escribe la dirección del servidor"));
    const QString trimmedUser = user.trimmed();
    const Json answer = co_await Xtream(_http, base, trimmedUser, pass).auth();

    _apply(answer);
    _user = trimmedUser;
    _pass = pass;
    _savedDns = address;
    _prefs.setString(kUser, _user);
    _passwordStored = co_await _secrets.write(QString::fromLatin1(passwordEntry), _pass);
    if (!_passwordStored)
        logLine("secreto", QStringLiteral("la contraseña vale solo para esta sesión"));
    _prefs.setString(kDns, _savedDns);
    _setState(SessionState::LoggedIn);
}

QCoro::Task<void> Session::logout()
{
    _prefs.remove(kUser);
    co_await _secrets.remove(QString::fromLatin1(passwordEntry));
    _prefs.remove(kLegacyPass);
    _prefs.remove(kUserInfo);
    _prefs.remove(kServerClock);
    _serverClock.reset();
    _user.clear();
    _pass.clear();
    _userInfo.reset();
    _passwordStored = false;
    _setState(SessionState::LoggedOut);
}

QCoro::Task<void> Session::refreshInfo()
{
    if (_state != SessionState::LoggedIn)
        co_return;
    QPointer self(this);
    const std::optional<QString> asked = account();
    try {
        const Json answer = co_await xtream().auth();
        // The answer may come after the session is gone, or for a line it
        // has since left: neither gets it.
        if (!self || _state != SessionState::LoggedIn || account() != asked)
            co_return;
        _apply(answer);
        emit changed();
    } catch (const XtreamException& e) {
        logLine("user_info", e.message());
    } catch (const std::exception& e) {
        logLine("user_info", QString::fromUtf8(e.what()));
    }
}

void Session::setLiveFormat(const QString& value)
{
    _liveFormat = value;
    _prefs.setString(kLiveFormat, value);
    emit changed();
}

QString Session::dns() const
{
    const QString configured = _config ? _config->dns() : QString();
    return configured.isEmpty() ? _savedDns : configured;
}

bool Session::needsServerField() const
{
    return !_config || _config->dns().isEmpty();
}

Xtream Session::xtream() const
{
    return Xtream(_http, Xtream::normalizeDns(dns()), _user, _pass);
}

std::optional<QString> Session::account() const
{
    if (_user.isEmpty())
        return std::nullopt;
    const QString key = Xtream::hostOf(dns()) + u'|' + _user.trimmed() + u'|' + _pass;
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString Session::cacheId() const
{
    const auto a = account();
    return a ? a->left(16) : QStringLiteral("none");
}

bool Session::preferHls() const
{
    if (_liveFormat == QLatin1String("hls"))
        return true;
    if (_liveFormat == QLatin1String("ts"))
        return false;
    return !_allowedOutputFormats.isEmpty() && !_allowedOutputFormats.contains(QLatin1String("ts")) &&
           _allowedOutputFormats.contains(QLatin1String("m3u8"));
}

QString Session::liveUrl(int streamId) const
{
    return xtream().liveUrl(streamId, preferHls());
}

void Session::_apply(const Json& answer)
{
    // The account and the clock reach the file together, in one rewrite of it.
    const Prefs::Batch batch(_prefs);
    const Json& info = field(answer, "user_info");
    _userInfo = UserInfo::fromJson(info);
    _allowedOutputFormats = outputFormatsOf(info);
    // Servers echo the password inside "user_info"; it must not reach the
    // preferences in clear, so the stored copy goes without it.
    Json stored = info;
    if (stored.is_object())
        stored.erase("password");
    QByteArray text = dumpJson(stored);
    // The preferences are rewritten at every change of any setting: a bloated
    // answer keeps only what the app reads back from it.
    if (text.size() > maxStoredUserInfo) {
        Json kept = Json::object();
        for (const char* key : {"status", "exp_date", "max_connections", "allowed_output_formats"})
            if (const Json& value = field(info, key); !value.is_null())
                kept[key] = value;
        text = dumpJson(kept);
        if (text.size() > maxStoredUserInfo)
            text = "{}";
    }
    _prefs.setString(kUserInfo, QString::fromUtf8(text));
    // Catch-up addresses name moments on the server's clock, also in a later
    // run that has not asked the server yet.
    const Json& serverInfo = field(answer, "server_info");
    if (serverInfo.is_object()) {
        const Json clock = clockPartOf(serverInfo);
        _serverClock = ServerClock::fromServerInfo(clock);
        _prefs.setString(kServerClock, QString::fromUtf8(dumpJson(clock)));
    }
}

void Session::_setState(SessionState state)
{
    _state = state;
    emit stateChanged(state);
    emit changed();
}
