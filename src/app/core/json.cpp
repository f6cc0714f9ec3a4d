#include "core/json.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long long kMaxInt = std::numeric_limits<long long>::max();
constexpr long long kMinInt = std::numeric_limits<long long>::min();

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

long long truncateReal(double value, long long fallback)
{
    if (!std::isfinite(value))
        return fallback;
    // -2^63 is exact in a double; 2^63 is the first value past the top.
    if (value >= 9223372036854775808.0)
        return kMaxInt;
    if (value <= -9223372036854775808.0)
        return kMinInt;
    return static_cast<long long>(value);
}

// Optional sign, then decimal digits or "0x" and hexadecimal digits. Values past
// the range of long long saturate.
std::optional<long long> readInteger(std::string_view s)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size())
        return std::nullopt;
    constexpr unsigned long long limit = 1ULL << 63;
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; i < s.size(); ++i) {
        const int digit = base == 16 ? hexValue(s[i]) : (isDigit(s[i]) ? s[i] - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        if (magnitude > (limit - unsigned(digit)) / base)
            saturated = true;
        else
            magnitude = magnitude * base + unsigned(digit);
    }
    if (negative)
        return saturated || magnitude == limit ? kMinInt : -static_cast<long long>(magnitude);
    return saturated || magnitude >= limit ? kMaxInt : static_cast<long long>(magnitude);
}

} // namespace

// [sign] digits [. digits] [e [sign] digits], with digits on at least one side of the point.
std::optional<double> realFromText(std::string_view s)
{
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        ++i;
    const size_t start = i;
    size_t digits = 0;
    size_t intDigits = 0;    // significant digits before the point
    size_t leadingZeros = 0; // zeros right after the point before the first significant digit
    bool significant = false;
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits) {
        significant = significant || s[i] != '0';
        intDigits += significant;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits) {
            significant = significant || s[i] != '0';
            leadingZeros += !significant;
        }
    }
    if (digits == 0)
        return std::nullopt;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const size_t expStart = i;
        for (; i < s.size() && isDigit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000LL);
        if (i == expStart)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0;
    const auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: the decimal magnitude tells overflow from underflow.
        const long long magnitude = exponent + (intDigits > 0 ? (long long)intDigits : -(long long)leadingZeros);
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

namespace {

long long intFromAscii(std::string_view trimmed, long long fallback)
{
    if (const auto integer = readInteger(trimmed))
        return *integer;
    if (const auto real = realFromText(trimmed))
        return truncateReal(*real, fallback);
    return fallback;
}

// Latin-1 is closed under lower-casing, so one table folds every code unit below 256.
constexpr std::array<char16_t, 256> kFoldLatin1 = [] {
    std::array<char16_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        char16_t lower = char16_t(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            lower = char16_t(c + 0x20);
        table[c] = lower;
    }
    constexpr char16_t from[] = u"áàäâãéèëêíìïîóòöôõúùüûñç";
    constexpr char16_t to[] = u"aaaaaeeeeiiiiooooouuuunc";
    static_assert(std::size(from) == std::size(to));
    for (char16_t& c : table) {
        for (size_t i = 0; i + 1 < std::size(from); ++i) {
            if (c == from[i])
                c = to[i];
        }
    }
    return table;
}();

// No number has characters outside ASCII, so such a text is never one.
bool asciiOf(QStringView text, QVarLengthArray<char, 64>& out)
{
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return false;
        out[i] = char(c);
    }
    return true;
}

const Json& nullJson()
{
    static const Json null;
    return null;
}

} // namespace

