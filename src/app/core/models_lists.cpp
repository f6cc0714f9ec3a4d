// The big list answers are read straight into records with simdjson On-Demand.
// Every field follows the same rule as the nlohmann readers in models.cpp.
#include "core/models_lists.h"
#include "core/entities.h"
#include "core/models.h"
#include "core/models_writer.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace od = simdjson::ondemand;

namespace {

[[noreturn]] void fail(simdjson::error_code error)
{
    throw std::runtime_error(std::string("invalid JSON: ") + simdjson::error_message(error));
}

void check(simdjson::error_code error)
{
    if (error != simdjson::SUCCESS) [[unlikely]]
        fail(error);
}

int clampInt(long long v)
{
    return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view withoutTrailingBlanks(std::string_view token)
{
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

// Checks the JSON number grammar of a raw token (simdjson's skipping trusts it)
// and tells whether a double could overflow on it: only with an exponent, or
// with more digits than a double's range.
struct NumberToken {
    std::string_view text;
    bool integral = true;
    bool mayOverflow = false;
};

NumberToken numberToken(od::value& value)
{
    NumberToken out{withoutTrailingBlanks(value.raw_json_token())};
    const std::string_view token = out.text;
    size_t i = 0;
    const size_t n = token.size();
    if (i < n && token[i] == '-')
        ++i;
    if (i == n || !isDigit(token[i]))
        fail(simdjson::NUMBER_ERROR);
    if (token[i] == '0')
        ++i;
    else
        while (i < n && isDigit(token[i]))
            ++i;
    if (i < n && token[i] == '.') {
        out.integral = false;
        const size_t start = ++i;
        while (i < n && isDigit(token[i]))
            ++i;
        if (i == start)
            fail(simdjson::NUMBER_ERROR);
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        out.integral = false;
        out.mayOverflow = true;
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < n && isDigit(token[i]))
            ++i;
        if (i == start)
            fail(simdjson::NUMBER_ERROR);
    }
    if (i != n)
        fail(simdjson::NUMBER_ERROR);
    out.mayOverflow = out.mayOverflow || n > 300;
    return out;
}

// A JSON number as the nlohmann reader keeps it: integer tokens that fit in 64 bits
// stay integers, everything else is a double. The helpers then read it the same way.
Json readNumber(od::value& value)
{
    const NumberToken number = numberToken(value);
    const std::string_view token = number.text;
    const char* first = token.data();
    const char* last = first + token.size();
    if (number.integral) {
        if (token[0] == '-') {
            long long v = 0;
            if (std::from_chars(first, last, v).ec == std::errc())
                return Json(v);
        } else {
            unsigned long long v = 0;
            if (std::from_chars(first, last, v).ec == std::errc())
                return Json(v);
        }
    }
    const auto real = realFromText(token);
    // Too large is not a number the other reader accepts; too small reads as zero there too.
    if (!real || std::isinf(*real))
        fail(simdjson::NUMBER_ERROR);
    return Json(*real);
}

std::string_view keyOf(od::field& f)
{
    // Keys are nearly always plain; only an escaped one needs the unescaping copy.
    const char* raw = f.key().raw();
    size_t n = 0;
    for (; raw[n] != '"'; ++n) {
        if (raw[n] == '\\') {
            std::string_view key;
            check(f.unescaped_key().get(key));
            return key;
        }
    }
    return {raw, n};
}

// Reads the values of one answer. Every value it looks at is consumed, so that
// simdjson's skipping (which trusts the structure) never runs over content we
// have not checked.
class Reader {
public:
    od::parser& parser() { return _parser; }

    // The text of a value as asStr gives it.
    QString text(od::value& value)
    {
        od::json_type type;
        check(value.type().get(type));
        switch (type) {
        case od::json_type::string: {
            const std::string_view s = string(value);
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        case od::json_type::number: {
            if (const auto plain = plainInteger(value))
                return QString::fromLatin1(plain->data(), qsizetype(plain->size()));
            return asStr(readNumber(value));
        }
        case od::json_type::boolean: return QString::fromLatin1(boolean(value));
        case od::json_type::null: validate(value); return {};
        case od::json_type::array:
        case od::json_type::object: return nestedText(value, type);
        }
        return {};
    }

    // Starts the texts of a new list.
    void usePool(TextPool* pool)
    {
        _pool = pool;
        std::fill(_shortTexts.begin(), _shortTexts.end(), ShortText{});
    }

    // The same text put into the list's pool. Short texts repeat all over a list
    // (category ids, ratings, extensions, genres): with `shared` each distinct one
    // is stored once.
    PoolSpan pooled(od::value& value, bool shared = false)
    {
        od::json_type type;
        check(value.type().get(type));
        switch (type) {
        case od::json_type::string: {
            const std::string_view s = string(value);
            return shared ? intern(s) : _pool->appendUtf8(s);
        }
        case od::json_type::number:
            if (const auto plain = plainInteger(value))
                return intern(*plain);
            return _pool->append(asStr(readNumber(value)));
        case od::json_type::boolean: return intern(boolean(value));
        case od::json_type::null: validate(value); return {};
        case od::json_type::array:
        case od::json_type::object: return _pool->append(nestedText(value, type));
        }
        return {};
    }

    // Names, plots and genres: as pooled(), with character references decoded.
    PoolSpan prose(od::value& value, bool shared = false)
    {
        od::json_type type;
        check(value.type().get(type));
        if (type != od::json_type::string)
            return pooled(value, shared);
        const std::string_view s = decodeEntitiesUtf8(string(value), _decoded);
        return shared ? intern(s) : _pool->appendUtf8(s);
    }

    PoolSpan proseTrimmed(od::value& value) { return _pool->trimmed(prose(value)); }

    // A title both ways, trimmed: decoded for display, and as sent where that
    // differs (`raw` stays empty otherwise, and the pool holds one text).
    PoolSpan titleTrimmed(od::value& value, PoolSpan& raw)
    {
        raw = {};
        od::json_type type;
        check(value.type().get(type));
        if (type != od::json_type::string)
            return _pool->trimmed(pooled(value));
        const std::string_view sent = string(value);
        const std::string_view decoded = decodeEntitiesUtf8(sent, _decoded);
        const PoolSpan shown = _pool->trimmed(_pool->appendUtf8(decoded));
        if (decoded.data() == sent.data())
            return shown;
        const PoolSpan asSent = _pool->trimmed(_pool->appendUtf8(sent));
        if (_pool->view(asSent) != _pool->view(shown))
            raw = asSent;
        return shown;
    }

    PoolSpan intern(std::string_view s)
    {
        if (s.empty())
            return {};
        if (s.size() > ShortText::kMaxSize)
            return _pool->appendUtf8(s);
        size_t hash = 14695981039346656037ULL;
        for (const char c : s)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        // Direct-mapped: a collision costs a copy, never a wrong text.
        ShortText& slot = _shortTexts[hash & (kShortSlots - 1)];
        if (slot.size != s.size() || std::memcmp(slot.bytes, s.data(), s.size()) != 0) {
            slot.size = s.size();
            std::memcpy(slot.bytes, s.data(), s.size());
            slot.span = _pool->appendUtf8(s);
        }
        return slot.span;
    }

    // The integer of a value as asInt gives it, with fallback 0.
    long long integer(od::value& value)
    {
        od::json_type type;
        check(value.type().get(type));
        switch (type) {
        case od::json_type::number: {
            long long v = 0;
            if (const auto plain = plainInteger(value, &v))
                return v;
            return asInt(readNumber(value));
        }
        case od::json_type::string: return asIntUtf8(string(value), 0);
        default: validate(value); return 0;
        }
    }

    // Null reads as absent for the fields that fall back to another key; a null is
    // consumed here, anything else is left for text().
    bool isNull(od::value& value)
    {
        od::json_type type;
        check(value.type().get(type));
        if (type != od::json_type::null)
            return false;
        validate(value);
        return true;
    }

    // Calls read(key, value) once per member, in document order; read returns false
    // for keys it does not use.
    template <class Read> void forEachField(od::object& object, Read&& read)
    {
        for (auto member : object) {
            od::field f;
            check(std::move(member).get(f));
            const std::string_view key = keyOf(f);
            od::value& value = f.value();
            if (!read(key, value))
                validate(value);
        }
    }

    // Consumes a value nobody reads, checking it as strictly as the other reader would.
    void validate(od::value& value)
    {
        od::json_type type;
        check(value.type().get(type));
        switch (type) {
        case od::json_type::string: string(value); return;
        case od::json_type::number:
            // A number left unconsumed is skipped as one token, which is safe once
            // its grammar is checked; only a possible overflow needs the conversion.
            if (numberToken(value).mayOverflow)
                readNumber(value);
            return;
        case od::json_type::boolean: {
            bool b;
            check(value.get_bool().get(b));
            return;
        }
        case od::json_type::null: {
            bool isNull = false;
            check(value.is_null().get(isNull));
            if (!isNull)
                fail(simdjson::N_ATOM_ERROR);
            return;
        }
        case od::json_type::array: {
            const Deeper deeper(_depth);
            od::array array;
            check(value.get_array().get(array));
            for (auto element : array) {
                od::value v;
                check(std::move(element).get(v));
                validate(v);
            }
            return;
        }
        case od::json_type::object: {
            const Deeper deeper(_depth);
            od::object object;
            check(value.get_object().get(object));
            for (auto member : object) {
                od::field f;
                check(std::move(member).get(f));
                keyOf(f);
                validate(f.value());
            }
            return;
        }
        }
    }

private:
    // One level further down; too deep is malformed (the walk recurses per level).
    struct Deeper {
        explicit Deeper(int& depth) : _depth(depth)
        {
            if (++_depth > maxJsonDepth)
                fail(simdjson::DEPTH_ERROR);
        }
        ~Deeper() { --_depth; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;
        int& _depth;
    };

    // An integer token of up to 18 digits: its text is the token itself (asStr
    // writes such a number the same way), read without building a document value.
    std::optional<std::string_view> plainInteger(od::value& value, long long* number = nullptr)
    {
        const std::string_view token = withoutTrailingBlanks(value.raw_json_token());
        const bool negative = !token.empty() && token[0] == '-';
        const std::string_view digits = token.substr(negative ? 1 : 0);
        if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1))
            return std::nullopt;
        long long v = 0;
        for (const char c : digits) {
            if (!isDigit(c))
                return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (number)
            *number = negative ? -v : v;
        return v == 0 ? std::string_view("0") : token;
    }

    const char* boolean(od::value& value)
    {
        bool b = false;
        check(value.get_bool().get(b));
        return b ? "true" : "false";
    }

    // A string without escapes is its raw token between the quotes: reading it in
    // place keeps the parser's unescape buffer (fresh memory on every parse)
    // untouched. Stage 1 has already checked quotes, control characters and UTF-8.
    std::string_view string(od::value& value)
    {
        const std::string_view token = withoutTrailingBlanks(value.raw_json_token());
        od::raw_json_string raw;
        check(value.get_raw_json_string().get(raw));
        if (token.size() >= 2 && token.back() == '"') {
            const std::string_view inner = token.substr(1, token.size() - 2);
            if (std::memchr(inner.data(), '\\', inner.size()) == nullptr)
                return inner;
        }
        // The escaped form is never shorter than the text it stands for.
        if (_scratch.size() < token.size() + simdjson::SIMDJSON_PADDING)
            _scratch.resize(token.size() + simdjson::SIMDJSON_PADDING);
        uint8_t* dst = _scratch.data();
        std::string_view unescaped;
        check(_parser.unescape(raw, dst).get(unescaped));
        return unescaped;
    }

    // Lists and objects under a text field are rare; their text is whatever asStr
    // makes of the same value, so go through the other reader for it.
    QString nestedText(od::value& value, od::json_type type)
    {
        std::string_view raw;
        if (type == od::json_type::array) {
            od::array array;
            check(value.get_array().get(array));
            check(array.raw_json().get(raw));
        } else {
            od::object object;
            check(value.get_object().get(object));
            check(object.raw_json().get(raw));
        }
        if (!nestingWithin(raw))
            fail(simdjson::DEPTH_ERROR);
        const Json parsed = parseJsonText(raw);
        if (parsed.is_discarded())
            fail(simdjson::TAPE_ERROR);
        return asStr(parsed);
    }

    struct ShortText {
        static constexpr size_t kMaxSize = 31;
        size_t size = kMaxSize + 1;
        char bytes[kMaxSize];
        PoolSpan span;
    };
    static constexpr size_t kShortSlots = 1024;

    od::parser _parser;
    int _depth = 2; // the fields of a list's elements lie two levels down
    std::vector<uint8_t> _scratch;
    TextPool* _pool = nullptr;
    std::string _decoded;
    std::vector<ShortText> _shortTexts = std::vector<ShortText>(kShortSlots);
};

Category readCategory(Reader& r, od::object& object)
{
    Category c;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "category_id")
            c.categoryId = r.text(v);
        else if (key == "category_name")
            c.categoryName = decodeEntities(r.text(v)).trimmed();
        else
            return false;
        return true;
    });
    return c;
}

