#include "core/models.h"

#include "core/entities.h"
#include "core/models_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

int clampInt(long long v)
{
    return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString text(const Json& o, const char* key)
{
    return asStr(field(o, key));
}

// Names, plots and genres: server text with its character references decoded.
QString prose(const Json& o, const char* key)
{
    return decodeEntities(asStr(field(o, key)));
}

QString trimmedProse(const Json& o, const char* key)
{
    return prose(o, key).trimmed();
}

// The name as sent, trimmed, where it differs from the one shown; "" otherwise.
QString rawWhereDifferent(const Json& o, const char* key, const QString& shown)
{
    QString sent = asStr(field(o, key)).trimmed();
    return sent == shown ? QString() : sent;
}

int integer(const Json& o, const char* key)
{
    return clampInt(asInt(field(o, key)));
}

// Text of the first key whose value is present and not null.
QString firstText(const Json& o, std::initializer_list<const char*> keys)
{
    // An empty text is as good as missing: panels send "plot": "" beside a
    // filled "description".
    for (const char* key : keys) {
        const Json& v = field(o, key);
        if (v.is_null())
            continue;
        QString value = asStr(v);
        if (!value.trimmed().isEmpty())
            return value;
    }
    return {};
}

QString orMp4(QString extension)
{
    return extension.isEmpty() ? QStringLiteral("mp4") : extension;
}

// The comparison mixes numeric and text order and need not be transitive, which
// std::sort does not tolerate. A merge sort only ever compares the heads of two
// runs, so it stays well defined for any answer, and it costs n log n where an
// insertion sort took minutes on seasons listed backwards. Stable, like the
// insertion it replaces: for keys the comparison does order, the result is the
// same. Each key is read as a number once, not at every comparison.
QStringList sortedSeasons(const QStringList& keys)
{
    struct Key {
        std::optional<long long> number;
        qsizetype at;
    };
    const auto before = [&keys](const Key& a, const Key& b) {
        if (a.number && b.number)
            return *a.number < *b.number;
        return keys[a.at] < keys[b.at];
    };
    const qsizetype n = keys.size();
    std::vector<Key> run(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        run[size_t(i)] = {wholeIntText(keys[i]), i};
    std::vector<Key> other(static_cast<size_t>(n));
    for (qsizetype width = 1; width < n; width *= 2) {
        for (qsizetype lo = 0; lo < n; lo += 2 * width) {
            const auto mid = size_t(std::min(lo + width, n));
            const auto hi = size_t(std::min(lo + 2 * width, n));
            size_t a = size_t(lo);
            size_t b = mid;
            for (size_t out = size_t(lo); out < hi; ++out)
                other[out] = a < mid && (b >= hi || !before(run[b], run[a])) ? run[a++] : run[b++];
        }
        run.swap(other);
    }
    QStringList sorted;
    sorted.reserve(n);
    for (const Key& k : run)
        sorted.append(keys[k.at]);
    return sorted;
}

} // namespace

Category Category::fromJson(const Json& o)
{
    Category c;
    c.categoryId = text(o, "category_id");
    c.categoryName = trimmedProse(o, "category_name");
    return c;
}

QList<Category> Category::listFrom(const Json& value)
{
    QList<Category> out;
    if (!value.is_array())
        return out;
    out.reserve(qsizetype(value.size()));
    for (const Json& element : value) {
        if (element.is_object())
            out.append(fromJson(element));
    }
    return out;
}

namespace {

// A record read on its own gets a pool of its own, just big enough.
class OwnPool {
public:
    OwnPool() : _pool(new TextPool()), _ref(_pool) {}
    PoolSpan add(const QString& text) { return _pool->append(text); }
    PoolRef done()
    {
        _pool->squeeze();
        return _ref;
    }

private:
    TextPool* _pool;
    PoolRef _ref;
};

} // namespace

LiveChannel LiveChannel::fromJson(const Json& o)
{
    OwnPool p;
    const PoolSpan name = p.add(trimmedProse(o, "name"));
    const PoolSpan icon = p.add(text(o, "stream_icon"));
    const PoolSpan category = p.add(text(o, "category_id"));
    const PoolSpan epg = p.add(text(o, "epg_channel_id"));
    return RecordWriter::live(p.done(), integer(o, "stream_id"), integer(o, "num"), name, icon, category, epg,
                              archiveDaysFrom(asInt(field(o, "tv_archive")), asInt(field(o, "tv_archive_duration"))));
}

int archiveDaysFrom(long long archive, long long duration)
{
    if (archive <= 0)
        return 0;
    return int(std::clamp<long long>(duration, 1, 365));
}

Movie Movie::fromJson(const Json& o)
{
    OwnPool p;
    const QString shown = trimmedProse(o, "name");
    const PoolSpan name = p.add(shown);
    const PoolSpan rawName = p.add(rawWhereDifferent(o, "name", shown));
    const PoolSpan icon = p.add(text(o, "stream_icon"));
    const PoolSpan category = p.add(text(o, "category_id"));
    const PoolSpan rating = p.add(text(o, "rating"));
    const PoolSpan extension = p.add(orMp4(text(o, "container_extension")));
    const PoolSpan tmdb = p.add(firstText(o, {"tmdb_id", "tmdb"}));
    return RecordWriter::movie(p.done(), integer(o, "stream_id"), asInt(field(o, "added")), name, icon, category,
                               rating, extension, tmdb, rawName);
}

Series Series::fromJson(const Json& o)
{
    OwnPool p;
    RecordWriter::SeriesTexts t;
    const QString shown = trimmedProse(o, "name");
    t.name = p.add(shown);
    t.rawName = p.add(rawWhereDifferent(o, "name", shown));
    t.cover = p.add(text(o, "cover"));
    t.categoryId = p.add(text(o, "category_id"));
    t.rating = p.add(text(o, "rating"));
    t.plot = p.add(prose(o, "plot"));
    t.genre = p.add(prose(o, "genre"));
    t.releaseDate = p.add(firstText(o, {"releaseDate", "release_date"}));
    return RecordWriter::series(p.done(), integer(o, "series_id"), integer(o, "num"), asInt(field(o, "last_modified")),
                                t);
}

Json Series::toRecentJson() const
{
    const auto utf8 = [](QStringView text) { return text.toUtf8().toStdString(); };
    Json o = Json::object();
    o["num"] = num();
    o["name"] = utf8(rawName()); // the library's identity of the series
    o["series_id"] = std::to_string(seriesId());
    o["cover"] = utf8(cover());
    o["plot"] = utf8(plot());
    o["genre"] = utf8(genre());
    o["releaseDate"] = utf8(releaseDate());
    o["last_modified"] = std::to_string(lastModified());
    o["rating"] = utf8(rating());
    o["category_id"] = utf8(categoryId());
    o["is_recent"] = true;
    return o;
}

VodInfo VodInfo::fromJson(const Json& answer)
{
    // field() reads a missing or non-object "info" as an object without keys.
    const Json& info = field(answer, "info");
    VodInfo v;
    v.plot = decodeEntities(firstText(info, {"plot", "description"}));
    v.cast = decodeEntities(firstText(info, {"cast", "actors"}));
    v.director = prose(info, "director");
    v.genre = prose(info, "genre");
    v.releaseDate = firstText(info, {"releasedate", "release_date", "releaseDate"});
    v.duration = text(info, "duration");
    v.rating = text(info, "rating");
    v.backdrop = firstImage(field(info, "backdrop_path"));
    v.cover = firstText(info, {"movie_image", "cover_big"});
    v.youtubeTrailer = text(info, "youtube_trailer");
    return v;
}

Episode Episode::fromJson(const Json& o, const QString& extension)
{
    const Json& info = field(o, "info");
    Episode e;
    e.id = integer(o, "id");
    e.episodeNum = integer(o, "episode_num");
    e.title = prose(o, "title");
    if (QString sent = text(o, "title"); sent != e.title)
        e.titleAsSent = std::move(sent);
    e.containerExtension = text(o, "container_extension");
    if (e.containerExtension.isEmpty())
        e.containerExtension = extension;
    e.plot = prose(info, "plot");
    e.movieImage = text(info, "movie_image");
    e.duration = text(info, "duration");
    return e;
}

SeriesInfo SeriesInfo::fromJson(const Json& answer)
{
    const Json& info = field(answer, "info");
    SeriesInfo s;
    s.plot = prose(info, "plot");
    s.cast = prose(info, "cast");
    s.genre = prose(info, "genre");
    s.releaseDate = firstText(info, {"releaseDate", "release_date"});
    s.rating = text(info, "rating");
    s.backdrop = firstImage(field(info, "backdrop_path"));
    s.cover = text(info, "cover");
    // Some servers name the container once for the whole series.
    const QString extension = orMp4(text(info, "container_extension"));

    QStringList order;
    const auto add = [&](const QString& season, const Json& element) {
        if (!element.is_object())
            return;
        auto it = s.episodes.find(season);
        if (it == s.episodes.end()) {
            it = s.episodes.insert(season, {});
            order.append(season);
        }
        it->append(Episode::fromJson(element, extension));
    };

    const Json& episodes = field(answer, "episodes");
    if (episodes.is_object()) {
        for (const auto& [key, list] : episodes.items()) {
            if (!list.is_array())
                continue;
            const QString season = QString::fromStdString(key);
            for (const Json& element : list)
                add(season, element);
        }
    } else if (episodes.is_array()) {
        // A list of lists is a list of seasons: an episode that does not say
        // its season belongs to its list's (counted from 1), never to a shared
        // season of episodes without one.
        qsizetype position = 0;
        for (const Json& element : episodes) {
            if (element.is_array()) {
                const QString byPosition = QString::number(++position);
                for (const Json& inner : element) {
                    const QString own = text(inner, "season");
                    add(own.isEmpty() ? byPosition : own, inner);
                }
            } else if (element.is_object()) {
                add(text(element, "season"), element);
            }
        }
    }

    s.seasons = sortedSeasons(order);

    for (auto& list : s.episodes)
        std::stable_sort(list.begin(), list.end(),
                         [](const Episode& a, const Episode& b) { return a.episodeNum < b.episodeNum; });
    return s;
}
