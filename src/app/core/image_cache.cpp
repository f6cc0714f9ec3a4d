/*
 * Turns a request for a picture URL at a given size into a finished, view-ready image, answering
 * from memory, then from disk, then from the network. A fetch joins or creates a Job per exact
 * spec, and Jobs for the same URL share one Download, which waits in its Host's queue for a slot.
 * File access and decoding run on pool threads and post their results back, so the maps, counters,
 * memory list and tickets are touched on the cache's own thread alone. Each piece of pool work
 * must lower _tasks once when it reports back, or the cache would not become idle again.
 */
#include "core/image_cache.h"

#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"
#include "core/platform/memory_tuning.h"
#include "core/platform/thread_priority.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

namespace {

constexpr qint64 failureMemoryMs = 60'000;
// Pictures are mapped on their own and go back as they are dropped; their
// download and decode buffers are small blocks, worth a release once many
// pictures have come and gone.
constexpr qint64 releaseAfterBytes = 16ll << 20;

// Crops or pads the decoded picture into the box and cuts the corners, so
// that a view only has to copy it.
QImage fitted(const QImage& image, const ImageSpec& spec)
{
    // With no box there is nothing to fit or round: the decoded size stays, radius is ignored, and
    // just the pixel format changes.
    if (spec.box.isEmpty())
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    const QSizeF src = image.size();
    const QSizeF box = spec.box;
    QRect crop = image.rect();
    QRectF target(QPointF(0, 0), box);
    // Cover takes the larger ratio and cuts what sticks out. A 400x300 image in a 200x200 box
    // gives max(0.5, 0.667), so 300x300 source pixels are kept, starting at x = 50.
    if (spec.fit == ImageSpec::Fit::Cover) {
        const qreal scale = qMax(box.width() / src.width(), box.height() / src.height());
        const QSize keep(qMax(1, qRound(box.width() / scale)), qMax(1, qRound(box.height() / scale)));
        crop = QRect(QPoint((image.width() - keep.width()) / 2, (image.height() - keep.height()) / 2),
                     keep.boundedTo(image.size()));
    } else {
        // Contain takes the smaller ratio and centres the whole picture. The same 400x300 image in
        // 200x200 scales by 0.5 to 200x150, placed at y = 25.
        const qreal scale = qMin(box.width() / src.width(), box.height() / src.height());
        const QSizeF size = src * scale;
        target = QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
        // Snapped to whole pixels so that the scaled part is later copied one to one instead of
        // being resampled; a very thin picture still gets one pixel.
        target = QRectF(target.topLeft().toPoint(), size.toSize().expandedTo(QSize(1, 1)));
    }
    const QSize targetPx = target.size().toSize().expandedTo(QSize(1, 1));
    QImage part = crop == image.rect() ? image : image.copy(crop);
    if (part.size() != targetPx)
        part = part.scaled(targetPx, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    part = part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Square corners and a filled box need no painting. A Contain result smaller than its box goes
    // on, to get its transparent margins.
    if (spec.radius <= 0 && targetPx == spec.box)
        return part;

    QImage out(spec.box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), box), spec.radius, spec.radius);
    // The corners belong to the box, not to the picture. A texture brush repeats, so without this
    // intersection copies of the picture would fill the margins.
    if (target.size() != box) {
        QPainterPath inner;
        inner.addRect(target);
        shape = shape.intersected(inner);
    }
    QBrush brush(part);
    // A texture starts at the painter's origin; the shift lines it up with the target.
    brush.setTransform(QTransform::fromTranslate(target.left(), target.top()));
    p.setBrush(brush);
    p.drawPath(shape);
    return out;
}

QImage decodeFitted(const QByteArray& bytes, const ImageSpec& spec)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The decoder is asked to shrink but not to enlarge: 4000x3000 with a decodeWidth of 400 is
    // read as 400x300. When the format can't tell its size beforehand, the image is read in full.
    if (spec.decodeWidth > 0 && full.isValid() && full.width() > spec.decodeWidth) {
        const int height = qMax(1, qRound(full.height() * double(spec.decodeWidth) / full.width()));
        reader.setScaledSize(QSize(spec.decodeWidth, height));
    }
    const QImage image = reader.read();
    // A null image stands for unreadable bytes; callers turn it into a retry or a failure.
    return image.isNull() ? QImage() : fitted(image, spec);
}