LiveChannel readLiveChannel(Reader& r, const PoolRef& pool, od::object& object)
{
    int streamId = 0;
    int num = 0;
    long long archive = 0, archiveDuration = 0;
    PoolSpan name, icon, category, epg;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "stream_id")
            streamId = clampInt(r.integer(v));
        else if (key == "num")
            num = clampInt(r.integer(v));
        else if (key == "name")
            name = r.proseTrimmed(v);
        else if (key == "stream_icon")
            icon = r.pooled(v);
        else if (key == "category_id")
            category = r.pooled(v, true);
        else if (key == "epg_channel_id")
            epg = r.pooled(v, true);
        else if (key == "tv_archive")
            archive = r.integer(v);
        else if (key == "tv_archive_duration")
            archiveDuration = r.integer(v);
        else
            return false;
        return true;
    });
    return RecordWriter::live(pool, streamId, num, name, icon, category, epg,
                              archiveDaysFrom(archive, archiveDuration));
}

Movie readMovie(Reader& r, const PoolRef& pool, od::object& object)
{
    int streamId = 0;
    long long added = 0;
    PoolSpan name, rawName, icon, category, rating, extension, tmdbId, tmdb;
    bool hasTmdbId = false;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "stream_id")
            streamId = clampInt(r.integer(v));
        else if (key == "name")
            name = r.titleTrimmed(v, rawName);
        else if (key == "stream_icon")
            icon = r.pooled(v);
        else if (key == "category_id")
            category = r.pooled(v, true);
        else if (key == "rating")
            rating = r.pooled(v, true);
        else if (key == "container_extension")
            extension = r.pooled(v, true);
        else if (key == "added")
            added = r.integer(v);
        else if (key == "tmdb_id") {
            hasTmdbId = !r.isNull(v);
            tmdbId = hasTmdbId ? r.pooled(v) : PoolSpan();
        } else if (key == "tmdb")
            tmdb = r.pooled(v);
        else
            return false;
        return true;
    });
    if (extension.size == 0)
        extension = r.intern("mp4");
    // An empty id is as good as missing, as in every reader with a fallback key.
    return RecordWriter::movie(pool, streamId, added, name, icon, category, rating, extension,
                               hasTmdbId && tmdbId.size > 0 ? tmdbId : tmdb, rawName);
}

