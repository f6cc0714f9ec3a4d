#pragma once
// Every network image of the app comes through one ImageCache.
//
// - Only "http" and "https" URLs are fetched; anything else fails at once.
// - Downloads go through Http, at most a few per host at a time, first come
//   first served; the bytes land in an on-disk cache (bounded, least recently
//   used files go first) that outlives the process.
// - Decoding runs on a thread pool: the decoder is asked for the request's
//   decode width, and the result is then fitted to the box the view fills,
//   corners included, so that painting it is a plain copy.
// - Results are kept in memory, least recently used first out, within a byte
//   bound. Nothing else here holds decoded pixels. Once nothing has been
//   fetched for a while (the grids left, a film playing), only the most
//   recently used pictures up to a smaller bound stay, and the allocator is
//   asked to give back what the dropped ones held: scrolling back then costs
//   a decode from disk, not a download.
// - A fetch returns a ticket; dropping the ticket (or cancel()) withdraws
//   interest. Work nobody wants any more is not started: a queued download is
//   dropped, a running one aborted, a queued decode skipped.
// - A URL that failed is not asked for again for a minute.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class Http;
class QElapsedTimer;
class TimerHandle;
class QThreadPool;

struct ImageSpec {
    enum class Fit : quint8 { Cover, Contain };

    QString url;
    int decodeWidth = 0; // width asked of the decoder; 0 decodes at full size
    QSize box;           // device pixels the result fills; empty keeps the decoded image as it is
    Fit fit = Fit::Cover;
    qreal radius = 0; // corner radius in device pixels, cut into the result

    friend bool operator==(const ImageSpec&, const ImageSpec&) = default;
};
size_t qHash(const ImageSpec& spec, size_t seed = 0) noexcept;

// Interest in one fetch. Move-only; destroying it cancels.
class ImageTicket {
public:
    struct Waiter;
    ImageTicket() = default;
    ~ImageTicket() { cancel(); }
    ImageTicket(ImageTicket&& other) noexcept = default;
    ImageTicket& operator=(ImageTicket&& other) noexcept;
    ImageTicket(const ImageTicket&) = delete;
    ImageTicket& operator=(const ImageTicket&) = delete;

    void cancel();
    // True until the image arrives, fails, or is cancelled.
    [[nodiscard]] bool pending() const;

private:
    friend class ImageCache;
    explicit ImageTicket(std::shared_ptr<Waiter> waiter) : _waiter(std::move(waiter)) {}
    std::shared_ptr<Waiter> _waiter;
};

// Cancels and forgets the tickets of the items outside [first, last]: views
// that request images only for what is in view call it as they scroll.
void dropTicketsOutside(QHash<int, ImageTicket*>& tickets, int first, int last);

class ImageCache final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 memoryBytes = 128ll << 20;
        qint64 diskBytes = 512ll << 20;
        int perHost = 4;
        int timeoutMs = 20'000;
        int decodeThreads = 0; // 0: one less than the cores, at least one
        // Idle this long (no fetch under way or asked for), the memory held
        // shrinks to restingBytes.
        int restMs = 10'000;
        qint64 restingBytes = 32ll << 20;
        Clock* clock = nullptr; // the system's when null
    };
    struct Stats {
        int downloads = 0;     // requests sent
        int diskHits = 0;      // fetches answered from the disk cache
        int decodes = 0;       // images decoded
        int skippedDecodes = 0; // decodes dropped because nobody wanted them any more
        int aborted = 0;       // downloads cancelled before they ended
        int failures = 0;
    };

    ImageCache(Http& http, QString directory, Limits limits, QObject* parent = nullptr);
    ImageCache(Http& http, QString directory, QObject* parent = nullptr);
    ~ImageCache() override;

    // The per-user cache folder for images.
    [[nodiscard]] static QString defaultDirectory();
    [[nodiscard]] static bool isNetworkUrl(const QString& url);

    // The finished image when it is in memory (and marks it recently used); null otherwise.
    [[nodiscard]] QImage find(const ImageSpec& spec);
    // Runs done once on this thread with the image, or with a null image when
    // it cannot be had; never runs once the ticket is gone, never synchronously.
    [[nodiscard]] ImageTicket fetch(const ImageSpec& spec, std::function<void(const QImage&)> done);

    [[nodiscard]] qint64 memoryBytes() const;
    [[nodiscard]] qint64 memoryLimit() const { return _limits.memoryBytes; }
    [[nodiscard]] int memoryCount() const;
    [[nodiscard]] Stats stats() const { return _stats; }
    // The URL failed less than a minute ago; fetching it now fails at once.
    [[nodiscard]] bool failedRecently(const QString& url);
    // No download or decode under way.
    [[nodiscard]] bool idle() const;
    // Drops what is held in memory (the disk cache stays).
    void clearMemory();

signals:
    void becameIdle();

private:
    struct Job;
    struct Download;
    struct Host;
    struct Disk;
    struct Lru;

    void _readDisk(const std::shared_ptr<Job>& job);
    void _queueDownload(const std::shared_ptr<Job>& job);
    void _pump(const QString& hostKey);
    void _downloaded(const std::shared_ptr<Download>& download, bool ok, const QByteArray& bytes);
    void _decode(const std::shared_ptr<Job>& job, const QByteArray& bytes);
    void _decoded(const std::shared_ptr<Job>& job, const QImage& image, bool skipped, bool fromDisk);
    void _finish(const std::shared_ptr<Job>& job, const QImage& image);
    void _withdraw(const std::shared_ptr<Job>& job, const ImageTicket::Waiter* waiter);
    template <class Work>
    void _background(Work work);
    void _checkIdle();
    void _rest();
    // Asks the allocator to give back what memory dropped, once that is at least `from` bytes.
    void _release(qint64 from);

    Http& _http;
    Limits _limits;
    std::shared_ptr<Disk> _disk;
    std::unique_ptr<Lru> _lru;
    QHash<ImageSpec, std::shared_ptr<Job>> _jobs;
    QHash<QString, std::shared_ptr<Download>> _downloads;
    QHash<QString, std::shared_ptr<Host>> _hosts;
    QHash<QString, qint64> _failedAt;
    QThreadPool* _pool;
    std::unique_ptr<QElapsedTimer> _clock;
    std::shared_ptr<bool> _alive;
    std::unique_ptr<TimerHandle> _restTimer;
    qint64 _freedBytes = 0; // dropped from memory since the allocator was last asked to give back
    int _tasks = 0;         // pool work under way
    bool _wasIdle = true;
    Stats _stats;
};
