#pragma once
// The sign-in to the IPTV line. Decides at start, without any request, whether
// the user is signed in; signs in and out; refreshes the account information;
// derives the server address, the API client, stream URLs and the account key.
// The password lives only in protected storage.
#include "core/catchup.h"
#include "core/json.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorofwd.h>

class Http;
class Prefs;
class RemoteConfig;
class SecretStore;
class Xtream;

enum class SessionState { Loading, LoggedOut, LoggedIn };

// A line never allows more connections than this; larger numbers are read as it.
inline constexpr int maxConnectionsCap = 1000;
// The stored copy of the account's facts stays below this size.
inline constexpr qsizetype maxStoredUserInfo = 64 * 1024;

struct UserInfo {
    QString status;
    std::optional<QDateTime> expDate; // local time
    int maxConnections = 0;           // read within 0..maxConnectionsCap

    [[nodiscard]] bool active() const;
    [[nodiscard]] static UserInfo fromJson(const Json& userInfo);
};
// The stream formats "user_info" allows, as text; empty when it names none.
[[nodiscard]] QStringList outputFormatsOf(const Json& info);


class Session final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* passwordEntry = "line-password";

    // config may be null: then the typed server is always used.
    Session(RemoteConfig* config, Http& http, Prefs& prefs, SecretStore& secrets, QObject* parent = nullptr);
    ~Session() override;

    QCoro::Task<void> init();
    // Fails with XtreamException and leaves everything unchanged.
    QCoro::Task<void> login(QString user, QString pass, std::optional<QString> server);
    QCoro::Task<void> logout();
    QCoro::Task<void> refreshInfo(); // never fails
    void setLiveFormat(const QString& value);

    [[nodiscard]] SessionState state() const { return _state; }
    [[nodiscard]] const QString& user() const { return _user; }
    [[nodiscard]] const QString& pass() const { return _pass; }
    [[nodiscard]] const QString& savedDns() const { return _savedDns; }
    [[nodiscard]] const std::optional<UserInfo>& userInfo() const { return _userInfo; }
    [[nodiscard]] const QStringList& allowedOutputFormats() const { return _allowedOutputFormats; }
    [[nodiscard]] const QString& liveFormat() const { return _liveFormat; }
    // false when the last sign-in could not reach protected storage: it then
    // holds for this run only.
    [[nodiscard]] bool passwordStored() const { return _passwordStored; }

    [[nodiscard]] QString dns() const;
    [[nodiscard]] bool needsServerField() const;
    [[nodiscard]] Xtream xtream() const;
    [[nodiscard]] std::optional<QString> account() const;
    [[nodiscard]] QString cacheId() const;
    [[nodiscard]] bool preferHls() const;
    [[nodiscard]] QString liveUrl(int streamId) const;
    // The server's wall clock as its last sign-in or refresh described it;
    // none before any answer has (a sign-in stored by an older build).
    [[nodiscard]] const std::optional<ServerClock>& serverClock() const { return _serverClock; }

signals:
    void changed();
    void stateChanged(SessionState state);

private:
    void _apply(const Json& answer);
    void _setState(SessionState state);

    RemoteConfig* _config;
    Http& _http;
    Prefs& _prefs;
    SecretStore& _secrets;
    SessionState _state = SessionState::Loading;
    QString _user;
    QString _pass;
    QString _savedDns;
    std::optional<UserInfo> _userInfo;
    QStringList _allowedOutputFormats;
    QString _liveFormat = QStringLiteral("auto");
    bool _passwordStored = false;
    std::optional<ServerClock> _serverClock;
};