// The key of the per-host limit. Filling in the default port makes an https URL with and without
// an explicit 443 share the same slots.
QString hostKey(const QString& url)
{
    const QUrl u(url);
    return u.host() + QLatin1Char(':') + QString::number(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
}

// Runs detached, as _pump() keeps no task. The URL, the flag and the callback are therefore taken
// by value, to last beyond the caller's frame.
QCoro::Task<void> download(Http& http, QUrl url, int timeoutMs, QObject* owner, std::shared_ptr<bool> alive,
                           std::function<void(bool, QByteArray)> done)
{
    HttpResponse response;
    try {
        HttpRequest request;
        request.url = std::move(url);
        request.timeoutMs = timeoutMs;
        request.owner = owner;
        QCoro::Task<HttpResponse> get = http.get(std::move(request));
        response = co_await get;
        // A time-out or an abort resumes us from inside the reply's own
        // signals; the request (its reply, its timer) must outlive them.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    } catch (const std::exception& e) {
        response.error = QString::fromUtf8(e.what());
    }
    // done holds a pointer to the cache, so it must not run once the cache's destructor has
    // cleared this flag.
    if (!*alive)
        co_return;
    // Any status other than 200 counts as a failure, and so does an empty body.
    const bool ok = response.answered && response.status == 200 && !response.body.isEmpty();
    done(ok, std::move(response.body));
}

} // namespace

size_t qHash(const ImageSpec& spec, size_t seed) noexcept
{
    return qHashMulti(seed, spec.url, spec.decodeWidth, spec.box.width(), spec.box.height(), int(spec.fit),
                      qRound(spec.radius * 16));
}

// ---- tickets

struct ImageTicket::Waiter {
    // Shared by the ticket and whoever will answer it. It turns false once, by answer or by
    // cancel, and whichever comes second does nothing.
    bool pending = true;
    std::function<void(const QImage&)> done;
    // Tells the cache that interest is gone. Left empty when the answer is already known and
    // merely queued, as no work needs stopping.
    std::function<void()> withdraw;
};

// The ticket being replaced is cancelled first; a default move would drop its waiter and leave the
// old request running.
ImageTicket& ImageTicket::operator=(ImageTicket&& other) noexcept
{
    if (this != &other) {
        cancel();
        _waiter = std::move(other._waiter);
    }
    return *this;
}

void ImageTicket::cancel()
{
    if (!_waiter)
        return;
    // Taken out of the ticket first, so the waiter stays alive in this frame while its callbacks
    // are released, and a nested cancel() finds nothing to do.
    auto waiter = std::move(_waiter);
    if (!waiter->pending)
        return;
    waiter->pending = false;
    waiter->done = nullptr;
    if (auto withdraw = std::move(waiter->withdraw))
        withdraw();
}

bool ImageTicket::pending() const
{
    return _waiter && _waiter->pending;
}

// ---- pieces

struct ImageCache::Job {
    // One picture in one exact form, with everybody waiting for it. It leaves _jobs when it is
    // finished or its last waiter withdraws.
    ImageSpec spec;
    std::vector<std::shared_ptr<ImageTicket::Waiter>> waiters;
    // Atomic because the cache's thread clears it while pool threads read it to skip the decode.
    std::atomic<bool> wanted{true};
    bool triedDisk = false;
    // Weak, since the Download holds its jobs strongly and the two would otherwise keep each other
    // alive.
    std::weak_ptr<Download> download;
};

// One request per URL, whatever number of specs want it: the bytes arrive once and are decoded for
// each job.
struct ImageCache::Download {
    QString url;
    QString host;
    std::vector<std::shared_ptr<Job>> jobs;
    std::unique_ptr<QObject> owner{new QObject}; // deleting it aborts the request
    // Tells _withdraw() whether to take it out of the queue or to abort a running request.
    bool started = false;
    // An aborted request has left _downloads but still holds its host's slot until _downloaded()
    // runs.
    bool aborted = false;
};

struct ImageCache::Host {
    // Requests sent and not yet reported back, aborted ones included; the queue holds those not
    // started.
    int inFlight = 0;
    std::deque<std::shared_ptr<Download>> queue;
};

// The files, one per URL named by its hash. Used from pool threads only.
struct ImageCache::Disk {
    QString dir;
    qint64 bound = 0;
    // Guards the byte total, and the deletions that go with it. Reading and saving a file happen
    // outside it, so slow transfers don't block each other.
    std::mutex mutex;
    qint64 bytes = -1; // unknown until the folder is first counted

