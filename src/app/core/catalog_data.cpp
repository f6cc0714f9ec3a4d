// The parse worker's side of the catalogue: reading the cache or the downloaded
// answers, the records, and the facts the indexes need. Nothing here touches
// state outside its arguments.
#include "core/catalog_data.h"

#include "core/json.h"
#include "core/list_order.h"
#include "core/log.h"
#include "core/models_lists.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <simdjson.h>
#include <string>
#include <system_error>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// simdjson may read this far past the end of a text.
constexpr size_t kPadding = 64;

// A list answer is a JSON array; anything else (a proxy's web page, an error
// object, a body cut off) reads as an empty list and is marked `damaged`.
template <class Read> auto readOrEmpty(const char* data, size_t size, bool& damaged, Read read) -> decltype(read())
{
    const std::string_view text = withoutByteOrderMark({data, size});
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    if (p == end || *p != '[') {
        damaged = true;
        return {};
    }
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        damaged = true;
        return {};
    }
}

// What the indexes need of the records themselves: groups, folded names and
// their pair masks, and the table of last records by key.
template <class Record, class KeyHash, class SameKey>
void recordFacts(const QList<Record>& records, ListFacts& facts, KeyHash keyHashOf, SameKey sameKey)
{
    const auto n = size_t(records.size());
    resizeAdvised(facts.group, n);
    facts.names.reserve(n);

    // Records of one category mostly follow each other, and repeated short texts
    // share their place in the pool: the previous record's group usually answers.
    const char16_t* lastId = nullptr;
    qsizetype lastSize = -1;
    quint32 lastGroup = 0;
    for (size_t i = 0; i < n; ++i) {
        const Record& r = records[qsizetype(i)];
        const QStringView id = r.categoryId();
        if (id.utf16() != lastId || id.size() != lastSize) {
            const auto it = facts.groupOf.constFind(id);
            lastGroup =
                it != facts.groupOf.cend() ? *it : facts.groupOf.insert(id, quint32(facts.groupOf.size())).value();
            lastId = id.utf16();
            lastSize = id.size();
        }
        facts.group[i] = lastGroup;

        facts.names.append(r.name());
    }
    facts.lastByKey.build(
        n, [&](quint32 i) { return keyHashOf(records[qsizetype(i)]); },
        [&](quint32 a, quint32 b) { return sameKey(records[qsizetype(a)], records[qsizetype(b)]); },
        facts.sameKeyBefore);
}

void categoryFacts(const QList<Category>& categories, ListFacts& facts)
{
    for (const Category& c : categories) {
        if (!facts.groupOf.contains(c.categoryId))
            facts.groupOf.insert(c.categoryId, quint32(facts.groupOf.size()));
    }
}

void channelFacts(const QList<LiveChannel>& live, ListFacts& facts)
{
    recordFacts(
        live, facts, [](const LiveChannel& c) { return keyHash(c.streamId()); },
        [](const LiveChannel& a, const LiveChannel& b) { return a.streamId() == b.streamId(); });
}

long long recentTime(const Movie& m)
{
    return m.added();
}

long long recentTime(const Series& s)
{
    return s.lastModified();
}

template <class Record> void titleFacts(const QList<Record>& records, ListFacts& facts)
{
    // Looked up by the name a profile's library keeps: the one sent.
    recordFacts(
        records, facts, [](const Record& r) { return keyHash(r.rawName()); },
        [](const Record& a, const Record& b) { return a.rawName() == b.rawName(); });
    // The browsers' orders, ready before the list is shown.
    const auto n = size_t(records.size());
    std::vector<long long> times(n);
    std::vector<double> ratings(n);
    for (size_t i = 0; i < n; ++i) {
        const Record& r = records[qsizetype(i)];
        times[i] = recentTime(r);
        ratings[i] = ratingValue(r.rating());
    }
    facts.names.prepareOrders(times, ratings);
}

