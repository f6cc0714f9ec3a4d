#pragma once
// The catalogue's content as immutable values, shared read-only once built.
// CatalogData is the six lists as served plus everything the indexes need that
// does not depend on the kids rules; it is built on the parse worker, once per
// content. CatalogView is what the rules let through, with its indexes; it is
// rebuilt from the data whenever the rules change, and it is cheap to rebuild.
#include "core/catalog_items.h"
#include "core/kids.h"
#include "core/models.h"
#include "core/name_filter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr quint32 kNoRecord = 0xFFFFFFFFu;

// Sizes a vector that is about to be filled, its memory advised for huge pages
// before it is first touched.
template <class V> void resizeAdvised(V& v, size_t n)
{
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(typename V::value_type));
    v.resize(n);
}

// The last record of each key (a stream id or an exact name) in an open-addressing
// table of record positions; earlier records with that key follow sameKeyBefore.
class KeyIndex {
public:
    // `hashOf(i)` hashes record i's key; `same(i, j)` compares two records' keys.
    template <class HashOf, class Same>
    void build(size_t count, HashOf hashOf, Same same, std::vector<quint32>& sameKeyBefore)
    {
        size_t size = 16;
        while (size < count * 2)
            size *= 2;
        _slots.clear();
        _slots.reserve(size);
        adviseHugePages(_slots.data(), size * sizeof(quint32));
        _slots.resize(size, kNoRecord);
        _mask = size - 1;
        resizeAdvised(sameKeyBefore, count);
        for (size_t i = 0; i < count; ++i) {
            for (size_t s = hashOf(quint32(i)) & _mask;; s = (s + 1) & _mask) {
                const quint32 r = _slots[s];
                if (r == kNoRecord || same(r, quint32(i))) {
                    sameKeyBefore[i] = r;
                    _slots[s] = quint32(i);
                    break;
                }
            }
        }
    }

    // The last record whose key `matches`, or kNoRecord.
    template <class Matches> [[nodiscard]] quint32 find(quint64 hash, Matches matches) const
    {
        if (_slots.empty())
            return kNoRecord;
        for (size_t s = hash & _mask;; s = (s + 1) & _mask) {
            const quint32 r = _slots[s];
            if (r == kNoRecord || matches(r))
                return r;
        }
    }

private:
    std::vector<quint32> _slots;
    size_t _mask = 0;
};

[[nodiscard]] quint64 keyHash(QStringView name);
[[nodiscard]] quint64 keyHash(int id);

// What the indexes need of one list, whatever the rules.
struct ListFacts {
    // Each record's category id as a small number, and the ids in order of
    // first appearance (the ids of the category list included).
    std::vector<quint32> group;
    QHash<QStringView, quint32> groupOf; // views into the records' pool and the category list
    FoldedNames names;
    // The record before this one with the same lookup key (id or name), or kNoRecord.
    std::vector<quint32> sameKeyBefore;
    KeyIndex lastByKey;
};

struct CatalogData {
    QList<Category> liveCategories, movieCategories, seriesCategories;
    QList<LiveChannel> live;
    QList<Movie> movies;
    QList<Series> series;

    ListFacts liveFacts, movieFacts, seriesFacts; // live by stream id, movies and series by name

    // Takes the lists and works out the facts.
    static std::shared_ptr<const CatalogData> build(QList<Category> liveCategories, QList<Category> movieCategories,
                                                    QList<Category> seriesCategories, QList<LiveChannel> live,
                                                    QList<Movie> movies, QList<Series> series);
    static const std::shared_ptr<const CatalogData>& empty();
};

// One list as the rules let it through.
struct VisibleList {
    bool everything = true;           // no rules: every record, in order
    std::vector<quint32> visible;     // otherwise: the visible records, in order
    std::vector<quint64> visibleBits; // ... and one bit per record
    std::vector<quint32> groupStart;  // per group, where its records start in byGroup
    std::vector<quint32> byGroup;     // visible records, group after group, each in order
    std::vector<quint32> recent;      // at most 40, newest first, one per title key

    [[nodiscard]] bool shows(quint32 i) const { return everything || ((visibleBits[i >> 6] >> (i & 63)) & 1); }
    [[nodiscard]] qsizetype count(qsizetype all) const { return everything ? all : qsizetype(visible.size()); }
};

struct CatalogView {
    std::shared_ptr<const CatalogData> data;
    std::optional<KidRules> rules;

    QList<Category> liveCategories, movieCategories, seriesCategories;
    QStringList eventCategoryIds;
    QList<Category> visibleLiveCategories;
    VisibleList live, movies, series;
    std::vector<quint32> eventChannels;
    std::vector<quint32> liveWithoutEvents;

    static std::shared_ptr<const CatalogView> build(std::shared_ptr<const CatalogData> data,
                                                    std::optional<KidRules> rules);
};

SearchResults searchView(const std::shared_ptr<const CatalogView>& view, const QString& query);

// The six lists in download order, as the cache names them.
inline constexpr std::array<const char*, 6> kCatalogKeys = {"live_cat", "live",       "vod_cat",
                                                            "vod",      "series_cat", "series"};

// Work done on the parse worker; each touches nothing but its arguments.
struct DiskLoad {
    bool complete = false; // all six files were there
    QString error;         // a file could not be read
    std::shared_ptr<const CatalogView> view;
    std::optional<QByteArray> meta; // "meta.json", when it could be read
    QString digest;
    bool damaged = false; // a list file held no list: it is empty until downloaded again
    std::array<bool, 6> unreadable{}; // which lists, in download order
};
DiskLoad loadCatalogDirectory(const QString& dir, const std::optional<KidRules>& rules);

// Both kinds of load tell what the six lists' bytes hash to, so that a refresh
// that brought the same lists leaves the content as it is. The digest detects
// change and proves nothing: it is no checksum against tampering.

struct DownloadLoad {
    std::shared_ptr<const CatalogView> view; // none when the lists were those of `knownDigest`
    QString digest;
    QString writeError;   // the lists could not all be written
    int invalidList = -1; // the first answer that was no list (then nothing was kept or written)
    std::array<bool, 6> unreadable{}; // with `partial`: the answers read as empty lists
};
// Joins the six answers (as they arrived, in pieces) and, unless they hash to
// `knownDigest`, parses them; then writes them to `dir` with "meta.json"
// stamped `stampMs`. An answer that is no JSON array stops it before anything
// is written, unless `partial` (a first load, which has nothing better to
// show): then it reads as an empty list, as long as one of the three content
// lists (channels, films, series) could be read.
DownloadLoad parseAndStore(std::array<QByteArrayList, 6> answers, const std::optional<KidRules>& rules,
                           const QString& dir, qint64 stampMs, const QString& knownDigest, bool partial = false);

// "No se pudieron cargar las series." for the lists marked, "" for none.
[[nodiscard]] QString unreadableListsText(const std::array<bool, 6>& unreadable);