QString realText(double value)
{
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 2, value);
    if (ec != std::errc())
        return {};
    if (std::isfinite(value) && std::find_if(buffer, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    return QString::fromLatin1(buffer, end - buffer);
}

QString asStr(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string: {
        const auto& s = value.get_ref<const Json::string_t&>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case Json::value_t::number_integer: return QString::number(value.get<Json::number_integer_t>());
    case Json::value_t::number_unsigned: return QString::number(value.get<Json::number_unsigned_t>());
    case Json::value_t::number_float: return realText(value.get<Json::number_float_t>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::array:
    case Json::value_t::object: return QString::fromUtf8(dumpJson(value));
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
    }
    return {};
}

long long asIntUtf8(std::string_view text, long long fallback)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    for (char c : text) {
        // Only other white space could still be trimmed; no number has such characters.
        if (static_cast<unsigned char>(c) >= 0x80)
            return asIntText(QString::fromUtf8(text.data(), qsizetype(text.size())), fallback);
    }
    return intFromAscii(text, fallback);
}

long long asIntText(QStringView text, long long fallback)
{
    QVarLengthArray<char, 64> ascii;
    return asciiOf(text.trimmed(), ascii) ? intFromAscii(std::string_view(ascii.data(), size_t(ascii.size())), fallback)
                                          : fallback;
}

std::optional<long long> wholeIntText(QStringView text)
{
    QVarLengthArray<char, 64> ascii;
    if (!asciiOf(text.trimmed(), ascii))
        return std::nullopt;
    return readInteger(std::string_view(ascii.data(), size_t(ascii.size())));
}

long long asInt(const Json& value, long long fallback)
{
    switch (value.type()) {
    case Json::value_t::number_integer: return value.get<Json::number_integer_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<Json::number_unsigned_t>();
        return u > static_cast<unsigned long long>(kMaxInt) ? kMaxInt : static_cast<long long>(u);
    }
    case Json::value_t::number_float: return truncateReal(value.get<Json::number_float_t>(), fallback);
    case Json::value_t::string: return asIntUtf8(value.get_ref<const Json::string_t&>(), fallback);
    default: return fallback;
    }
}

QString fold(QStringView text)
{
    const qsizetype n = text.size();
    const char16_t* src = text.utf16();
    QString out(n, Qt::Uninitialized);
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c >= 256) [[unlikely]] {
            // Outside Latin-1 lower-casing needs the full Unicode rules (and may change the length).
            out = text.toString().toLower();
            for (QChar& ch : out) {
                if (ch.unicode() < 256)
                    ch = QChar(kFoldLatin1[ch.unicode()]);
            }
            return out;
        }
        dst[i] = kFoldLatin1[c];
    }
    return out;
}

void appendFoldedUtf8(QStringView text, std::string& out)
{
    const qsizetype n = text.size();
    const char16_t* src = text.utf16();
    const size_t at = out.size();
    out.resize(at + 2 * size_t(n)); // Latin-1 folds to at most two bytes a character
    char* p = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c >= 256) [[unlikely]] {
            const QByteArray utf8 = fold(text).toUtf8();
            out.resize(at);
            out.append(utf8.constData(), size_t(utf8.size()));
            return;
        }
        const char16_t f = kFoldLatin1[c];
        if (f < 0x80) {
            *p++ = char(f);
        } else {
            *p++ = char(0xC0 | (f >> 6));
            *p++ = char(0x80 | (f & 0x3F));
        }
    }
    out.resize(size_t(p - out.data()));
}

QString firstImage(const Json& value)
{
    if (value.is_array())
        return value.empty() ? QString() : asStr(value.front());
    if (value.is_string())
        return asStr(value);
    return {};
}