// The six texts in download order, each readable up to its capacity.
struct Text {
    const char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

// Two seeds of the library's fast hash: 128 bits, a few milliseconds for a
// large line.
QString digestOf(const std::array<Text, 6>& texts)
{
    size_t a = 0x6d6972616c;
    size_t b = 0x7476;
    for (const Text& t : texts) {
        a = qHashBits(t.data, t.size, a ^ t.size);
        b = qHashBits(t.data, t.size, b + t.size);
    }
    return QString::number(quint64(a), 16) + u'-' + QString::number(quint64(b), 16);
}

// Movies, the biggest list by far, are read on a thread of their own while this
// one reads the other five. `consume`: the texts are not needed afterwards.
// `damaged[k]` tells that list k was no list.
std::shared_ptr<const CatalogData> parseCatalog(const std::array<Text, 6>& texts, bool consume,
                                                std::array<bool, 6>& damaged)
{
    auto d = std::make_shared<CatalogData>();
    damaged.fill(false);
    const auto read = [&](size_t k, auto method) {
        const Text& t = texts[k];
        return readOrEmpty(t.data, t.size, damaged[k], [&] { return method(t); });
    };
    std::exception_ptr movieFailure;
    std::thread movies([&] {
        try {
            ListParser parser;
            parser.reserve(texts[3].size);
            parser.releaseBehind(consume, true);
            d->movies = read(3, [&](const Text& t) { return parser.movies(t.data, t.size, t.capacity); });
            titleFacts(d->movies, d->movieFacts);
        } catch (...) {
            movieFailure = std::current_exception();
        }
    });
    try {
        ListParser parser;
        parser.reserve(std::max({texts[0].size, texts[1].size, texts[2].size, texts[4].size, texts[5].size}));
        parser.releaseBehind(consume, false);
        const auto categories = [&](const Text& t) { return parser.categories(t.data, t.size, t.capacity); };
        d->liveCategories = read(0, categories);
        d->live = read(1, [&](const Text& t) { return parser.live(t.data, t.size, t.capacity); });
        channelFacts(d->live, d->liveFacts);
        d->movieCategories = read(2, categories);
        d->seriesCategories = read(4, categories);
        d->series = read(5, [&](const Text& t) { return parser.series(t.data, t.size, t.capacity); });
        titleFacts(d->series, d->seriesFacts);
    } catch (...) {
        movies.join();
        throw;
    }
    movies.join();
    if (movieFailure)
        std::rethrow_exception(movieFailure);
    categoryFacts(d->liveCategories, d->liveFacts);
    categoryFacts(d->movieCategories, d->movieFacts);
    categoryFacts(d->seriesCategories, d->seriesFacts);
    return d;
}

// A cache file mapped into memory, when the parser's padding past its end lies
// in the file's last page (which reads as zeros there): no copy, no fresh memory.
class MappedText {
public:
    MappedText(QFile& file, size_t size)
    {
        constexpr size_t page = 4096; // the smallest page there is
        if (size == 0 || size % page == 0 || size % page > page - kPadding)
            return;
#ifdef __linux__
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), 0);
        if (p != MAP_FAILED) {
            _data = static_cast<const char*>(p);
            _size = size;
        }
#else
        _file = &file;
        _data = reinterpret_cast<const char*>(file.map(0, qint64(size)));
#endif
    }
    ~MappedText()
    {
#ifdef __linux__
        if (_data)
            munmap(const_cast<char*>(_data), _size);
#else
        if (_data)
            _file->unmap(reinterpret_cast<uchar*>(const_cast<char*>(_data)));
#endif
    }
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;

    [[nodiscard]] const char* data() const
    {
        return _data;
    }

private:
    const char* _data = nullptr;
    [[maybe_unused]] size_t _size = 0;
    [[maybe_unused]] QFile* _file = nullptr;
};

QString fileError(const QString& path, const QString& why)
{
    return QStringLiteral("No se pudo leer %1: %2").arg(QFileInfo(path).fileName(), why);
}

void syncToDisk(QFile& file)
{
#ifdef Q_OS_WIN
    _commit(file.handle());
#else
    ::fsync(file.handle());
#endif
}

// Writes completely and flushes to disk, or says why not.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    syncToDisk(file);
    file.close();
    return {};
}