    // The hash gives a fixed-length name without characters a file system would refuse, however
    // long or odd the URL.
    [[nodiscard]] QString path(const QString& url) const
    {
        return dir + QLatin1Char('/') +
               QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
    }

    // An empty result means no readable file; _readDisk() treats it like a corrupt one.
    QByteArray read(const QString& url)
    {
        QFile file(path(url));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = file.readAll();
        // Reopened for reading and writing because opening for writing alone would truncate the
        // file.
        file.close();
        // The modification time doubles as the last use, which eviction goes by.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return bytes;
    }

    void write(const QString& url, const QByteArray& data)
    {
        QDir().mkpath(dir);
        QSaveFile file(path(url));
        // QSaveFile writes aside and renames on commit, so a reader doesn't meet a half-written
        // picture. A failure is just logged: the decode works from the bytes in memory.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            logLine("imagenes", QStringLiteral("no se pudo guardar ") + file.fileName());
            return;
        }
        std::lock_guard lock(mutex);
        // The first count comes after the commit and already includes the new file, so its size is
        // not added again.
        if (bytes < 0)
            count();
        else
            bytes += data.size();
        if (bytes > bound)
            evict();
    }

    void remove(const QString& url)
    {
        // The size must be read before the file goes. While the total is still unknown there is
        // nothing to correct, as the later count won't see this file.
        std::lock_guard lock(mutex);
        QFile file(path(url));
        const qint64 size = file.size();
        if (file.remove() && bytes >= 0)
            bytes -= size;
    }

    // Called with the mutex held, as evict() is.
    void count()
    {
        bytes = 0;
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files))
            bytes += info.size();
    }

    // Oldest first, down to four fifths of the bound, so that eviction is rare.
    void evict()
    {
        // Time order alone puts the newest first; Reversed puts the least recently used file at
        // the front.
        QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
        qint64 total = 0;
        for (const QFileInfo& info : files)
            total += info.size();
        for (const QFileInfo& info : files) {
            // With a bound of 512 MiB, files go until about 410 MiB are left.
            if (total <= bound * 4 / 5)
                break;
            // A file that can't be deleted stays in the total, and the loop makes up for it with
            // the next one.
            if (QFile::remove(info.filePath()))
                total -= info.size();
        }
        bytes = total;
    }
};

// A list in order of use plus an index of iterators into it. The two must change together, and
// bytes must equal the summed sizes of the listed images.
struct ImageCache::Lru {
    using Entry = std::pair<ImageSpec, QImage>;
    std::list<Entry> order; // most recent first
    QHash<ImageSpec, std::list<Entry>::iterator> index;
    qint64 bytes = 0;
    qint64 bound = 0;

    QImage find(const ImageSpec& spec)
    {
        const auto it = index.constFind(spec);
        if (it == index.cend())
            return {};
        // Splicing moves the node without copying the picture and leaves the iterators in the
        // index valid.
        order.splice(order.begin(), order, it.value());
        return it.value()->second;
    }

    // The bytes of the pictures it pushed out.
    qint64 put(const ImageSpec& spec, const QImage& image)
    {
        const qint64 size = image.sizeInBytes();
        // A picture larger than the whole bound would push out everything else, so it is not
        // stored; its waiters still receive it.
        if (size > bound)
            return 0;
        qint64 dropped = 0;
        // The old picture of the same spec goes first, or it would stay in the list with no index
        // entry pointing to it.
        if (const auto it = index.constFind(spec); it != index.cend()) {
            dropped += it.value()->second.sizeInBytes();
            bytes -= it.value()->second.sizeInBytes();
            order.erase(it.value());
        }
        order.emplace_front(spec, image);
        index.insert(spec, order.begin());
        bytes += size;
        // The new entry is at the front and fits the bound, so trimming from the back ends before
        // reaching it. With a bound of 128 MiB, holding 126 and adding 4 drops at least 2 MiB of
        // the oldest.
        return dropped + shrinkTo(bound);
    }

    // Least recently used first; the bytes dropped.
    qint64 shrinkTo(qint64 most)
    {
        const qint64 before = bytes;
        while (bytes > most && !order.empty()) {
            bytes -= order.back().second.sizeInBytes();
            // The key lives in the list node, so the index entry has to go before the node is
            // popped.
            index.remove(order.back().first);
            order.pop_back();
        }
        return before - bytes;
    }
};

// ---- the cache

