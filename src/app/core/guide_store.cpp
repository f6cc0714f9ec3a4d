/*
 * Serves a line's guide from its cache, and downloads and parses a fresh one when the cached copy
 * is absent or has reached maxAgeMs. ensure() drives the steps in order: cache read on a worker,
 * transfer into a part file, parse on a worker, which also writes the next cache. The transfer
 * passes through a Sink, whose callbacks write the file and record the first failure. _loadingFor
 * names the line of the latest call, and each await in ensure() is followed by a check that the
 * store still exists and still wants that line.
 */
#include "core/guide_store.h"

#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "core/platform/memory_tuning.h"
#include "core/platform/thread_priority.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <functional>

namespace {

constexpr const char* kCacheName = "guide.bin";
constexpr const char* kPartName = "xmltv.part";
constexpr qint64 kReadPiece = 1 << 20;

struct Loaded {
    std::shared_ptr<const Guide> guide;
    qint64 savedAtMs = 0;
};

// The worker's jobs are started from plain functions: GCC 12 mishandles
// lambda captures inside coroutines.
QFuture<Loaded> loadCache(QString path)
{
    return QtConcurrent::run(threads::inBackground([path = std::move(path)] {
        Loaded out;
        out.guide = Guide::load(path, &out.savedAtMs);
        return out;
    }));
}

QFuture<GuideStore::Parsed> parseAndCache(QString part, QString cache, qint64 nowMs)
{
    return QtConcurrent::run(threads::inBackground([part = std::move(part), cache = std::move(cache), nowMs] {
        GuideStore::Parsed parsed = GuideStore::parseFile(part, cache, nowMs);
        // The part file goes whether or not it parsed; by now the guide and its cache hold
        // whatever was usable.
        QFile::remove(part);
        if (parsed.guide && parsed.guide->programmeCount() > 0 && !parsed.guide->saved())
            logLine("guía", QStringLiteral("no se pudo guardar la guía en %1").arg(cache));
        // Reading freed far more than the guide keeps.
        memory::releaseFreePages();
        return parsed;
    }));
}

// The download's sinks: only 200 reaches the file, and only so much of it, so fast.
struct Sink {
    // Opened by head() alone, so isOpen() later tells whether a 200 ever arrived.
    QFile file;
    QString error;
    Clock* clock = nullptr;
    GuideStore::Limits limits;
    qint64 startedMs = 0;
    qint64 received = 0;
    // Why the download must stop now, or empty.
    QString overLimits() const
    {
        if (received > limits.maxBytes)
            return QStringLiteral("descarga detenida: más de %1 KiB").arg(limits.maxBytes >> 10);
        // Only whole MiB lengthen the deadline: with the default limits, 10.5 MiB received allows
        // 120,000 + 2,000 * 10 = 140,000 ms since the start.
        const qint64 allowed = limits.deadlineStartMs + limits.deadlinePerMiBMs * (received >> 20);
        if (clock->nowMs() - startedMs > allowed)
            return QStringLiteral("descarga detenida: demasiado lenta, %1 KiB en %2 s")
                .arg(received >> 10)
                .arg((clock->nowMs() - startedMs) / 1000);
        return {};
    }
    std::function<bool(int, qint64)> head()
    {
        // Captures `this`, as the other two callbacks do, so the Sink must neither move nor die
        // while the request or the timer can still call it.
        return [this](int status, qint64) {
            if (status != 200) {
                error = QStringLiteral("HTTP %1").arg(status);
                return false;
            }
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                error = file.errorString();
                return false;
            }
            return true;
        };
    }
    // The deadline holds while nothing arrives too: once past it, `owner`
    // goes, and the request with it.
    std::unique_ptr<TimerHandle> watch(QPointer<QObject> owner)
    {
        return clock->start(1000, true, [this, owner] {
            // The first failure is the one reported; later ticks neither overwrite it nor schedule
            // a second delete.
            if (!error.isEmpty())
                return;
            error = overLimits();
            // Not from inside the timer's own call: the request ends as the owner goes.
            if (!error.isEmpty())
                QTimer::singleShot(0, [owner] { delete owner.data(); });
        });
    }
    std::function<bool(const QByteArray&)> chunk()
    {
        return [this](const QByteArray& bytes) {
            received += bytes.size();
            if (!error.isEmpty())
                return false;
            // Checked after counting but before writing, so the piece that crosses a limit never
            // reaches the disk.
            error = overLimits();
            if (!error.isEmpty())
                return false;
            // A short write counts as a failure too. The error must be kept in the Sink, because
            // Http::stream ignores this return value for the last piece.
            if (file.write(bytes) == bytes.size())
                return true;
            error = file.errorString();
            return false;
        };
    }
};

HttpRequest guideRequest(const GuideStore::Line& line, QObject* owner)
{
    QUrl url(line.base + QStringLiteral("/xmltv.php"));
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves characters such as '+' as they are: "a&b+c" goes
    // out as "a%26b%2Bc" and stays one value.
    query.addQueryItem(QStringLiteral("username"), QString::fromLatin1(QUrl::toPercentEncoding(line.user)));
    query.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(line.password)));
    url.setQuery(query);
    HttpRequest request;
    request.url = url;
    // With FirstByte this bounds only the wait for the answer's headers; after that, watch() and
    // chunk() keep the time.
    request.timeoutMs = 60'000;
    // Large guides take long: the store's own deadline grows with what arrives.
    request.deadline = HttpRequest::Deadline::FirstByte;
    request.maxBytes = 0; // bounded by the store's limits instead
    request.owner = owner;
    return request;
}

} // namespace

