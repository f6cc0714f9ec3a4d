#pragma once
// What the movies and series browsers show of a list: the records whose names
// the search lets through (core/name_filter), in one of four orders. The list
// handed in is never changed; the result is a view of it that keeps it alive.
#include "core/catalog_items.h"
#include "core/name_filter.h"

#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

enum class BrowserSort { server, az, recent, rating };

inline constexpr std::array<BrowserSort, 4> browserSorts = {BrowserSort::server, BrowserSort::az, BrowserSort::recent,
                                                            BrowserSort::rating};

// A rating text as a number; anything that does not read as one counts as 0.
[[nodiscard]] double ratingValue(QStringView text);

// The items of `source` at `rows` (positions within it), in that order.
template <class T> [[nodiscard]] Items<T> itemsAt(const Items<T>& source, const std::vector<quint32>& rows)
{
    struct Held {
        Items<T> source;
        std::vector<quint32> index;
    };
    auto held = std::make_shared<Held>();
    held->source = source;
    held->index.reserve(rows.size());
    for (const quint32 row : rows)
        held->index.push_back(source.position(row));
    const quint32* index = held->index.data();
    const auto count = qsizetype(held->index.size());
    return source.withIndex(std::move(held), index, count);
}

// The rows in the order `ranks` gives the positions of their records.
template <class T> void orderByRanks(std::vector<quint32>& rows, const Items<T>& items, const std::vector<quint32>& ranks)
{
    if (rows.size() * 16 < ranks.size()) {
        std::vector<quint32> keys(size_t(items.size()));
        for (const quint32 row : rows)
            keys[row] = ranks[items.position(row)];
        std::sort(rows.begin(), rows.end(), [&keys](quint32 a, quint32 b) { return keys[a] < keys[b]; });
        return;
    }
    // Many rows: each goes to its rank's place, then the places are read in order.
    constexpr quint32 empty = std::numeric_limits<quint32>::max();
    std::vector<quint32> places(ranks.size(), empty);
    for (const quint32 row : rows)
        places[ranks[items.position(row)]] = row;
    rows.clear();
    for (const quint32 row : places)
        if (row != empty)
            rows.push_back(row);
}

// Keeps the items whose name holds every word of the search, in their order,
// then orders them by `sort` (the list's own order for `server`). The sort
// need not be stable. timeOf gives the integer the "recent" order reads,
// ratingOf the rating text. Without a search, in the list's own order, the
// list comes back as it is, uncopied. The catalogue's lists come with their
// orders ready; `memo`, when given, keeps the last searches of the list.
template <class T, class TimeOf, class RatingOf>
[[nodiscard]] Items<T> filterSort(const Items<T>& items, const QString& search, BrowserSort sort, TimeOf timeOf,
                                  RatingOf ratingOf, NameFilterMemo* memo = nullptr)
{
    const NameQuery query(search);
    if (query.isEmpty() && sort == BrowserSort::server)
        return items;
    std::vector<quint32> rows;
    if (query.isEmpty()) {
        rows.resize(size_t(items.size()));
        std::iota(rows.begin(), rows.end(), quint32(0));
    } else {
        rows = memo ? memo->rows(items, query) : filterNames(items, query);
    }

    const FoldedNames* names = items.names();
    switch (sort) {
    case BrowserSort::server: break;
    case BrowserSort::az: {
        if (names) {
            orderByRanks(rows, items, names->alphabeticalRanks());
            break;
        }
        // A list of our own: its names folded here.
        FoldedNames own;
        own.reserve(rows.size());
        for (const quint32 row : rows)
            own.append(items[row].name());
        std::vector<std::string_view> keys(size_t(items.size()));
        for (size_t k = 0; k < rows.size(); ++k)
            keys[rows[k]] = own.name(quint32(k));
        std::sort(rows.begin(), rows.end(), [&keys](quint32 a, quint32 b) { return keys[a] < keys[b]; });
        break;
    }
    case BrowserSort::recent: {
        if (names && !names->recentRanks.empty()) {
            orderByRanks(rows, items, names->recentRanks);
            break;
        }
        std::vector<long long> times(size_t(items.size()));
        for (const quint32 row : rows)
            times[row] = timeOf(items[row]);
        std::sort(rows.begin(), rows.end(), [&times](quint32 a, quint32 b) { return times[b] < times[a]; });
        break;
    }
    case BrowserSort::rating: {
        if (names && !names->ratingRanks.empty()) {
            orderByRanks(rows, items, names->ratingRanks);
            break;
        }
        std::vector<double> ratings(size_t(items.size()));
        for (const quint32 row : rows)
            ratings[row] = ratingValue(ratingOf(items[row]));
        std::sort(rows.begin(), rows.end(), [&ratings](quint32 a, quint32 b) { return ratings[b] < ratings[a]; });
        break;
    }
    }
    return itemsAt(items, rows);
}