ImageCache::ImageCache(Http& http, QString directory, QObject* parent)
    : ImageCache(http, std::move(directory), Limits{}, parent)
{
}

ImageCache::ImageCache(Http& http, QString directory, Limits limits, QObject* parent)
    : QObject(parent), _http(http), _limits(limits), _disk(std::make_shared<Disk>()), _lru(std::make_unique<Lru>()),
      _pool(new QThreadPool(this)), _clock(std::make_unique<QElapsedTimer>()), _alive(std::make_shared<bool>(true))
{
    _disk->dir = std::move(directory);
    _disk->bound = limits.diskBytes;
    _lru->bound = limits.memoryBytes;
    _clock->start();
    // Eight cores give seven threads; a single core gives zero, which the next line raises to one.
    const int threads = limits.decodeThreads > 0 ? limits.decodeThreads : QThread::idealThreadCount() - 1;
    _pool->setMaxThreadCount(qMax(1, threads));
}

// The order matters. Clearing _alive first silences late downloads and tickets that outlive the
// cache; pool work uses this object, so it must end before members go; the requests are aborted
// last.
ImageCache::~ImageCache()
{
    *_alive = false;
    // Decodes that have not begun see this and return without working.
    for (const auto& job : std::as_const(_jobs))
        job->wanted = false;
    // Running and queued pool work ends quickly now; files being written are finished.
    _pool->waitForDone();
    for (const auto& d : std::as_const(_downloads))
        d->owner.reset();
}

QString ImageCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

bool ImageCache::isNetworkUrl(const QString& url)
{
    return url.startsWith(QLatin1String("http"));
}

qint64 ImageCache::memoryBytes() const
{
    return _lru->bytes;
}

int ImageCache::memoryCount() const
{
    return int(_lru->order.size());
}

QImage ImageCache::find(const ImageSpec& spec)
{
    return _lru->find(spec);
}

void ImageCache::clearMemory()
{
    _freedBytes += _lru->shrinkTo(0);
    _release(1);
}

// Run by the rest timer. Trims from the least recently used end, then asks for the memory back
// even if just one byte was dropped.
void ImageCache::_rest()
{
    _freedBytes += _lru->shrinkTo(_limits.restingBytes);
    _release(1);
}

// Dropped bytes add up across calls until they reach the given amount, and the count then starts
// afresh.
void ImageCache::_release(qint64 from)
{
    if (_freedBytes < from)
        return;
    _freedBytes = 0;
    memory::releaseFreePagesSoon();
}

// The per-host counts matter besides _downloads: an aborted request is gone from that map while
// its reply is still winding down.
bool ImageCache::idle() const
{
    return _jobs.isEmpty() && _downloads.isEmpty() && _tasks == 0 &&
           std::all_of(_hosts.cbegin(), _hosts.cend(), [](const auto& h) { return h->inFlight == 0; });
}

// Called wherever work ends, but acts just on the step from busy to idle, so becameIdle is not
// repeated while nothing happens.
void ImageCache::_checkIdle()
{
    const bool now = idle();
    if (now && !_wasIdle) {
        _wasIdle = true;
        _release(releaseAfterBytes);
        Clock& clock = _limits.clock ? *_limits.clock : Clock::system();
        // One shot; fetch() drops the handle when it starts a new job.
        _restTimer = clock.start(_limits.restMs, /*repeat=*/false, [this] { _rest(); });
        emit becameIdle();
    }
    _wasIdle = now;
}

// Not const, because an expired entry is removed when it is asked about.
bool ImageCache::failedRecently(const QString& url)
{
    const auto it = _failedAt.constFind(url);
    if (it == _failedAt.cend())
        return false;
    if (_clock->elapsed() - it.value() < failureMemoryMs)
        return true;
    _failedAt.remove(url);
    return false;
}

