#pragma once
// The app's one HTTP helper: every request carries our User-Agent, has a
// deadline, and is aborted when its owner goes away. Certificates are always
// checked; a development panel's own certificate can only be trusted in
// addition to the system's (MIRALTV_DEV_CA, a PEM file, read at construction).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <qcoro/qcorofwd.h>

class QNetworkAccessManager;
class QSslConfiguration;

struct HttpResponse {
    bool answered = false; // a status line arrived; false on connection errors and time-outs
    bool timedOut = false;
    int status = 0;
    QByteArray body;
    QString error; // transport error text when something went wrong on the way
    bool tooLarge = false; // the body passed the request's limit: the transfer was stopped, nothing kept
    bool untrusted = false; // no answer because the server's certificate is not one to trust
    bool redirectRefused = false; // sent elsewhere, where the request's rule does not follow
};

struct HttpRequest {
    enum class Deadline { WholeAnswer, FirstByte };
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // beyond the User-Agent
    int timeoutMs = 60'000;
    Deadline deadline = Deadline::WholeAnswer;
    // Above 0 (with WholeAnswer): each piece that arrives moves the deadline
    // to at least this far ahead, so an answer that keeps coming is never
    // cut, and one that falls silent ends this long after its last byte
    // (and never before timeoutMs).
    int idleTimeoutMs = 0;
    QPointer<QObject> owner; // when set and destroyed, the request is aborted
    // A body (announced or received) past this many bytes stops the transfer
    // and counts as no answer; 0 takes any size (for time-bounded transfers).
    static constexpr qint64 defaultMaxBytes = 16ll << 20;
    qint64 maxBytes = defaultMaxBytes;
    // When set, a redirect is followed only where this says yes; any other
    // ends the request unanswered (HttpResponse::redirectRefused). Unset:
    // redirects that keep or raise the scheme's safety are followed.
    std::function<bool(const QUrl& to)> allowRedirect;
};

// What the user reads when an answer passed its request's size bound.
[[nodiscard]] QString tooLargeMessage();
// What the user reads when a server's certificate is refused: the network is
// fine, the server is not who it should be (or is badly set up).
[[nodiscard]] QString untrustedMessage();

class Http final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* userAgent = "MIRALTV-Windows";

    explicit Http(QObject* parent = nullptr);
    ~Http() override;

    QCoro::Task<HttpResponse> get(HttpRequest request);
    QCoro::Task<HttpResponse> postJson(HttpRequest request, QByteArray json);
    // Hands the body over chunk by chunk (the response's body stays empty);
    // returning false from onChunk stops the transfer. onHead, when given,
    // learns the status and the announced length (-1: none) once, before the
    // first chunk, so nothing of an error page need be kept; false stops too.
    QCoro::Task<HttpResponse> stream(HttpRequest request, std::function<bool(const QByteArray&)> onChunk,
                                     std::function<bool(int status, qint64 length)> onHead = {});

    // Trusts the certificates of a PEM file as well as the system's, for
    // every request from now on; false (and nothing changes) when the file
    // holds none.
    bool trustCertificateFile(const QString& pemPath);

    void clearConnectionCache();
    [[nodiscard]] QNetworkAccessManager& manager() { return *_nam; }

private:
    QNetworkAccessManager* _nam;
    std::shared_ptr<const QSslConfiguration> _tls; // null: the system's defaults
};
