#include "core/http.h"

#include "core/log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

namespace {

QNetworkRequest makeRequest(const HttpRequest& r, const QSslConfiguration* tls)
{
    QNetworkRequest req(r.url);
    if (tls)
        req.setSslConfiguration(*tls);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(Http::userAgent));
    for (const auto& [name, value] : r.headers)
        req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, r.allowRedirect
                                                                   ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                                   : QNetworkRequest::NoLessSafeRedirectPolicy);
    return req;
}

// The request's coroutine resumes from inside the reply's finished signal
// (and, after a time-out, from inside the timer's): both may only be deleted
// once that emission is over.
struct DeleteLater {
    void operator()(QObject* o) const
    {
        o->disconnect(); // nothing may reach the finished coroutine's frame any more
        o->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// Arms the deadline and the owner watch on a reply; both abort it, and the
// abort is what ends the awaited request.
struct Guard {
    std::unique_ptr<QTimer, DeleteLater> timer{new QTimer};
    bool timedOut = false;
    bool tooLarge = false;
    bool redirectRefused = false;
    QString refusedHost;
    QMetaObject::Connection ownerGone;
    QMetaObject::Connection firstByte;

    Guard(QNetworkReply* reply, const HttpRequest& r)
    {
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, reply, [this, reply] {
            timedOut = true;
            reply->abort();
        });
        timer->start(std::max(r.timeoutMs, 1));
        if (r.deadline == HttpRequest::Deadline::FirstByte)
            firstByte = QObject::connect(reply, &QNetworkReply::metaDataChanged, timer.get(), &QTimer::stop);
        else if (r.idleTimeoutMs > 0)
            QObject::connect(reply, &QNetworkReply::downloadProgress, timer.get(),
                             [t = timer.get(), idle = r.idleTimeoutMs](qint64 received, qint64) {
                                 if (received > 0 && t->isActive() && t->remainingTime() < idle)
                                     t->start(idle);
                             });
        if (r.maxBytes > 0) {
            // The announced length stops it before a byte of the body is kept.
            QObject::connect(reply, &QNetworkReply::downloadProgress, timer.get(),
                             [this, reply, max = r.maxBytes](qint64 received, qint64 total) {
                                 if (!tooLarge && (received > max || total > max)) {
                                     tooLarge = true;
                                     reply->abort();
                                 }
                             });
        }
        if (r.owner)
            ownerGone = QObject::connect(r.owner.data(), &QObject::destroyed, reply, &QNetworkReply::abort);
        if (r.allowRedirect)
            QObject::connect(reply, &QNetworkReply::redirected, timer.get(),
                             [this, reply, allow = r.allowRedirect](const QUrl& to) {
                                 if (allow(to)) {
                                     emit reply->redirectAllowed();
                                 } else {
                                     redirectRefused = true;
                                     refusedHost = to.host();
                                     reply->abort();
                                 }
                             });
    }
    ~Guard()
    {
        timer->stop();
        timer->disconnect();
        QObject::disconnect(ownerGone);
        QObject::disconnect(firstByte);
    }
};

// What the reply holds, taken without a copy when it is one piece: the
// network thread's own buffer is then handed over as it is, which is nearly
// always so when this runs at each readyRead. readAll() copies every byte
// into fresh memory on this (the UI) thread: about 0.2 s of it for a 43 MB
// catalogue list here, against a few ms this way.
QByteArray takeAvailable(QNetworkReply* reply)
{
    return reply->read(reply->bytesAvailable());
}

// An aborted reply is closed; reading it would only complain.
QByteArray bodyOf(QNetworkReply* reply)
{
    return reply->isOpen() ? takeAvailable(reply) : QByteArray();
}

HttpResponse finish(QNetworkReply* reply, const Guard& guard, QByteArray body, bool stoppedOnPurpose = false)
{
    HttpResponse out;
    out.timedOut = guard.timedOut;
    if (guard.redirectRefused) {
        out.redirectRefused = true;
        out.error = QStringLiteral("redirigida a %1, adonde no se sigue").arg(guard.refusedHost);
        return out;
    }
    if (guard.tooLarge) {
        out.tooLarge = true;
        out.error = QStringLiteral("respuesta demasiado grande");
        return out;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto err = reply->error();
    // Network and proxy errors (below 200) include an answer cut off mid-body:
    // a status line alone is not an answer then.
    const bool transport = err != QNetworkReply::NoError && int(err) < 200 && !stoppedOnPurpose;
    out.answered = status.isValid() && !guard.timedOut && !transport;
    out.untrusted = err == QNetworkReply::SslHandshakeFailedError;
    out.status = status.toInt();
    out.body = std::move(body);
    if (guard.timedOut)
        out.error = QStringLiteral("tiempo de espera agotado");
    else if (transport)
        out.error = reply->errorString();
    return out;
}

} // namespace

QString tooLargeMessage()
{
    return QStringLiteral("La respuesta del servidor es demasiado grande.");
}

QString untrustedMessage()
{
    return QStringLiteral("El servidor no tiene un certificado válido.");
}

Http::Http(QObject* parent) : QObject(parent), _nam(new QNetworkAccessManager(this))
{
    _nam->setAutoDeleteReplies(false);
    const QString devCa = qEnvironmentVariable("MIRALTV_DEV_CA");
    if (!devCa.isEmpty() && !trustCertificateFile(devCa))
        logLine("certificado de desarrollo",
                QStringLiteral("%1 no tiene ningún certificado PEM; no se usa").arg(devCa));
}

bool Http::trustCertificateFile(const QString& pemPath)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemPath, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    auto tls = std::make_shared<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
    tls->addCaCertificates(certificates);
    _tls = std::move(tls);
    // Once per file and process: whoever reads the log should know that a
    // certificate beyond the system's is trusted.
    static QStringList logged;
    if (!logged.contains(pemPath)) {
        logged << pemPath;
        logLine("certificado de desarrollo",
                QStringLiteral("se confía además en %1 (%2)").arg(pemPath, certificates.first().subjectDisplayName()));
    }
    return true;
}