// Writes `bytes` to "{target}.tmp", flushed to disk, then renames it over
// `target`: a kill at any moment leaves the old file or the new one.
QString replaceFile(const QString& target, const QByteArray& bytes)
{
    const QString tmp = target + QStringLiteral(".tmp");
    const QString error = writeFile(tmp, bytes);
    if (!error.isEmpty())
        return QStringLiteral("No se pudo guardar %1: %2").arg(QFileInfo(tmp).fileName(), error);
    std::error_code ec;
    std::filesystem::rename(tmp.toStdU16String(), target.toStdU16String(), ec);
    if (ec)
        return QStringLiteral("No se pudo guardar %1: %2")
            .arg(QFileInfo(target).fileName(), QString::fromLocal8Bit(ec.message()));
    return {};
}

// The renames are part of the directory: synced, they survive a power cut too.
void syncDirectory(const QString& dir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(dir); // NTFS journals renames with the files' metadata
#else
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

} // namespace

quint64 keyHash(QStringView name)
{
    // Four UTF-16 units at a time, then a final mix.
    quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(name.size());
    const char16_t* p = name.utf16();
    qsizetype n = name.size();
    for (; n >= 4; n -= 4, p += 4) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
    }
    for (; n > 0; --n, ++p)
        h = (h ^ *p) * 0x94D049BB133111EBULL;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    return h ^ (h >> 32);
}

quint64 keyHash(int id)
{
    quint64 h = quint64(quint32(id)) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 32);
}

std::shared_ptr<const CatalogData> CatalogData::build(QList<Category> liveCategories, QList<Category> movieCategories,
                                                      QList<Category> seriesCategories, QList<LiveChannel> live,
                                                      QList<Movie> movies, QList<Series> series)
{
    auto d = std::make_shared<CatalogData>();
    d->liveCategories = std::move(liveCategories);
    d->movieCategories = std::move(movieCategories);
    d->seriesCategories = std::move(seriesCategories);
    d->live = std::move(live);
    d->movies = std::move(movies);
    d->series = std::move(series);
    channelFacts(d->live, d->liveFacts);
    titleFacts(d->movies, d->movieFacts);
    titleFacts(d->series, d->seriesFacts);
    categoryFacts(d->liveCategories, d->liveFacts);
    categoryFacts(d->movieCategories, d->movieFacts);
    categoryFacts(d->seriesCategories, d->seriesFacts);
    return d;
}

const std::shared_ptr<const CatalogData>& CatalogData::empty()
{
    static const std::shared_ptr<const CatalogData> none = build({}, {}, {}, {}, {}, {});
    return none;
}

DiskLoad loadCatalogDirectory(const QString& dir, const std::optional<KidRules>& rules)
{
    DiskLoad out;
    try {
        std::array<QString, 6> paths;
        for (size_t k = 0; k < paths.size(); ++k) {
            paths[k] = dir + u'/' + QLatin1String(kCatalogKeys[k]) + QStringLiteral(".json");
            if (!QFileInfo::exists(paths[k]))
                return out;
        }
        out.complete = true;

        QFile meta(dir + QStringLiteral("/meta.json"));
        if (meta.open(QIODevice::ReadOnly))
            out.meta = meta.readAll();

        std::array<std::unique_ptr<QFile>, 6> files;
        std::array<std::unique_ptr<MappedText>, 6> mapped;
        std::array<BigBlock, 6> copies;
        std::array<Text, 6> texts;
        for (size_t k = 0; k < paths.size(); ++k) {
            files[k] = std::make_unique<QFile>(paths[k]);
            QFile& file = *files[k];
            if (!file.open(QIODevice::ReadOnly)) {
                out.error = fileError(paths[k], file.errorString());
                return out;
            }
            const auto size = size_t(file.size());
            mapped[k] = std::make_unique<MappedText>(file, size);
            if (mapped[k]->data()) {
                texts[k] = {mapped[k]->data(), size, size + kPadding};
                continue;
            }
            // Where the padding would run past the mapping, a copy of the file.
            copies[k] = BigBlock(size + kPadding);
            size_t got = 0;
            while (got < size) {
                const qint64 n = file.read(copies[k].data() + got, qint64(size - got));
                if (n < 0) {
                    out.error = fileError(paths[k], file.errorString());
                    return out;
                }
                if (n == 0)
                    break;
                got += size_t(n);
            }
            std::memset(copies[k].data() + got, 0, kPadding);
            texts[k] = {copies[k].data(), got, got + kPadding};
        }
        out.digest = digestOf(texts);
        std::array<bool, 6> damaged{};
        out.view = CatalogView::build(parseCatalog(texts, true, damaged), rules);
        out.damaged = std::find(damaged.begin(), damaged.end(), true) != damaged.end();
        out.unreadable = damaged;
    } catch (const std::exception& e) {
        // The library's own text goes to the log; the user reads Spanish.
        logLine("catalog", QString::fromUtf8(e.what()));
        out.error = QStringLiteral("No se pudo leer el contenido guardado.");
    }
    return out;
}

