#pragma once
// The line's programme guide (XMLTV) as the app keeps it: downloaded to a
// file as it arrives, read on a worker piece by piece into a Guide, cached
// per line with its own age limit, and read back from that cache on the next
// start. The whole file is never in memory.
#include "core/guide.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class Clock;
class Http;

class GuideStore final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxAgeMs = 12ll * 3600 * 1000;
    enum class Status { Idle, Loading, Ready, Unavailable };

    // What a download may take. A guide that never ends would fill the disk;
    // a server that trickles would hold the download open for ever.
    struct Limits {
        // The 7-day guide of a line of 30,000 channels is about 1 GB: twice
        // that is room for any real one, and far less than a disk.
        qint64 maxBytes = 2ll << 30;
        // The deadline grows with what has arrived: a start, and then so
        // long for each MiB (a line slower than 512 KiB/s on average is
        // not sending a guide).
        qint64 deadlineStartMs = 120'000;
        qint64 deadlinePerMiBMs = 2'000;
    };

    struct Line {
        QString base; // "http://host:port"
        QString user;
        QString password;
        QString cacheId; // the account's cache folder name
    };

    // `supportDir`: where each line's cache folder lives ("<dir>/cache/<id>").
    GuideStore(Http& http, Clock& clock, QString supportDir, QObject* parent = nullptr);
    GuideStore(Http& http, Clock& clock, QString supportDir, Limits limits, QObject* parent = nullptr);
    ~GuideStore() override;

    // Makes the line's guide available: the cached one at once when there is
    // one, and a download when there is none or it is older than maxAgeMs.
    // Unavailable: the line serves no guide (or nothing readable), and the
    // cache has none either.
    QCoro::Task<void> ensure(Line line);

    [[nodiscard]] std::shared_ptr<const Guide> guide() const { return _guide; }
    [[nodiscard]] Status status() const { return _status; }
    // Of the last read: broken elements skipped.
    [[nodiscard]] int skipped() const { return _skipped; }

    // Reads an XMLTV file into a guide, in pieces (for the worker, and
    // benchmarks); with a cache path, the guide's cache file is written
    // there as it is read (unless it has no programme).
    struct Parsed {
        std::shared_ptr<const Guide> guide;
        int skipped = 0;
    };
    [[nodiscard]] static Parsed parseFile(const QString& path, const QString& cachePath = {}, qint64 savedAtMs = 0);

signals:
    void changed();

private:
    QCoro::Task<bool> _download(Line line, QString path);
    [[nodiscard]] QString _dir(const QString& cacheId) const;
    void _set(std::shared_ptr<const Guide> guide, Status status);

    Http& _http;
    Clock& _clock;
    QString _supportDir;
    Limits _limits;
    std::shared_ptr<const Guide> _guide;
    Status _status = Status::Idle;
    QString _loadingFor;
    QString _guideFor; // the line _guide belongs to
    int _skipped = 0;
};
