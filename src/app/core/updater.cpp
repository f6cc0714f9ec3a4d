/*
 * Turns a configuration section into an installer on disk and then into a running one, in three
 * steps the caller drives. An offer is accepted or dropped by a function without state, which the
 * class feeds with its own panel address and build number. The download streams the body straight
 * into a file through callbacks, then reads that file back to compare its digest with the offered
 * one. Starting the installer is separate and checks nothing itself, so it must be given only the
 * path of a download that ended without error.
 */
#include "core/updater.h"

#include "core/http.h"
#include "core/log.h"
#include "core/platform/app_version.h"
#include "core/platform/installer_start.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <limits>

#include <nlohmann/json.hpp>

namespace updater {

std::optional<UpdateInfo> offer(const Json& section, const QString& panelBase, int currentBuild)
{
    if (!section.is_object())
        return std::nullopt;
    const auto text = [&section](const char* key) {
        const auto it = section.find(key);
        return it == section.end() ? QString() : asStr(*it);
    };
    // Kept as 64 bits until the range check below: 4294967297 narrowed to int first would turn
    // into 1.
    const auto found = section.find("versionCode");
    const long long versionCode = found == section.end() ? 0 : asInt(*found);
    const QString url = text("url");
    const QString digest = text("sha256");
    if (versionCode <= 0 || url.isEmpty() || digest.isEmpty())
        return std::nullopt;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString panelHost = QUrl(panelBase).host();
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty() ||
        parsed.host().compare(panelHost, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // With build 41 running, 41 is refused and 42 is offered.
    if (versionCode <= currentBuild || versionCode > std::numeric_limits<int>::max())
        return std::nullopt;
    return UpdateInfo{int(versionCode), text("versionName"), url, text("notes"), digest.toLower()};
}

} // namespace updater

namespace {

const QStringList& silentSwitches()
{
    static const QStringList switches{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                      QStringLiteral("/NORESTART"), QStringLiteral("/SP-")};
    return switches;
}

// The digest of what is on disk, not of what went by: a file changed or
// cut short on its way to the disk must not pass. Read in blocks so that an
// installer of any size costs the same memory.
QString sha256Of(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The block starts uninitialized, so only the n bytes just read are hashed: 600 KiB go in as
    // 256, 256 and 88.
    QByteArray block(256 * 1024, Qt::Uninitialized);
    for (qint64 n; (n = file.read(block.data(), block.size())) > 0;)
        hash.addData(QByteArrayView(block.constData(), n));
    file.close();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

Updater::Updater(Http& http, QString panelBase, QObject* parent)
    : QObject(parent), _http(http), _panelBase(std::move(panelBase)), _dir(QDir::tempPath()),
      _quit([] { QCoreApplication::exit(0); })
{
    const AppVersion version = AppVersion::current();
    _name = version.name;
    _build = version.build;
}

std::optional<UpdateInfo> Updater::check(const Json& section) const
{
    return updater::offer(section, _panelBase, _build);
}

void Updater::setRunningVersion(QString name, int build)
{
    _name = std::move(name);
    _build = build;
}

QCoro::Task<UpdateDownload> Updater::download(UpdateInfo info, std::function<void(double)> progress)
{
    const QString path = QDir(_dir).filePath(QStringLiteral("MIRALTV-Setup-%1.exe").arg(info.versionCode));
    // This and the locals below live in the coroutine's frame, so the callbacks may hold them by
    // reference while the stream is awaited.
    QFile file(path);
    int status = 0;
    qint64 total = -1, received = 0;
    QString writeError;

    HttpRequest request;
    request.url = QUrl(info.url);
    request.timeoutMs = 30'000;
    request.deadline = HttpRequest::Deadline::FirstByte; // a slow line may take long, a silent one may not
    request.maxBytes = 0;
    request.owner = this;
    // The offer was checked to come from the panel's host over TLS; a
    // redirect must not take the download anywhere else.
    request.allowRedirect = [from = request.url](const QUrl& to) {
        return to.scheme() == QLatin1String("https") && to.host().compare(from.host(), Qt::CaseInsensitive) == 0;
    };
    const auto onHead = [&](int answered, qint64 length) {
        status = answered;
        if (status != 200)
            return false; // an error page is not an installer: not a byte of it reaches the disk
        total = length;
        // Truncating drops what an earlier attempt at the same build left under this name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            writeError = QStringLiteral("No se pudo escribir %1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    };
    const auto onChunk = [&](const QByteArray& chunk) {
        if (file.write(chunk) != chunk.size()) {
            writeError = QStringLiteral("No se pudo escribir %1: %2").arg(path, file.errorString());
            return false;
        }
        received += chunk.size();
        // 5 MB of 20 MB gives 0.25; a length of 0 or -1 gives -1, which also avoids dividing by
        // zero.
        if (progress)
            progress(total < 1 ? -1.0 : double(received) / double(total));
        return true;
    };
    const HttpResponse response = co_await _http.stream(std::move(request), onChunk, onHead);
    // Must be read before close(), which resets it. Closing also flushes the buffered bytes and
    // lets sha256Of() open the same file again for reading.
    const bool opened = file.isOpen();
    file.close();

    const auto failed = [&](QString error) {
        // A file this call never opened is left alone: after a 404, an installer already there
        // under that name stays.
        if (opened)
            file.remove();
        logLine("actualizar", error);
        return UpdateDownload{{}, std::move(error)};
    };
    // The order of these checks picks the message: a disk error or an HTTP status is named ahead
    // of what the response reports.
    if (!writeError.isEmpty())
        co_return failed(writeError);
    if (status != 0 && status != 200)
        co_return failed(QStringLiteral("HTTP %1").arg(status));
    if (!response.answered)
        co_return failed(response.error.isEmpty() ? QStringLiteral("sin respuesta del servidor") : response.error);
    if (!response.error.isEmpty())
        co_return failed(response.error);
    // Without an announced length total stays -1, and the digest alone tells whether the file is
    // whole.
    if (!opened || (total >= 0 && received != total))
        co_return failed(QStringLiteral("La descarga quedó incompleta."));
    if (sha256Of(file) != info.sha256.trimmed().toLower())
        co_return failed(QStringLiteral("El archivo descargado no coincide"));
    co_return UpdateDownload{path, {}};
}

QString Updater::install(const QString& file)
{
    const QString error = startInstaller(file, silentSwitches());
    if (!error.isEmpty()) {
        logLine("instalar", error);
        return error;
    }
    // Reached only once the installer has started. The default action just asks the event loop to
    // end, so the return below still runs.
    _quit();
    return {};
}