QString unreadableListsText(const std::array<bool, 6>& unreadable)
{
    static const char* const parts[] = {"las categorías de TV",      "los canales",
                                        "las categorías de películas", "las películas",
                                        "las categorías de series",   "las series"};
    QStringList named;
    for (size_t k = 0; k < unreadable.size(); ++k)
        if (unreadable[k])
            named << QString::fromUtf8(parts[k]);
    if (named.isEmpty())
        return {};
    const QString last = named.takeLast();
    const QString all = named.isEmpty() ? last : named.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
    return QStringLiteral("No se pudieron cargar ") + all + u'.';
}

DownloadLoad parseAndStore(std::array<QByteArrayList, 6> answers, const std::optional<KidRules>& rules,
                           const QString& dir, qint64 stampMs, const QString& knownDigest, bool partial)
{
    DownloadLoad out;
    std::array<QByteArray, 6> utf8;
    std::array<Text, 6> parts;
    for (size_t k = 0; k < utf8.size(); ++k) {
        qsizetype total = 0;
        for (const QByteArray& piece : answers[k])
            total += piece.size();
        utf8[k].reserve(total + qsizetype(kPadding));
        for (QByteArray& piece : answers[k]) {
            utf8[k].append(piece);
            piece = QByteArray();
        }
        answers[k] = QByteArrayList();
        // Answers are read as UTF-8 with malformed sequences replaced, never
        // rejected; the check runs here, off the UI thread.
        if (!simdjson::validate_utf8(utf8[k].constData(), size_t(utf8[k].size())))
            utf8[k] = QString::fromUtf8(utf8[k]).toUtf8();
        const auto size = size_t(utf8[k].size());
        if (size_t(utf8[k].capacity()) < size + kPadding)
            utf8[k].reserve(qsizetype(size + kPadding));
        parts[k] = {utf8[k].constData(), size, size_t(utf8[k].capacity())};
    }
    out.digest = digestOf(parts);
    if (knownDigest.isEmpty() || out.digest != knownDigest) {
        std::array<bool, 6> damaged{};
        std::shared_ptr<const CatalogData> data = parseCatalog(parts, false, damaged);
        // Channels, films and series: without any of them there is nothing to show.
        const bool someContent = !damaged[1] || !damaged[3] || !damaged[5];
        for (size_t k = 0; k < damaged.size(); ++k) {
            if (damaged[k] && !(partial && someContent)) {
                // Kept out of memory and off the disk: the lists held stay in use.
                out.invalidList = int(k);
                return out;
            }
        }
        out.unreadable = damaged;
        out.view = CatalogView::build(std::move(data), rules);
    }

    if (!QDir().mkpath(dir)) {
        out.writeError = QStringLiteral("No se pudo crear %1").arg(dir);
        return out;
    }
    for (size_t k = 0; k < utf8.size(); ++k) {
        const QString target = dir + u'/' + QLatin1String(kCatalogKeys[k]) + QStringLiteral(".json");
        out.writeError = replaceFile(target, utf8[k]);
        if (!out.writeError.isEmpty())
            return out;
        utf8[k] = QByteArray();
    }
    const QByteArray meta =
        "{\"live\":" + QByteArray::number(stampMs) + ",\"vod\":" + QByteArray::number(stampMs) + '}';
    out.writeError = replaceFile(dir + QStringLiteral("/meta.json"), meta);
    syncDirectory(dir);
    return out;
}