Series readSeries(Reader& r, const PoolRef& pool, od::object& object)
{
    int seriesId = 0;
    int num = 0;
    long long lastModified = 0;
    RecordWriter::SeriesTexts t;
    PoolSpan releaseDateAlt;
    bool hasReleaseDate = false;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "series_id")
            seriesId = clampInt(r.integer(v));
        else if (key == "num")
            num = clampInt(r.integer(v));
        else if (key == "name")
            t.name = r.titleTrimmed(v, t.rawName);
        else if (key == "cover")
            t.cover = r.pooled(v);
        else if (key == "category_id")
            t.categoryId = r.pooled(v, true);
        else if (key == "rating")
            t.rating = r.pooled(v, true);
        else if (key == "plot")
            t.plot = r.prose(v);
        else if (key == "genre")
            t.genre = r.prose(v, true);
        else if (key == "releaseDate") {
            hasReleaseDate = !r.isNull(v);
            t.releaseDate = hasReleaseDate ? r.pooled(v, true) : PoolSpan();
        } else if (key == "release_date")
            releaseDateAlt = r.pooled(v, true);
        else if (key == "last_modified")
            lastModified = r.integer(v);
        else
            return false;
        return true;
    });
    if (!hasReleaseDate || t.releaseDate.size == 0)
        t.releaseDate = releaseDateAlt;
    return RecordWriter::series(pool, seriesId, num, lastModified, t);
}