const Json& field(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullJson();
    const auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

bool nestingWithin(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string_view withoutByteOrderMark(std::string_view text)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.remove_prefix(3);
    return text;
}

namespace {

// Builds the document from the parser's events. The library's own builder puts
// every key through the ordered object's linear search, which makes an object of
// n keys cost n² (minutes for the 200,000 keys a hostile answer can send), and it
// grows objects by copying their members. Here the members of an open object
// wait in a plain list with an index of their keys, and the object is made once,
// at its end, with room for all of them. A repeated key keeps its first place and
// its last value, as the library does.
// The places of an open object's keys, in one flat table: open addressing
// with linear probing keeps a lookup to a cache line or two, where a node per
// key made the index the slowest part of reading a many-keyed object.
class KeyIndex {
public:
    static constexpr size_t npos = size_t(-1);

    [[nodiscard]] bool empty() const { return _used == 0; }

    template <class Members> size_t find(const Members& members, std::string_view key, size_t hash) const
    {
        if (_slots.empty())
            return npos;
        for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
            const Slot& slot = _slots[at];
            if (slot.place == 0)
                return npos;
            if (slot.hash == hash && members[slot.place - 1].first == key)
                return slot.place - 1;
        }
    }

    void add(size_t hash, size_t place)
    {
        if ((_used + 1) * 2 > _slots.size())
            grow();
        put({hash, place + 1});
        ++_used;
    }

private:
    struct Slot {
        size_t hash = 0;
        size_t place = 0; // one past the member's position; 0 is a free slot
    };

    void put(Slot slot)
    {
        size_t at = slot.hash & _mask;
        while (_slots[at].place != 0)
            at = (at + 1) & _mask;
        _slots[at] = slot;
    }

    void grow()
    {
        std::vector<Slot> old = std::move(_slots);
        _slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        _mask = _slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.place != 0)
                put(slot);
    }

    std::vector<Slot> _slots;
    size_t _mask = 0;
    size_t _used = 0;
};

// Builds the document from the parser's events. The library's own builder puts
// every key through the ordered object's linear search, which makes an object of
// n keys cost n² (minutes for the 200,000 keys a hostile answer can send), and it
// grows objects by copying their members. Here the members of an open object
// wait in a plain list with an index of their keys, and the object is made once,
// at its end, with room for all of them. A repeated key keeps its first place and
// its last value, as the library does.
class Builder {
public:
    using string_t = Json::string_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(string_t& k)
    {
        _open.back().key = std::move(k);
        return true;
    }
    bool end_object()
    {
        Frame frame = std::move(_open.back());
        _open.pop_back();
        Json object(Json::value_t::object);
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(frame.members.size());
        for (auto& [k, v] : frame.members)
            members.emplace_back(std::move(k), std::move(v));
        return put(std::move(object));
    }
    bool end_array()
    {
        Frame frame = std::move(_open.back());
        _open.pop_back();
        Json array(Json::value_t::array);
        array.get_ref<Json::array_t&>() = std::move(frame.elements);
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json take() { return std::move(_root); }

private:
    // Objects this small are searched in order; larger ones through the index.
    static constexpr size_t kScanned = 16;

    struct Frame {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> elements;
        KeyIndex index;
    };

    static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    bool open(bool object)
    {
        _open.emplace_back().object = object;
        return true;
    }

    bool put(Json&& value)
    {
        if (_open.empty()) {
            _root = std::move(value);
            return true;
        }
        Frame& f = _open.back();
        if (!f.object) {
            f.elements.push_back(std::move(value));
            return true;
        }
        if (f.index.empty() && f.members.size() < kScanned) {
            for (auto& [k, v] : f.members) {
                if (k == f.key) {
                    v = std::move(value);
                    return true;
                }
            }
        } else {
            const size_t hash = hashOf(f.key);
            if (f.index.empty()) {
                for (size_t i = 0; i < f.members.size(); ++i)
                    f.index.add(hashOf(f.members[i].first), i);
            }
            if (const size_t at = f.index.find(f.members, f.key, hash); at != KeyIndex::npos) {
                f.members[at].second = std::move(value);
                return true;
            }
            f.index.add(hash, f.members.size());
        }
        f.members.emplace_back(std::move(f.key), std::move(value));
        return true;
    }

    std::vector<Frame> _open;
    Json _root;
};

} // namespace

Json parseJson(const QByteArray& utf8)
{
    return parseJsonText({utf8.constData(), size_t(utf8.size())});
}

Json parseJsonText(std::string_view text)
{
    try {
        text = withoutByteOrderMark(text);
        if (!nestingWithin(text))
            return Json(Json::value_t::discarded);
        Builder builder;
        if (!Json::sax_parse(text.begin(), text.end(), &builder))
            return Json(Json::value_t::discarded);
        return builder.take();
    } catch (...) {
        return Json(Json::value_t::discarded);
    }
}

QByteArray dumpJson(const Json& value)
{
    try {
        const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (...) {
        return {};
    }
}