ImageTicket ImageCache::fetch(const ImageSpec& spec, std::function<void(const QImage&)> done)
{
    auto waiter = std::make_shared<ImageTicket::Waiter>();
    waiter->done = std::move(done);
    // For answers known at once. They still go through the event loop, so the caller holds its
    // ticket before done runs and can cancel in between.
    auto answerLater = [&](QImage image) {
        QMetaObject::invokeMethod(
            this,
            [waiter, image] {
                if (!waiter->pending)
                    return;
                waiter->pending = false;
                auto run = std::move(waiter->done);
                run(image);
            },
            Qt::QueuedConnection);
        return ImageTicket(waiter);
    };
    if (!isNetworkUrl(spec.url) || failedRecently(spec.url))
        return answerLater({});
    if (QImage image = _lru->find(spec); !image.isNull())
        return answerLater(image);

    // Joining needs an equal spec. The same URL at another size gets its own job but shares the
    // download.
    std::shared_ptr<Job> job = _jobs.value(spec);
    const bool fresh = !job;
    if (fresh) {
        job = std::make_shared<Job>();
        job->spec = spec;
        _jobs.insert(spec, job);
    }
    job->waiters.push_back(waiter);
    // The waiter is captured as a raw pointer because it owns this function, and a shared one
    // would keep itself alive. The flag covers tickets that outlive the cache.
    waiter->withdraw = [this, alive = _alive, weakJob = std::weak_ptr<Job>(job), raw = waiter.get()] {
        if (!*alive)
            return;
        if (auto j = weakJob.lock())
            _withdraw(j, raw);
    };
    // A joined job is already under way, so only a new one starts work and ends the resting
    // period.
    if (fresh) {
        _wasIdle = false;
        _restTimer.reset();
        // Just a hint: if the file is evicted before the pool reads it, the read comes back empty
        // and _decoded() turns to the network.
        if (QFileInfo::exists(_disk->path(spec.url)))
            _readDisk(job);
        else
            _queueDownload(job);
    }
    return ImageTicket(waiter);
}

template <class Work>
void ImageCache::_background(Work work)
{
    // Raised here on the cache's thread, before the work can finish. Skipped work must report back
    // as well.
    ++_tasks;
    // Decoding must never take a core from the UI thread.
    _pool->start(threads::inBackground(std::move(work)));
}

void ImageCache::_readDisk(const std::shared_ptr<Job>& job)
{
    job->triedDisk = true;
    _background([this, job, disk = _disk] {
        QImage image;
        bool skipped = !job->wanted;
        if (!skipped) {
            const QByteArray bytes = disk->read(job->spec.url);
            if (!bytes.isEmpty())
                image = decodeFitted(bytes, job->spec);
            // A file that doesn't decode is deleted, so that it isn't tried again and the download
            // can replace it.
            if (image.isNull())
                disk->remove(job->spec.url);
        }
        // Using this object from the pool is allowed because the destructor waits for the pool.
        QMetaObject::invokeMethod(
            this, [this, job, image, skipped] { _decoded(job, image, skipped, true); }, Qt::QueuedConnection);
    });
}

void ImageCache::_queueDownload(const std::shared_ptr<Job>& job)
{
    const QString& url = job->spec.url;
    std::shared_ptr<Download> d = _downloads.value(url);
    if (!d) {
        d = std::make_shared<Download>();
        d->url = url;
        d->host = hostKey(url);
        _downloads.insert(url, d);
        auto& host = _hosts[d->host];
        if (!host)
            host = std::make_shared<Host>();
        host->queue.push_back(d);
    }
    // A job may join after the request was sent: the jobs are read when the bytes arrive.
    d->jobs.push_back(job);
    job->download = d;
    _pump(d->host);
}

// Called when a download is queued and when one ends. With four slots and six queued, four start
// and each that ends lets another in.
void ImageCache::_pump(const QString& key)
{
    const std::shared_ptr<Host> host = _hosts.value(key);
    if (!host)
        return;
    while (host->inFlight < _limits.perHost && !host->queue.empty()) {
        std::shared_ptr<Download> d = host->queue.front();
        host->queue.pop_front();
        // Marked and counted before the call, since the coroutine begins running at once. The
        // callback keeps the Download alive after it leaves the map.
        d->started = true;
        ++host->inFlight;
        ++_stats.downloads;
        download(_http, QUrl(d->url), _limits.timeoutMs, d->owner.get(), _alive,
                 [this, d](bool ok, QByteArray bytes) { _downloaded(d, ok, bytes); });
    }
}