// The parser's stage-1 index (four bytes per input byte, allocated but not yet
// touched) is its biggest buffer; simdjson keeps it private, so it is reached
// through a pointer to member, which an explicit instantiation may name.
using ParserImplementation = std::unique_ptr<simdjson::internal::dom_parser_implementation> od::parser::*;
struct ParserImplementationTag {
    friend ParserImplementation implementationOf(ParserImplementationTag);
};
template <ParserImplementation Member> struct ExposeParserImplementation {
    friend ParserImplementation implementationOf(ParserImplementationTag) { return Member; }
};
template struct ExposeParserImplementation<&od::parser::implementation>;

// Gives back, as the reading moves on, the memory behind the reading point of
// an answer that is read only once: the answer's own pages, and the parser's
// stage-1 index of them when the parser reads nothing after this answer.
class Consumed {
public:
    Consumed(od::parser& parser, simdjson::padded_string_view input, bool releaseInput, bool releaseIndex)
        : _start(input.data()), _inputDone(releaseInput ? input.data() : nullptr)
    {
        const auto& implementation = parser.*implementationOf(ParserImplementationTag{});
        if (releaseIndex && implementation && implementation->structural_indexes) {
            _index = implementation->structural_indexes.get();
            _indexCount = implementation->n_structural_indexes;
            _indexDone = reinterpret_cast<const char*>(_index);
        }
    }

