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

    struct Line {
        QString base; // "http://host:port"
        QString user;
        QString password;
        QString cacheId; // the account's cache folder name
    };

    // `supportDir`: where each line's cache folder lives ("<dir>/cache/<id>").
    GuideStore(Http& http, Clock& clock, QString supportDir, QObject* parent = nullptr);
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

    // Reads an XMLTV file into a guide, in pieces (for the worker, and benchmarks).
    struct Parsed {
        std::shared_ptr<const Guide> guide;
        int skipped = 0;
    };
    [[nodiscard]] static Parsed parseFile(const QString& path);

signals:
    void changed();

private:
    QCoro::Task<bool> _download(Line line, QString path);
    [[nodiscard]] QString _dir(const QString& cacheId) const;
    void _set(std::shared_ptr<const Guide> guide, Status status);

    Http& _http;
    Clock& _clock;
    QString _supportDir;
    std::shared_ptr<const Guide> _guide;
    Status _status = Status::Idle;
    QString _loadingFor;
    QString _guideFor; // the line _guide belongs to
    int _skipped = 0;
};
