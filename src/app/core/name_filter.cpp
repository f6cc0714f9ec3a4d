/*
 * Packs a list's folded names into one byte string, with an end offset and a 128-bit pair mask per
 * name, and splits search text into words with a mask of the same kind. Both masks use the same
 * hash, so a name lacking a wanted bit can be dropped before its bytes are searched. Append the
 * names before asking for alphabetical ranks, which are computed once and then kept.
 */
#include "core/name_filter.h"

#include "core/models_text.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace {

// Keeps the top seven bits of the wrapped 32-bit product, so the result is 0 to 127. Pairs that
// share a bit can let a wrong name past the mask, but cannot hide a right one.
quint32 pairBit(unsigned char a, unsigned char b)
{
    return (quint32(a << 8 | b) * 0x9E3779B1u) >> 25;
}

} // namespace

void PairMask::addPairs(std::string_view text)
{
    quint64 words[2] = {lo, hi};
    // A text shorter than two bytes sets no bits, so such a word is left to the byte search.
    for (size_t i = 1; i < text.size(); ++i) {
        const quint32 bit = pairBit(static_cast<unsigned char>(text[i - 1]), static_cast<unsigned char>(text[i]));
        words[bit >> 6] |= quint64(1) << (bit & 63);
    }
    lo = words[0];
    hi = words[1];
}

namespace {

// Positions stably sorted by `before`, turned into each position's place.
template <class Before> std::vector<quint32> ranksOf(size_t count, Before before)
{
    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), quint32(0));
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<quint32> ranks(count);
    // Inverts the order: names c, a, b sort to positions 1, 2, 0, which gives ranks 2, 0, 1.
    for (size_t k = 0; k < order.size(); ++k)
        ranks[order[k]] = quint32(k);
    return ranks;
}

} // namespace

// A once_flag cannot be moved; behind a pointer it lets FoldedNames move, but a moved-from object
// has no ranks to ask for.
struct FoldedNames::Ranks {
    std::once_flag once;
    std::vector<quint32> ranks;
};

FoldedNames::FoldedNames() : _ranks(std::make_unique<Ranks>()) {}
FoldedNames::~FoldedNames() = default;
FoldedNames::FoldedNames(FoldedNames&&) noexcept = default;
FoldedNames& FoldedNames::operator=(FoldedNames&&) noexcept = default;

const std::vector<quint32>& FoldedNames::alphabeticalRanks() const
{
    std::call_once(_ranks->once, [this] {
        _ranks->ranks = ranksOf(size(), [this](quint32 a, quint32 b) { return name(a) < name(b); });
    });
    return _ranks->ranks;
}

void FoldedNames::prepareOrders(const std::vector<long long>& times, const std::vector<double>& ratings)
{
    (void)alphabeticalRanks();
    recentRanks = ranksOf(times.size(), [&times](quint32 a, quint32 b) { return times[b] < times[a]; });
    ratingRanks = ranksOf(ratings.size(), [&ratings](quint32 a, quint32 b) { return ratings[b] < ratings[a]; });
}

void FoldedNames::reserve(size_t count)
{
    ends.reserve(count);
    adviseHugePages(ends.data(), count * sizeof(quint32));
    masks.reserve(count);
    adviseHugePages(masks.data(), count * sizeof(PairMask));
    text.reserve(count * 48);
    adviseHugePages(text.data(), text.capacity());
}

void FoldedNames::append(QStringView name)
{
    // Taken before the append, so that no pair joins the previous name's last byte to this name's
    // first.
    const size_t begin = text.size();
    appendFoldedUtf8(name, text);
    ends.push_back(quint32(text.size()));
    PairMask mask;
    mask.addPairs(std::string_view(text).substr(begin));
    masks.push_back(mask);
}

NameQuery::NameQuery(const QString& text, bool numbers) : _folded(fold(text.trimmed()))
{
    for (qsizetype i = 0; i < _folded.size();) {
        if (_folded[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < _folded.size() && !_folded[j].isSpace())
            ++j;
        const QByteArray word = QStringView(_folded).mid(i, j - i).toUtf8();
        _words.emplace_back(word.constData(), size_t(word.size()));
        _wanted.addPairs(_words.back());
        i = j;
    }
    if (!numbers)
        return;
    const QString plain = text.trimmed();
    bool isNumber = false;
    const int n = plain.toInt(&isNumber);
    if (isNumber && QString::number(n) == plain)
        _number = n;
}

NameQuery NameQuery::beyond(const QString& known) const
{
    // Folding a folded text changes nothing: its words come out as they went in.
    const std::vector<std::string> knownWords = NameQuery(known)._words;
    NameQuery rest;
    rest._folded = _folded;
    rest._number = _number;
    for (const std::string& word : _words) {
        // Whole words are compared: "la casa" beyond "la c" drops "la" and still looks for "casa".
        if (std::find(knownWords.begin(), knownWords.end(), word) != knownWords.end())
            continue;
        rest._words.push_back(word);
        rest._wanted.addPairs(word);
    }
    return rest;
}
