#pragma once
// The line's content records. Readers are tolerant: a missing or mistyped field
// takes its default and a malformed element is skipped; they never throw on content.
#include "json.h"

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

struct LiveChannel {
    int streamId = 0;
    int num = 0;
    QString name;
    QString streamIcon;
    QString categoryId;

    [[nodiscard]] static LiveChannel fromJson(const Json& o);
    [[nodiscard]] static QList<LiveChannel> listFrom(const QByteArray& text);
};

struct Movie {
    int streamId = 0;
    QString name;
    QString streamIcon;
    QString categoryId;
    QString rating;
    QString containerExtension;
    long long added = 0;
    QString tmdbId;

    [[nodiscard]] static Movie fromJson(const Json& o);
    [[nodiscard]] static QList<Movie> listFrom(const QByteArray& text);
};

struct Series {
    int seriesId = 0;
    int num = 0;
    QString name;
    QString cover;
    QString categoryId;
    QString rating;
    QString plot;
    QString genre;
    QString releaseDate;
    long long lastModified = 0;

    [[nodiscard]] static Series fromJson(const Json& o);
    [[nodiscard]] static QList<Series> listFrom(const QByteArray& text);
    // The object kept for a series in a profile's recently watched list.
    [[nodiscard]] Json toRecentJson() const;
};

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
    QString title;
    QString containerExtension;
    QString plot;
    QString movieImage;
    QString duration;

    [[nodiscard]] static Episode fromJson(const Json& o);
};

struct SeriesInfo {
    QString plot;
    QString cast;
    QString genre;
    QString releaseDate;
    QString rating;
    QString backdrop;
    QString cover;
    QStringList seasons;                   // display order
    QMap<QString, QList<Episode>> episodes; // by season key, sorted by episodeNum

    [[nodiscard]] static SeriesInfo fromJson(const Json& answer);
};
