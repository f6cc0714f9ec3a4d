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
    // permutation of the positions, worked out on the first call, since lists
    // are mostly shown in their own order.
    [[nodiscard]] const std::vector<quint32>& alphabeticalRanks() const;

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
    QString _folded;
    std::vector<std::string> _words;
    PairMask _wanted;
    std::optional<int> _number;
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