void ImageCache::_downloaded(const std::shared_ptr<Download>& d, bool ok, const QByteArray& bytes)
{
    // The slot is given back whatever the outcome, aborts included.
    if (const auto host = _hosts.value(d->host))
        --host->inFlight;
    // After an abort, a newer Download for the same URL may be registered here; the comparison
    // keeps it from being removed.
    if (_downloads.value(d->url) == d)
        _downloads.remove(d->url);
    // An abort is not remembered as a failure, so the URL can be fetched again straight away.
    if (d->aborted) {
        ++_stats.aborted;
    } else if (!ok) {
        ++_stats.failures;
        _failedAt.insert(d->url, _clock->elapsed());
        for (const auto& job : d->jobs)
            _finish(job, {});
    } else {
        // Saving is a task of its own, so the decodes don't wait for it. It bypasses _decoded()
        // and lowers _tasks itself.
        _background([this, disk = _disk, url = d->url, bytes] {
            disk->write(url, bytes);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    --_tasks;
                    _checkIdle();
                },
                Qt::QueuedConnection);
        });
        for (const auto& job : d->jobs)
            _decode(job, bytes);
    }
    d->jobs.clear();
    _pump(d->host);
    _checkIdle();
}

void ImageCache::_decode(const std::shared_ptr<Job>& job, const QByteArray& bytes)
{
    _background([this, job, bytes] {
        const bool skipped = !job->wanted;
        const QImage image = skipped ? QImage() : decodeFitted(bytes, job->spec);
        QMetaObject::invokeMethod(
            this, [this, job, image, skipped] { _decoded(job, image, skipped, false); }, Qt::QueuedConnection);
    });
}

void ImageCache::_decoded(const std::shared_ptr<Job>& job, const QImage& image, bool skipped, bool fromDisk)
{
    --_tasks;
    // Nobody is left to answer: the job was already taken out of _jobs when it lost its waiters.
    if (skipped) {
        ++_stats.skippedDecodes;
    } else if (!image.isNull()) {
        ++_stats.decodes;
        _stats.diskHits += fromDisk;
        _freedBytes += _lru->put(job->spec, image);
        _finish(job, image);
    } else if (fromDisk && job->wanted) {
        // An unreadable file was dropped; the network may still have the image.
        _queueDownload(job);
    } else {
        // Bytes that arrived but can't be decoded count like a failed request, holding back the
        // URL for the same minute.
        ++_stats.failures;
        _failedAt.insert(job->spec.url, _clock->elapsed());
        _finish(job, {});
    }
    _checkIdle();
}

void ImageCache::_finish(const std::shared_ptr<Job>& job, const QImage& image)
{
    // Removed before any callback runs, so one that fetches the same spec again doesn't join a
    // finished job.
    if (_jobs.value(job->spec) == job)
        _jobs.remove(job->spec);
    job->wanted = false;
    // Moved to a local list because a callback may cancel other tickets, which edits job->waiters.
    const auto waiters = std::move(job->waiters);
    job->waiters.clear();
    for (const auto& waiter : waiters) {
        // An earlier callback in this loop may have cancelled this one.
        if (!waiter->pending)
            continue;
        waiter->pending = false;
        waiter->withdraw = nullptr;
        auto run = std::move(waiter->done);
        if (run)
            run(image);
    }
}

void ImageCache::_withdraw(const std::shared_ptr<Job>& job, const ImageTicket::Waiter* waiter)
{
    std::erase_if(job->waiters, [waiter](const auto& w) { return w.get() == waiter; });
    // Others still want this picture, so the work goes on.
    if (!job->waiters.empty())
        return;
    job->wanted = false;
    if (_jobs.value(job->spec) == job)
        _jobs.remove(job->spec);
    // Null when the job is being read from disk or its download is already over; clearing wanted
    // is then enough.
    if (const auto d = job->download.lock()) {
        std::erase(d->jobs, job);
        if (d->jobs.empty() && !d->aborted) {
            if (_downloads.value(d->url) == d)
                _downloads.remove(d->url);
            // Not started means no slot was taken, so leaving the queue is all it needs. A started
            // one gives its slot back in _downloaded().
            if (!d->started) {
                if (const auto host = _hosts.value(d->host))
                    std::erase(host->queue, d);
            } else {
                // Aborting from the next turn of the loop keeps the reply's
                // signals from running inside whatever dropped the ticket.
                d->aborted = true;
                d->owner.release()->deleteLater();
            }
        }
    }
    _checkIdle();
}

// The map owns its tickets, and deleting one cancels it. Both ends are kept: for 10 to 19, items 9
// and 20 go. Erasing returns the next position, so the loop steps forward just when it keeps an
// entry.
void dropTicketsOutside(QHash<int, ImageTicket*>& tickets, int first, int last)
{
    for (auto it = tickets.begin(); it != tickets.end();) {
        if (it.key() < first || it.key() > last) {
            delete it.value();
            it = tickets.erase(it);
        } else {
            ++it;
        }
    }
}
