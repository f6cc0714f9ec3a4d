#pragma once
// Client of the line's player API. A small immutable value: the Session makes a
// fresh one whenever it is needed. User-facing failures leave as XtreamException.
#include "core/json.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <exception>
#include <qcoro/qcorofwd.h>

class Http;
struct VodInfo;
struct SeriesInfo;

class XtreamException : public std::exception {
public:
    explicit XtreamException(QString message);
    [[nodiscard]] const QString& message() const { return _message; }
    [[nodiscard]] const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

struct EpgEntry {
    QString title;
    QString description;
    QDateTime start; // local time
    QDateTime stop;

    // Fraction of the programme elapsed at `now`, 0..1.
    [[nodiscard]] double progress(const QDateTime& now = QDateTime::currentDateTime()) const;
    [[nodiscard]] static QList<EpgEntry> listFrom(const Json& value);
};

// One programme of a channel's full table (get_simple_data_table): times in
// UTC milliseconds, texts decoded as the short guide decodes them.
struct EpgListing {
    qint64 startMs = 0;
    qint64 stopMs = 0;
    QString title;
    QString description;
    bool hasArchive = false; // the server keeps it for catch-up

    // In the order served; entries without both timestamps are skipped (the
    // "start"/"end" texts are in the server's zone, which this answer does
    // not name).
    [[nodiscard]] static QList<EpgListing> listFrom(const Json& value);
};

// Of a sign-in answer, the two parts the app reads ("user_info", "server_info").
[[nodiscard]] Json signInParts(const Json& answer);
// Whether the answer lets the user in: "user_info"."auth" says yes as 1, "1",
// 1.0, true or "true".
[[nodiscard]] bool signInAccepted(const Json& answer);

class Xtream {
public:
    using Params = QList<QPair<QString, QString>>;
    static constexpr int defaultTimeoutMs = 60'000;
    static constexpr int listTimeoutMs = 180'000;
    // A list still arriving after listTimeoutMs goes on while bytes keep
    // coming; this long without one ends it.
    static constexpr int listIdleMs = 60'000;
    // Answers past these sizes are refused with a message. Generous: the
    // largest real lines stay far below them; they bound what a broken or
    // hostile server can make the app hold.
    static constexpr qint64 listMaxBytes = 384ll << 20;  // one catalogue list
    static constexpr qint64 answerMaxBytes = 32ll << 20; // details, guide
    static constexpr qint64 signInMaxBytes = 1ll << 20;  // account and server facts

    Xtream(Http& http, QString base, QString username, QString password);

    [[nodiscard]] const QString& base() const { return _base; }
    [[nodiscard]] const QString& username() const { return _username; }
    [[nodiscard]] const QString& password() const { return _password; }
    [[nodiscard]] Http& http() const { return *_http; }

    // The request URL: credentials first, then the request's own parameters.
    [[nodiscard]] QUrl apiUrl(const Params& params) const;
    // The answer body as text; fails with XtreamException.
    [[nodiscard]] QCoro::Task<QString> getText(Params params, int timeoutMs = defaultTimeoutMs) const;
    // The same request for a catalogue list, its body left undecoded in the
    // pieces it arrived in (the caller joins and validates it off the UI thread).
    // `idleMs` above 0: the deadline moves on with each piece (HttpRequest::idleTimeoutMs).
    [[nodiscard]] QCoro::Task<QByteArrayList> getChunks(Params params, int timeoutMs = defaultTimeoutMs,
                                                        int idleMs = 0) const;
    [[nodiscard]] QCoro::Task<Json> getJson(Params params) const;

    [[nodiscard]] QCoro::Task<Json> auth() const;
    [[nodiscard]] QCoro::Task<QList<EpgEntry>> shortEpg(int streamId, int limit) const;
    // Every programme the server holds for the channel, aired and to come.
    [[nodiscard]] QCoro::Task<QList<EpgListing>> simpleDataTable(int streamId) const;
    [[nodiscard]] QCoro::Task<VodInfo> vodInfo(int vodId) const;
    [[nodiscard]] QCoro::Task<SeriesInfo> seriesInfo(int seriesId) const;

    [[nodiscard]] QString liveUrl(int streamId, bool hls) const;
    [[nodiscard]] QString movieUrl(int streamId, const QString& extension) const;
    [[nodiscard]] QString episodeUrl(int episodeId, const QString& extension) const;

    // "scheme://host[:port][/folder]": the default port, a user part, the
    // query, trailing slashes and a trailing "player_api.php" dropped.
    [[nodiscard]] static QString normalizeDns(const QString& text);
    [[nodiscard]] static QString hostOf(const QString& text);
    // Form encoding of a query component: space becomes '+'.
    [[nodiscard]] static QString formEncode(const QString& text);

private:
    // Credentials inside stream paths: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is escaped.
    [[nodiscard]] static QString _enc(const QString& text);

    Http* _http;
    QString _base;
    QString _username;
    QString _password;
};