    // Everything before `at` has been read.
    void reached(const char* at)
    {
        if (_inputDone)
            release(_inputDone, at);
        if (_indexDone) {
            const uint32_t* next = std::upper_bound(_index, _index + _indexCount, uint32_t(at - _start));
            release(_indexDone, reinterpret_cast<const char*>(next));
        }
    }

private:
    // Whole pages only, a megabyte at a time.
    static void release([[maybe_unused]] const char*& done, [[maybe_unused]] const char* upTo)
    {
#ifdef __linux__
        static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t from = (reinterpret_cast<uintptr_t>(done) + page - 1) & ~(page - 1);
        const uintptr_t to = reinterpret_cast<uintptr_t>(upTo) & ~(page - 1);
        if (to > from + (uintptr_t(1) << 20)) {
            madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
            done = reinterpret_cast<const char*>(to);
        }
#endif
    }

    const char* _start;
    const char* _inputDone;
    const uint32_t* _index = nullptr;
    size_t _indexCount = 0;
    const char* _indexDone = nullptr;
};

// Calls readObject(reader, object) for every object element of the answer's
// list, after sizing `out` for all of them; throws when the text is not JSON.
template <class Record, class ReadObject>
void readElements(simdjson::padded_string_view input, Reader& reader, QList<Record>& out, ReadObject readObject,
                  bool releaseInput = false, bool releaseIndex = false)
{
    const std::string_view text = withoutByteOrderMark({input.data(), input.length()});
    if (text.size() != input.length())
        input = simdjson::padded_string_view(text.data(), text.size(), input.capacity() - 3);
    od::document doc;
    check(reader.parser().iterate(input).get(doc));
    Consumed consumed(reader.parser(), input, releaseInput, releaseIndex);
    od::json_type type;
    check(doc.type().get(type));
    if (type != od::json_type::array) {
        if (!Json::accept(input.data(), input.data() + input.size()))
            fail(simdjson::TAPE_ERROR);
        return;
    }

    od::array array;
    check(doc.get_array().get(array));
    // One walk over the structure is cheaper than growing the list and moving every record.
    size_t count = 0;
    check(array.count_elements().get(count));
    out.reserve(qsizetype(count));
    adviseHugePages(out.data(), size_t(out.capacity()) * sizeof(Record));
    size_t n = 0;
    for (auto element : array) {
        od::value value;
        check(std::move(element).get(value));
        if (++n % 4096 == 0)
            consumed.reached(value.raw_json_token().data());
        od::json_type elementType;
        check(value.type().get(elementType));
        if (elementType == od::json_type::object) {
            od::object object;
            check(value.get_object().get(object));
            out.append(readObject(reader, object));
        } else {
            reader.validate(value);
        }
    }
    // Past the list there must be nothing but white space.
    if (doc.current_location().error() == simdjson::SUCCESS)
        fail(simdjson::TRAILING_CONTENT);
}

