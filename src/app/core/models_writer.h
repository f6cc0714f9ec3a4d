/*
 * Fills in list records field by field from numbers and from spans of text already stored in a
 * pool. Each function starts from a default record, copies the values in unchecked and returns it
 * by value. A span is only an offset and a size, so it must come from the very pool passed beside
 * it.
 */
#pragma once
// How the readers put together the pooled records; nothing else builds them.
#include "core/models.h"

struct RecordWriter {
    static LiveChannel live(const PoolRef& pool, int streamId, int num, PoolSpan name, PoolSpan streamIcon,
                            PoolSpan categoryId, PoolSpan epgChannelId, int archiveDays)
    {
        LiveChannel c;
        c._streamId = streamId;
        c._num = num;
        // Takes one more reference on the pool, which keeps the texts alive after the caller drops
        // its own.
        c._pool = pool;
        c._name = name;
        c._streamIcon = streamIcon;
        c._categoryId = categoryId;
        c._epgChannelId = epgChannelId;
        c._archiveDays = archiveDays;
        return c;
    }

    // The spans share one type, so two swapped arguments still compile. A rawName left out has
    // size 0, which PoolRef::view answers with a null view.
    static Movie movie(const PoolRef& pool, int streamId, long long added, PoolSpan name, PoolSpan streamIcon,
                       PoolSpan categoryId, PoolSpan rating, PoolSpan containerExtension, PoolSpan tmdbId,
                       PoolSpan rawName = {})
    {
        Movie m;
        m._streamId = streamId;
        m._added = added;
        m._pool = pool;
        m._name = name;
        m._streamIcon = streamIcon;
        m._categoryId = categoryId;
        m._rating = rating;
        m._containerExtension = containerExtension;
        m._tmdbId = tmdbId;
        m._rawName = rawName;
        return m;
    }

    // Named members keep eight spans of one type from being mixed up in a call; those not set stay
    // empty.
    struct SeriesTexts {
        PoolSpan name, cover, categoryId, rating, plot, genre, releaseDate;
        PoolSpan rawName; // empty: the same as name
    };
    static Series series(const PoolRef& pool, int seriesId, int num, long long lastModified, const SeriesTexts& t)
    {
        Series s;
        s._seriesId = seriesId;
        s._num = num;
        s._lastModified = lastModified;
        s._pool = pool;
        s._name = t.name;
        s._cover = t.cover;
        s._categoryId = t.categoryId;
        s._rating = t.rating;
        s._plot = t.plot;
        s._genre = t.genre;
        s._releaseDate = t.releaseDate;
        s._rawName = t.rawName;
        return s;
    }
};
