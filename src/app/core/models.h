#pragma once
// The line's content records. Readers are tolerant: a missing or mistyped field
// takes its default and a malformed element is skipped; they never throw on content.
#include "core/json.h"
#include "core/models_text.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct Category {
    QString categoryId;
    QString categoryName;

    [[nodiscard]] static Category fromJson(const Json& o);
    [[nodiscard]] static QList<Category> listFrom(const Json& value);
    // Straight from the answer text (simdjson); throws std::runtime_error when the
    // text is not JSON, like the three list readers below.
    [[nodiscard]] static QList<Category> listFromText(const QByteArray& text);
};

// The three big lists keep their texts in a pool shared by the records of one
// list (models_text.h). A record is still a value: copies share the pool and
// keep it alive, and the views it hands out live as long as any copy of it.
class LiveChannel {
public:
    [[nodiscard]] int streamId() const { return _streamId; }
    [[nodiscard]] int num() const { return _num; }
    [[nodiscard]] QStringView name() const { return _pool.view(_name); }
    [[nodiscard]] QStringView streamIcon() const { return _pool.view(_streamIcon); }
    [[nodiscard]] QStringView categoryId() const { return _pool.view(_categoryId); }
    // The guide's name for the channel; often empty.
    [[nodiscard]] QStringView epgChannelId() const { return _pool.view(_epgChannelId); }
    // Days of past programmes the server keeps ("tv_archive" and
    // "tv_archive_duration"); 0: no catch-up.
    [[nodiscard]] int archiveDays() const { return _archiveDays; }

    [[nodiscard]] static LiveChannel fromJson(const Json& o);
    [[nodiscard]] static QList<LiveChannel> listFrom(const QByteArray& text);

private:
    friend struct RecordWriter;
    int _streamId = 0;
    int _num = 0;
    int _archiveDays = 0;
    PoolRef _pool;
    PoolSpan _name, _streamIcon, _categoryId, _epgChannelId;
};

// What "tv_archive" and "tv_archive_duration" say, as days kept: a flag
// without a length still keeps something, so it counts as one day.
[[nodiscard]] int archiveDaysFrom(long long archive, long long duration);

class Movie {
public:
    [[nodiscard]] int streamId() const { return _streamId; }
    // For display: character references decoded.
    [[nodiscard]] QStringView name() const { return _pool.view(_name); }
    // As the server sent it (trimmed): what identifies the film in a
    // profile's library across the line's devices.
    [[nodiscard]] QStringView rawName() const { return _pool.view(_rawName.size ? _rawName : _name); }
    [[nodiscard]] QStringView streamIcon() const { return _pool.view(_streamIcon); }
    [[nodiscard]] QStringView categoryId() const { return _pool.view(_categoryId); }
    [[nodiscard]] QStringView rating() const { return _pool.view(_rating); }
    [[nodiscard]] QStringView containerExtension() const { return _pool.view(_containerExtension); }
    [[nodiscard]] long long added() const { return _added; }
    [[nodiscard]] QStringView tmdbId() const { return _pool.view(_tmdbId); }

    [[nodiscard]] static Movie fromJson(const Json& o);
    [[nodiscard]] static QList<Movie> listFrom(const QByteArray& text);

private:
    friend struct RecordWriter;
    int _streamId = 0;
    long long _added = 0;
    PoolRef _pool;
    PoolSpan _name, _streamIcon, _categoryId, _rating, _containerExtension, _tmdbId;
    PoolSpan _rawName; // empty: the same as _name (the pool holds a second text only where they differ)
};

class Series {
public:
    [[nodiscard]] int seriesId() const { return _seriesId; }
    [[nodiscard]] int num() const { return _num; }
    // For display, and as sent (the library's identity), as for Movie.
    [[nodiscard]] QStringView name() const { return _pool.view(_name); }
    [[nodiscard]] QStringView rawName() const { return _pool.view(_rawName.size ? _rawName : _name); }
    [[nodiscard]] QStringView cover() const { return _pool.view(_cover); }
    [[nodiscard]] QStringView categoryId() const { return _pool.view(_categoryId); }
    [[nodiscard]] QStringView rating() const { return _pool.view(_rating); }
    [[nodiscard]] QStringView plot() const { return _pool.view(_plot); }
    [[nodiscard]] QStringView genre() const { return _pool.view(_genre); }
    [[nodiscard]] QStringView releaseDate() const { return _pool.view(_releaseDate); }
    [[nodiscard]] long long lastModified() const { return _lastModified; }

    [[nodiscard]] static Series fromJson(const Json& o);
    [[nodiscard]] static QList<Series> listFrom(const QByteArray& text);
    // The object kept for a series in a profile's recently watched list.
    [[nodiscard]] Json toRecentJson() const;

private:
    friend struct RecordWriter;
    int _seriesId = 0;
    int _num = 0;
    long long _lastModified = 0;
    PoolRef _pool;
    PoolSpan _name, _cover, _categoryId, _rating, _plot, _genre, _releaseDate;
    PoolSpan _rawName; // empty: the same as _name
};

Q_DECLARE_TYPEINFO(LiveChannel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Movie, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Series, Q_RELOCATABLE_TYPE);

struct VodInfo {
    QString plot;
    QString cast;
    QString director;
    QString genre;
    QString releaseDate;
    QString duration;
    QString rating;
    QString backdrop;
    QString cover;
    QString youtubeTrailer;

    [[nodiscard]] static VodInfo fromJson(const Json& answer);
};

struct Episode {
    int id = 0;
    int episodeNum = 0;
    QString title;       // for display: character references decoded
    QString titleAsSent; // only where it differs from title
    QString containerExtension;
    QString plot;
    QString movieImage;
    QString duration;

    // The title as sent: part of the episode's key in a profile's library.
    [[nodiscard]] const QString& rawTitle() const { return titleAsSent.isEmpty() ? title : titleAsSent; }

    // `extension`: what an episode that names none is played as.
    [[nodiscard]] static Episode fromJson(const Json& o, const QString& extension = QStringLiteral("mp4"));
};

struct SeriesInfo {
    QString plot;
    QString cast;
    QString genre;
    QString releaseDate;
    QString rating;
    QString backdrop;
    QString cover;
    QStringList seasons;                    // display order
    QMap<QString, QList<Episode>> episodes; // by season key, sorted by episodeNum

    [[nodiscard]] static SeriesInfo fromJson(const Json& answer);
};
