// The big list answers are read straight into records with simdjson On-Demand.
// Every field follows the same rule as the nlohmann readers in models.cpp.
#include "models.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// A JSON number as the nlohmann reader keeps it: integer tokens that fit in 64 bits
// stay integers, everything else is a double. The helpers then read it the same way.
Json readNumber(od::value& value)
{
    const std::string_view token = withoutTrailingBlanks(value.raw_json_token());

    // The token is raw input: check the JSON number grammar ourselves.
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
    bool integral = true;
    if (i < n && token[i] == '.') {
        integral = false;
        const size_t start = ++i;
        while (i < n && isDigit(token[i]))
            ++i;
        if (i == start)
            fail(simdjson::NUMBER_ERROR);
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        integral = false;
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

    const char* first = token.data();
    const char* last = first + n;
    if (integral) {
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

// Category ids, ratings, extensions and genres repeat all over a list: one shared
// QString per distinct short text saves an allocation (and its memory) per field.
// Direct-mapped, so a collision costs an allocation, never a wrong text.
class ShortTexts {
public:
    QString get(std::string_view s)
    {
        if (s.size() > kMaxSize)
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        size_t hash = 14695981039346656037ULL;
        for (const char c : s)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        Slot& slot = _slots[hash & (kSlots - 1)];
        if (slot.size != s.size() || std::memcmp(slot.bytes, s.data(), s.size()) != 0) {
            slot.size = s.size();
            std::memcpy(slot.bytes, s.data(), s.size());
            slot.text = QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        return slot.text;
    }

private:
    static constexpr size_t kMaxSize = 31;
    static constexpr size_t kSlots = 1024;
    struct Slot {
        size_t size = kMaxSize + 1;
        char bytes[kMaxSize];
        QString text;
    };
    std::vector<Slot> _slots = std::vector<Slot>(kSlots);
};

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

// First touch of fresh pages dominates the read of a big list; huge pages make it
// cheap where the system lets a program ask for them.
void adviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t huge = 2u << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Reads the values of one answer. Every value it looks at is consumed, so that
// simdjson's skipping (which trusts the structure) never runs over content we
// have not checked.
class Reader {
public:
    od::parser& parser() { return _parser; }

    // The text of a value as asStr gives it; short texts may come from the shared pool.
    QString text(od::value& value, bool shared = false)
    {
        od::json_type type;
        check(value.type().get(type));
        switch (type) {
        case od::json_type::string: {
            const std::string_view s = string(value);
            if (s.empty())
                return {};
            return shared ? _shared.get(s) : QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        case od::json_type::number: return asStr(readNumber(value));
        case od::json_type::boolean: {
            bool b = false;
            check(value.get_bool().get(b));
            return b ? QStringLiteral("true") : QStringLiteral("false");
        }
        case od::json_type::null: validate(value); return {};
        case od::json_type::array:
        case od::json_type::object: return nestedText(value, type);
        }
        return {};
    }

    // The integer of a value as asInt gives it, with fallback 0.
    long long integer(od::value& value)
    {
        od::json_type type;
        check(value.type().get(type));
        switch (type) {
        case od::json_type::number: return asInt(readNumber(value));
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
            // A number left unconsumed is skipped as one token, which is safe.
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
        const Json parsed = Json::parse(raw.begin(), raw.end(), nullptr, false);
        if (parsed.is_discarded())
            fail(simdjson::TAPE_ERROR);
        return asStr(parsed);
    }

    od::parser _parser;
    ShortTexts _shared;
    std::vector<uint8_t> _scratch;
};

QString orMp4(QString extension)
{
    return extension.isEmpty() ? QStringLiteral("mp4") : extension;
}

Category readCategory(Reader& r, od::object& object)
{
    Category c;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "category_id")
            c.categoryId = r.text(v);
        else if (key == "category_name")
            c.categoryName = r.text(v).trimmed();
        else
            return false;
        return true;
    });
    return c;
}

LiveChannel readLiveChannel(Reader& r, od::object& object)
{
    LiveChannel c;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "stream_id")
            c.streamId = clampInt(r.integer(v));
        else if (key == "num")
            c.num = clampInt(r.integer(v));
        else if (key == "name")
            c.name = r.text(v).trimmed();
        else if (key == "stream_icon")
            c.streamIcon = r.text(v);
        else if (key == "category_id")
            c.categoryId = r.text(v, true);
        else
            return false;
        return true;
    });
    return c;
}