GuideStore::GuideStore(Http& http, Clock& clock, QString supportDir, QObject* parent)
    : GuideStore(http, clock, std::move(supportDir), Limits(), parent)
{
}

GuideStore::GuideStore(Http& http, Clock& clock, QString supportDir, Limits limits, QObject* parent)
    : QObject(parent), _http(http), _clock(clock), _supportDir(std::move(supportDir)), _limits(limits)
{
}

GuideStore::~GuideStore() = default;

QString GuideStore::_dir(const QString& cacheId) const
{
    return _supportDir + QStringLiteral("/cache/") + cacheId;
}

void GuideStore::_set(std::shared_ptr<const Guide> guide, Status status)
{
    // Both fields are set before the signal, so a slot that reads guide() and status() sees a
    // matching pair.
    _guide = std::move(guide);
    _status = status;
    emit changed();
}

GuideStore::Parsed GuideStore::parseFile(const QString& path, const QString& cachePath, qint64 savedAtMs)
{
    Parsed out;
    QFile file(path);
    // An unreadable file gives a null guide, which callers must test for.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    GuideBuilder builder(cachePath, savedAtMs);
    XmltvReader reader;
    reader.onChannel = [&builder](GuideChannel&& c) { builder.add(std::move(c)); };
    reader.onProgrammeView = [&builder](const XmltvReader::ProgrammeView& p) { builder.add(p); };
    while (!file.atEnd()) {
        // An empty read before the end means a read error; leaving the loop then avoids spinning,
        // and what was read so far still becomes a guide.
        const QByteArray piece = file.read(kReadPiece);
        if (piece.isEmpty())
            break;
        reader.feed(piece);
    }
    reader.finish();
    out.skipped = reader.stats().skipped;
    out.guide = builder.build();
    return out;
}

QCoro::Task<bool> GuideStore::_download(Line line, QString path)
{
    // Lives in the coroutine's frame, so its address holds across the await below.
    Sink sink;
    sink.file.setFileName(path);
    sink.clock = &_clock;
    sink.limits = _limits;
    sink.startedMs = _clock.nowMs();
    // A child of the store: destroying the store destroys it too, which aborts the request.
    // watch() deletes it for the same effect.
    const QPointer<QObject> stopper(new QObject(this));
    // Declared after the sink so that it is destroyed first, since its callback points into the
    // sink.
    const std::unique_ptr<TimerHandle> watch = sink.watch(stopper);
    const HttpResponse response = co_await _http.stream(guideRequest(line, stopper), sink.chunk(), sink.head());
    // Does nothing if the stopper is already gone. From here on no member is used, as the store
    // may have gone with it.
    delete stopper.data();
    // The response alone is not enough: a transfer stopped by a callback, on a 404 for instance,
    // can come back answered and with no error text.
    const bool written = sink.file.isOpen() && sink.error.isEmpty() && response.answered && response.error.isEmpty();
    // Closing flushes the buffered bytes for the parser, and Windows would refuse to remove a file
    // still open.
    sink.file.close();
    if (!written) {
        QFile::remove(path);
        logLine("guía", sink.error.isEmpty() ? response.error : sink.error);
    }
    co_return written;
}

QCoro::Task<void> GuideStore::ensure(Line line)
{
    // A repeated call for the line being loaded returns at once, without waiting for the result.
    if (_status == Status::Loading && _loadingFor == line.cacheId)
        co_return;
    QPointer self(this);
    // Another line's guide says nothing of this one.
    if (_guideFor != line.cacheId) {
        _guide.reset();
        _guideFor = line.cacheId;
    }
    // Overwriting this is what retires a running call for another line: it returns at its next
    // check.
    _loadingFor = line.cacheId;
    const QString dir = _dir(line.cacheId);
    const QString cache = dir + u'/' + QLatin1String(kCacheName);
    _status = Status::Loading;
    emit changed();

    const Loaded cached = co_await loadCache(cache);
    // `self` is tested first, because _loadingFor cannot be read once the store is destroyed.
    if (!self || _loadingFor != line.cacheId)
        co_return;
    // Even an outdated guide is shown while its replacement downloads.
    if (cached.guide)
        _set(cached.guide, Status::Loading);
    // Saved 11 hours ago, it is Ready with no request; at exactly 12 hours it is downloaded again.
    if (cached.guide && _clock.nowMs() - cached.savedAtMs < maxAgeMs) {
        _set(cached.guide, Status::Ready);
        co_return;
    }

    // Needed before the download, since opening the part file does not create its folder.
    QDir().mkpath(dir);
    const QString part = dir + u'/' + QLatin1String(kPartName);
    const bool downloaded = co_await _download(line, part);
    if (!self || _loadingFor != line.cacheId)
        co_return;
    if (downloaded) {
        // The time is taken after the transfer, so the cache's age does not include the download.
        const Parsed parsed = co_await parseAndCache(part, cache, _clock.nowMs());
        if (!self || _loadingFor != line.cacheId)
            co_return;
        _skipped = parsed.skipped;
        if (parsed.guide && parsed.guide->programmeCount() > 0) {
            _set(parsed.guide, Status::Ready);
            co_return;
        }
    }
    // Nothing new: an older guide still shows what it knows.
    _set(_guide, _guide ? Status::Ready : Status::Unavailable);
}