template <class Record, class ReadObject>
QList<Record> readPooledList(simdjson::padded_string_view input, Reader& reader, ReadObject readObject,
                             bool releaseInput, bool releaseIndex)
{
    // Every byte of the answer gives at most one UTF-16 unit of text.
    auto* pool = new TextPool(input.size());
    const PoolRef ref(pool);
    reader.usePool(pool);
    QList<Record> out;
    readElements(
        input, reader, out, [&](Reader& r, od::object& object) { return readObject(r, ref, object); }, releaseInput,
        releaseIndex);
    reader.usePool(nullptr);
    pool->squeeze();
    return out;
}

// simdjson reads up to SIMDJSON_PADDING bytes past the end: the spare capacity of
// an answer serves when it has enough, otherwise the answer is copied.
template <class Read> auto withPadding(const QByteArray& text, Read read)
{
    const auto size = size_t(text.size());
    if (size_t(text.capacity()) >= size + simdjson::SIMDJSON_PADDING)
        return read(simdjson::padded_string_view(text.constData(), size, size_t(text.capacity())));
    BigBlock copy(size + simdjson::SIMDJSON_PADDING);
    std::memcpy(copy.data(), text.constData(), size);
    std::memset(copy.data() + size, 0, simdjson::SIMDJSON_PADDING);
    return read(simdjson::padded_string_view(copy.data(), size, copy.size()));
}

} // namespace

struct ListParser::Impl {
    Reader reader;
    bool releaseInput = false;
    bool releaseIndex = false;
};

ListParser::ListParser() : _d(std::make_unique<Impl>()) {}

ListParser::~ListParser() = default;

void ListParser::releaseBehind(bool input, bool index)
{
    _d->releaseInput = input;
    _d->releaseIndex = index;
}

void ListParser::reserve(size_t bytes)
{
    od::parser& parser = _d->reader.parser();
    if (parser.capacity() >= bytes)
        return;
    check(parser.allocate(bytes));
    const auto& implementation = parser.*implementationOf(ParserImplementationTag{});
    if (implementation && implementation->structural_indexes)
        adviseHugePages(implementation->structural_indexes.get(), (bytes + 64 + 9) * sizeof(uint32_t));
}

QList<Category> ListParser::categories(const char* data, size_t size, size_t capacity)
{
    QList<Category> out;
    readElements(simdjson::padded_string_view(data, size, capacity), _d->reader, out, readCategory);
    return out;
}

QList<LiveChannel> ListParser::live(const char* data, size_t size, size_t capacity)
{
    return readPooledList<LiveChannel>(simdjson::padded_string_view(data, size, capacity), _d->reader, readLiveChannel,
                                       _d->releaseInput, _d->releaseIndex);
}

QList<Movie> ListParser::movies(const char* data, size_t size, size_t capacity)
{
    return readPooledList<Movie>(simdjson::padded_string_view(data, size, capacity), _d->reader, readMovie,
                                 _d->releaseInput, _d->releaseIndex);
}

QList<Series> ListParser::series(const char* data, size_t size, size_t capacity)
{
    return readPooledList<Series>(simdjson::padded_string_view(data, size, capacity), _d->reader, readSeries,
                                  _d->releaseInput, _d->releaseIndex);
}

namespace {

// One-off reads of a single answer: a parser of their own, sized for the text.
template <typename T>
QList<T> readOnce(const QByteArray& text, QList<T> (ListParser::*read)(const char*, size_t, size_t))
{
    return withPadding(text, [read](simdjson::padded_string_view input) {
        ListParser parser;
        parser.reserve(input.length());
        return (parser.*read)(input.data(), input.length(), input.capacity());
    });
}

} // namespace

QList<Category> Category::listFromText(const QByteArray& text)
{
    return readOnce(text, &ListParser::categories);
}
QList<LiveChannel> LiveChannel::listFrom(const QByteArray& text)
{
    return readOnce(text, &ListParser::live);
}
QList<Movie> Movie::listFrom(const QByteArray& text)
{
    return readOnce(text, &ListParser::movies);
}
QList<Series> Series::listFrom(const QByteArray& text)
{
    return readOnce(text, &ListParser::series);
}