Movie readMovie(Reader& r, od::object& object)
{
    Movie m;
    QString tmdbId;
    QString tmdb;
    bool hasTmdbId = false;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "stream_id")
            m.streamId = clampInt(r.integer(v));
        else if (key == "name")
            m.name = r.text(v).trimmed();
        else if (key == "stream_icon")
            m.streamIcon = r.text(v);
        else if (key == "category_id")
            m.categoryId = r.text(v, true);
        else if (key == "rating")
            m.rating = r.text(v, true);
        else if (key == "container_extension")
            m.containerExtension = r.text(v, true);
        else if (key == "added")
            m.added = r.integer(v);
        else if (key == "tmdb_id") {
            hasTmdbId = !r.isNull(v);
            tmdbId = hasTmdbId ? r.text(v) : QString();
        } else if (key == "tmdb")
            tmdb = r.text(v);
        else
            return false;
        return true;
    });
    m.containerExtension = orMp4(std::move(m.containerExtension));
    m.tmdbId = hasTmdbId ? std::move(tmdbId) : std::move(tmdb);
    return m;
}

Series readSeries(Reader& r, od::object& object)
{
    Series s;
    QString releaseDate;
    QString releaseDateAlt;
    bool hasReleaseDate = false;
    r.forEachField(object, [&](std::string_view key, od::value& v) {
        if (key == "series_id")
            s.seriesId = clampInt(r.integer(v));
        else if (key == "num")
            s.num = clampInt(r.integer(v));
        else if (key == "name")
            s.name = r.text(v).trimmed();
        else if (key == "cover")
            s.cover = r.text(v);
        else if (key == "category_id")
            s.categoryId = r.text(v, true);
        else if (key == "rating")
            s.rating = r.text(v, true);
        else if (key == "plot")
            s.plot = r.text(v);
        else if (key == "genre")
            s.genre = r.text(v, true);
        else if (key == "releaseDate") {
            hasReleaseDate = !r.isNull(v);
            releaseDate = hasReleaseDate ? r.text(v, true) : QString();
        } else if (key == "release_date")
            releaseDateAlt = r.text(v, true);
        else if (key == "last_modified")
            s.lastModified = r.integer(v);
        else
            return false;
        return true;
    });
    s.releaseDate = hasReleaseDate ? std::move(releaseDate) : std::move(releaseDateAlt);
    return s;
}

template <class Record, class ReadObject> QList<Record> readList(const QByteArray& text, ReadObject readObject)
{
    // simdjson reads up to SIMDJSON_PADDING bytes past the end: use the spare
    // capacity of the answer when it has enough, copy it otherwise.
    std::unique_ptr<char[]> copy;
    simdjson::padded_string_view input;
    const auto size = size_t(text.size());
    const auto capacity = size_t(text.capacity());
    if (capacity >= size + simdjson::SIMDJSON_PADDING) {
        input = simdjson::padded_string_view(text.constData(), size, capacity);
    } else {
        copy.reset(new char[size + simdjson::SIMDJSON_PADDING]);
        adviseHugePages(copy.get(), size);
        std::memcpy(copy.get(), text.constData(), size);
        std::memset(copy.get() + size, 0, simdjson::SIMDJSON_PADDING);
        input = simdjson::padded_string_view(copy.get(), size, size + simdjson::SIMDJSON_PADDING);
    }

    Reader reader;
    od::document doc;
    check(reader.parser().iterate(input).get(doc));
    od::json_type type;
    check(doc.type().get(type));
    QList<Record> out;
    if (type != od::json_type::array) {
        if (!Json::accept(text.begin(), text.end()))
            fail(simdjson::TAPE_ERROR);
        return out;
    }

    od::array array;
    check(doc.get_array().get(array));
    // One walk over the structure is cheaper than growing the list and moving every record.
    size_t count = 0;
    check(array.count_elements().get(count));
    out.reserve(qsizetype(count));
    adviseHugePages(out.data(), size_t(out.capacity()) * sizeof(Record));
    for (auto element : array) {
        od::value value;
        check(std::move(element).get(value));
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
    return out;
}

} // namespace

QList<Category> Category::listFromText(const QByteArray& text)
{
    return readList<Category>(text, readCategory);
}

QList<LiveChannel> LiveChannel::listFrom(const QByteArray& text)
{
    return readList<LiveChannel>(text, readLiveChannel);
}

QList<Movie> Movie::listFrom(const QByteArray& text)
{
    return readList<Movie>(text, readMovie);
}

QList<Series> Series::listFrom(const QByteArray& text)
{
    return readList<Series>(text, readSeries);
}
