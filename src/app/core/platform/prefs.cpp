#include "core/platform/prefs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One change; no value removes the key and everything under it, as QSettings does.
struct Change {
    QString key;
    std::optional<QVariant> value;
};

} // namespace

struct Prefs::State {
    QMap<QString, QVariant> values;
    std::vector<Change> pending; // made since the last hand-over to the writer
};

// Applies the changes it is handed to the file, in order, on a thread of its
// own. Whatever queued up while it wrote goes into the next write together:
// each write replaces the file whole, so a kill leaves every change handed
// over in one piece (a Batch) or none of them.
struct Prefs::Writer {
    explicit Writer(QString filePath) : path(std::move(filePath)), thread([this] { _run(); }) {}

    ~Writer()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join(); // after what is queued is written: nothing saved is dropped at exit
    }

    void hand(std::vector<Change> changes)
    {
        {
            std::lock_guard lock(mutex);
            queued.insert(queued.end(), std::make_move_iterator(changes.begin()),
                          std::make_move_iterator(changes.end()));
            ++handed;
        }
        wake.notify_all();
    }

    void waitIdle()
    {
        std::unique_lock lock(mutex);
        const quint64 target = handed;
        done.wait(lock, [&] { return written >= target; });
    }

    void setObserver(std::function<void()> f)
    {
        std::lock_guard lock(mutex);
        observer = std::move(f);
    }

    // The writers of this process by file: a store opened on a file first
    // waits for what an earlier store of that file still has on its way, as
    // when a store is opened again within one process.
    static QMutex registryMutex;
    static QHash<QString, std::weak_ptr<Writer>>& registry()
    {
        static QHash<QString, std::weak_ptr<Writer>> writers;
        return writers;
    }

    const QString path;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<Change> queued;
    quint64 handed = 0;  // hand-overs so far
    quint64 written = 0; // of them, those in the file
    bool stopping = false;
    std::atomic<bool> failed = false;
    std::function<void()> observer;
    std::thread thread; // last: it starts once everything above exists

private:
    void _run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !queued.empty() || stopping; });
            if (queued.empty())
                return; // stopping, and nothing left
            std::vector<Change> changes = std::exchange(queued, {});
            const quint64 upTo = handed;
            lock.unlock();
            failed = !_write(changes);
            lock.lock();
            const std::function<void()> notify = observer;
            lock.unlock();
            if (notify)
                notify();
            lock.lock();
            written = upTo;
            done.notify_all();
        }
    }

    // A QSettings of its own, made for the write and gone after it: the file
    // as it is on disk, these changes, one sync.
    bool _write(const std::vector<Change>& changes) const
    {
        QSettings file(path, QSettings::IniFormat);
        for (const Change& c : changes) {
            if (c.value)
                file.setValue(c.key, *c.value);
            else
                file.remove(c.key);
        }
        file.sync();
        return file.status() == QSettings::NoError;
    }
};

QMutex Prefs::Writer::registryMutex;

Prefs::Prefs(const QString& filePath) : _d(std::make_unique<State>())
{
    const QString path = QFileInfo(filePath).absoluteFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QMutexLocker lock(&Writer::registryMutex);
        if (const std::shared_ptr<Writer> earlier = Writer::registry().value(path).lock())
            earlier->waitIdle();
        _writer = std::make_shared<Writer>(path);
        Writer::registry().insert(path, _writer);
    }
    const QSettings file(path, QSettings::IniFormat);
    for (const QString& key : file.allKeys())
        _d->values.insert(key, file.value(key));
}

Prefs::~Prefs()
{
    const QString path = _writer->path;
    _writer.reset(); // joins after the last write
    QMutexLocker lock(&Writer::registryMutex);
    if (Writer::registry().value(path).expired())
        Writer::registry().remove(path);
}

QString Prefs::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/prefs.ini");
}

bool Prefs::contains(const QString& key) const
{
    return _d->values.contains(key);
}

QString Prefs::getString(const QString& key, const QString& fallback) const
{
    const QVariant v = _d->values.value(key);
    return v.isValid() ? v.toString() : fallback;
}

qint64 Prefs::getInt(const QString& key, qint64 fallback) const
{
    bool ok = false;
    const qint64 v = _d->values.value(key).toLongLong(&ok);
    return ok ? v : fallback;
}

bool Prefs::getBool(const QString& key, bool fallback) const
{
    const QVariant v = _d->values.value(key);
    if (!v.isValid())
        return fallback;
    const QString t = v.toString();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

QStringList Prefs::keys() const
{
    return _d->values.keys();
}

bool Prefs::setString(const QString& key, const QString& value)
{
    _d->values.insert(key, value);
    _d->pending.push_back({key, QVariant(value)});
    return _flush();
}

bool Prefs::setInt(const QString& key, qint64 value)
{
    _d->values.insert(key, value);
    _d->pending.push_back({key, QVariant(value)});
    return _flush();
}

bool Prefs::setBool(const QString& key, bool value)
{
    const QString text = value ? QStringLiteral("true") : QStringLiteral("false");
    _d->values.insert(key, text);
    _d->pending.push_back({key, QVariant(text)});
    return _flush();
}

bool Prefs::remove(const QString& key)
{
    const QString group = key + u'/';
    for (auto it = _d->values.begin(); it != _d->values.end();)
        it = key.isEmpty() || it.key() == key || it.key().startsWith(group) ? _d->values.erase(it) : std::next(it);
    _d->pending.push_back({key, std::nullopt});
    return _flush();
}

void Prefs::waitWritten()
{
    _writer->waitIdle();
}

void Prefs::setFlushObserver(std::function<void()> observer)
{
    _writer->setObserver(std::move(observer));
}

bool Prefs::_flush()
{
    if (_batches == 0 && !_d->pending.empty())
        _writer->hand(std::exchange(_d->pending, {}));
    return !_writer->failed;
}

Prefs::Batch::Batch(Prefs& prefs) : _prefs(prefs)
{
    ++_prefs._batches;
}

Prefs::Batch::~Batch()
{
    if (--_prefs._batches == 0)
        _prefs._flush();
}