Http::~Http() = default;

QCoro::Task<HttpResponse> Http::get(HttpRequest request)
{
    ReplyPtr reply(_nam->get(makeRequest(request, _tls.get())));
    Guard guard(reply.get(), request);
    co_await reply.get();
    co_return finish(reply.get(), guard, bodyOf(reply.get()));
}

QCoro::Task<HttpResponse> Http::postJson(HttpRequest request, QByteArray json)
{
    QNetworkRequest req = makeRequest(request, _tls.get());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    ReplyPtr reply(_nam->post(req, json));
    Guard guard(reply.get(), request);
    co_await reply.get();
    co_return finish(reply.get(), guard, bodyOf(reply.get()));
}

constexpr qint64 kStreamBuffer = 512 * 1024;

QCoro::Task<HttpResponse> Http::stream(HttpRequest request, std::function<bool(const QByteArray&)> onChunk,
                                       std::function<bool(int status, qint64 length)> onHead)
{
    ReplyPtr reply(_nam->get(makeRequest(request, _tls.get())));
    Guard guard(reply.get(), request);
    bool stopped = false;
    QNetworkReply* r = reply.get();
    // Bounded, so that one read never copies more than this on the UI thread
    // (the network thread waits for it meanwhile).
    r->setReadBufferSize(kStreamBuffer);
    // Once, as soon as a status is known and before any of the body.
    bool headSeen = false;
    const auto head = [r, &onHead, &headSeen] {
        if (headSeen)
            return true;
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return true; // no answer at all: nothing to tell
        headSeen = true;
        if (!onHead)
            return true;
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        return onHead(status.toInt(), length.isValid() ? length.toLongLong() : -1);
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, [r, &onChunk, &stopped, &head] {
        if (stopped)
            return;
        if (!head()) {
            stopped = true;
            r->abort();
            return;
        }
        const QByteArray chunk = takeAvailable(r);
        if (!chunk.isEmpty() && !onChunk(chunk)) {
            stopped = true;
            r->abort();
        }
    });
    co_await r;
    if (!stopped && !guard.timedOut && !guard.tooLarge) {
        if (!head()) {
            stopped = true;
        } else {
            const QByteArray rest = bodyOf(r);
            if (!rest.isEmpty())
                onChunk(rest);
        }
    }
    co_return finish(r, guard, {}, stopped && !guard.timedOut);
}

void Http::clearConnectionCache()
{
    _nam->clearConnectionCache();
}
