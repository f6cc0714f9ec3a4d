#pragma once
// Name search with one meaning everywhere (the catalogue's search, the live
// column, the browsers): a record passes when every word of the folded search
// text (split at blanks, in any order) lies within its folded name. Channels
// may also be found by number: the text written exactly as the number ("7"
// finds channel 7, "07" finds no number).
//
// Names are folded once, when a list is read, into FoldedNames; the catalogue
// hands its lists out with them. A search is then a scan of bytes that skips
// at once every name lacking some pair of letters of some word.
#include "core/catalog_items.h"
#include "core/json.h"

#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Which byte pairs a folded name contains, hashed into 128 bits: a name can hold
// a search word only when it has every pair of the word.
struct PairMask {
    quint64 lo = 0;
    quint64 hi = 0;

    void addPairs(std::string_view text);
    [[nodiscard]] bool covers(const PairMask& wanted) const
    {
        return (lo & wanted.lo) == wanted.lo && (hi & wanted.hi) == wanted.hi;
    }
};

// The folded names of a list, UTF-8, back to back, by record position.
struct FoldedNames {
    FoldedNames();
    ~FoldedNames();
    FoldedNames(FoldedNames&&) noexcept;
    FoldedNames& operator=(FoldedNames&&) noexcept;

    std::string text;
    std::vector<quint32> ends; // name i spans [ends[i-1], ends[i])
    std::vector<PairMask> masks;

    // Room for `count` names; the blocks are advised for huge pages.
    void reserve(size_t count);
    void append(QStringView name);
    [[nodiscard]] size_t size() const { return ends.size(); }
    [[nodiscard]] std::string_view name(quint32 i) const
    {
        const quint32 begin = i ? ends[i - 1] : 0;
        return {text.data() + begin, ends[i] - begin};
    }
    // Each name's place in A - Z order (equal names by position): a
    // permutation of the positions, worked out on the first call unless
    // prepareOrders made it with the list.
    [[nodiscard]] const std::vector<quint32>& alphabeticalRanks() const;

    // The browsers' other orders, each record's place by position, made where
    // the list is read so that switching the order costs the UI thread no
    // sort: newest first by `times`, highest first by `ratings` (equal keys by
    // position). Empty until prepared.
    void prepareOrders(const std::vector<long long>& times, const std::vector<double>& ratings);
    std::vector<quint32> recentRanks;
    std::vector<quint32> ratingRanks;

private:
    struct Ranks;
    std::unique_ptr<Ranks> _ranks;
};

class NameQuery {
public:
    // `numbers`: a text that is a number written exactly also finds that channel.
    explicit NameQuery(const QString& text, bool numbers = false);

    // A blank text: everything passes.
    [[nodiscard]] bool isEmpty() const { return _words.empty(); }
    // The folded text without its blanks at either end.
    [[nodiscard]] const QString& folded() const { return _folded; }
    [[nodiscard]] const std::optional<int>& number() const { return _number; }
    // This query without the words of `known` (a folded text), for names
    // already known to hold those.
    [[nodiscard]] NameQuery beyond(const QString& known) const;
    [[nodiscard]] bool matches(std::string_view foldedName, const PairMask& mask) const
    {
        if (!mask.covers(_wanted))
            return false;
        for (const std::string& word : _words)
            if (foldedName.find(word) == std::string_view::npos)
                return false;
        return true;
    }

private:
    NameQuery() = default;

    QString _folded;
    std::vector<std::string> _words;
    PairMask _wanted;
    std::optional<int> _number;
};

// The rows the last searches of one list let through: typing on narrows
// what the text before it let through instead of scanning the whole list,
// and erasing finds its earlier answer.
class NameFilterMemo {
public:
    static constexpr size_t keep = 12;

    template <class T> [[nodiscard]] std::vector<quint32> rows(const Items<T>& items, const NameQuery& query);

private:
    struct Entry {
        QString folded;
        std::vector<quint32> rows;
    };
    std::shared_ptr<void> _list; // the Items<T>::Identity of the list the entries are of
    std::vector<Entry> _entries; // most recent first
};

// The positions within `items` of the records `query` lets through, in the
// list's order, at most `limit` of them. A list without folded names (one
// made outside the catalogue) has its names folded here, on each call.
template <class T>
[[nodiscard]] std::vector<quint32> filterNames(const Items<T>& items, const NameQuery& query,
                                               size_t limit = std::numeric_limits<size_t>::max())
{
    std::vector<quint32> rows;
    const qsizetype count = items.size();
    FoldedNames own;
    const FoldedNames* names = items.names();
    if (!names) {
        own.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            own.append(items[i].name());
        names = &own;
    }
    const bool byPosition = names != &own;
    for (qsizetype i = 0; i < count && rows.size() < limit; ++i) {
        const quint32 at = byPosition ? items.position(i) : quint32(i);
        bool keep = query.matches(names->name(at), names->masks[at]);
        if constexpr (std::is_same_v<T, LiveChannel>) {
            if (!keep && query.number())
                keep = items[i].num() == *query.number();
        }
        if (keep)
            rows.push_back(quint32(i));
    }
    return rows;
}

template <class T> std::vector<quint32> NameFilterMemo::rows(const Items<T>& items, const NameQuery& query)
{
    using Identity = typename Items<T>::Identity;
    auto* list = static_cast<Identity*>(_list.get());
    if (!list || !list->is(items)) {
        _list = std::make_shared<Identity>(items.identity());
        _entries.clear();
    }
    const QString& folded = query.folded();
    const FoldedNames* names = items.names();
    if (query.isEmpty() || query.number() || !names)
        return filterNames(items, query);

    std::vector<quint32> rows;
    const Entry* narrowest = nullptr;
    for (size_t k = 0; k < _entries.size(); ++k) {
        if (_entries[k].folded == folded) {
            std::rotate(_entries.begin(), _entries.begin() + qsizetype(k), _entries.begin() + qsizetype(k) + 1);
            return _entries.front().rows;
        }
        // Every word of this text lies within a word of the longer one: what
        // the longer one lets through is among what this one did.
        if (folded.startsWith(_entries[k].folded) &&
            (!narrowest || _entries[k].folded.size() > narrowest->folded.size()))
            narrowest = &_entries[k];
    }
    if (narrowest) {
        // Those rows hold the shorter text's words already: only the rest is looked for.
        const NameQuery rest = query.beyond(narrowest->folded);
        rows.reserve(narrowest->rows.size());
        for (const quint32 row : narrowest->rows) {
            const quint32 at = items.position(row);
            if (rest.matches(names->name(at), names->masks[at]))
                rows.push_back(row);
        }
    } else {
        rows = filterNames(items, query);
    }
    _entries.insert(_entries.begin(), Entry{folded, rows});
    if (_entries.size() > keep)
        _entries.pop_back();
    return rows;
}
