/*
 * Writes JSON values as the compact text JavaScript's JSON.stringify would give, and reads stored
 * list text back into arrays. One recursive writer serves both output routes: stringify for a
 * whole value, and stringifyElement for a list element whose numeric "name" must keep its original
 * spelling. Parsing loses that spelling, so numberNames walks the raw list text separately and
 * returns one token per element. A caller pairs those tokens by index with the elements of the
 * parsed array. No state is kept between calls.
 */
#include "core/profiles_json.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string>

namespace profiles_json {
namespace {

void writeString(std::string& out, const std::string& s)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Number::toString of ECMAScript: the shortest digits that read back to the
// value, laid out in plain notation from 1e-6 up to 1e21, in exponent form outside.
void writeNumber(std::string& out, double value)
{
    // JSON has no notation for infinities or NaN; JavaScript also writes them as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0) {
        out += '0'; // also -0
        return;
    }
    if (value < 0) {
        out += '-';
        value = -value;
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    // Gathers the significant digits without the point: 1234.5 arrives as 1.2345e+03 and leaves
    // digits "12345" and exponent 3.
    std::string digits;
    const char* p = buffer;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = 0;
    if (p < end) {
        const char* from = p + 1;
        if (from < end && *from == '+')
            ++from; // from_chars takes no plus sign
        std::from_chars(from, end, exponent);
    }
    // k counts the digits and n is where the decimal point falls among them. With k = 5 and n = 4,
    // 1234.5 takes the second branch. 1e20 has k = 1 and n = 21, so twenty zeros are appended.
    // 0.05 has n = -1 and gets one zero after "0.". 1e21 (n = 22) and 1e-7 (n = -6) fall through
    // to the exponent form.
    const int k = int(digits.size());
    const int n = exponent + 1;
    if (k <= n && n <= 21) {
        out += digits;
        out.append(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, size_t(n));
        out += '.';
        out.append(digits, size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(size_t(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
}

// Up to this magnitude each integer has its own double, so its digits can be written directly.
// Beyond it neighbours collapse: 9007199254740993 is written as 9007199254740992.
constexpr long long kSafeInteger = 9007199254740991LL; // 2^53 - 1

void write(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::number_integer: {
        const long long v = value.get<long long>();
        if (v >= -kSafeInteger && v <= kSafeInteger)
            out += std::to_string(v);
        else
            writeNumber(out, double(v)); // what JavaScript holds after reading it
        break;
    }
    case Json::value_t::number_unsigned: {
        const unsigned long long v = value.get<unsigned long long>();
        if (v <= static_cast<unsigned long long>(kSafeInteger))
            out += std::to_string(v);
        else
            writeNumber(out, double(v));
        break;
    }
    case Json::value_t::number_float: writeNumber(out, value.get<double>()); break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out += ',';
            first = false;
            write(out, element);
        }
        out += ']';
        break;
    }
    // Members go out in the object's own iteration order, so the text depends on the order the
    // Json type keeps.
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, it.key());
            out += ':';
            write(out, it.value());
        }
        out += '}';
        break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: out += "null"; break;
    }
}

} // namespace

QByteArray stringify(const Json& value)
{
    std::string out;
    write(out, value);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString stringifyText(const Json& value)
{
    return QString::fromUtf8(stringify(value));
}

// Never fails: empty text, text that does not parse and JSON of another kind all give an empty
// array, so the result can be iterated without a check.
Json array(const QString& text)
{
    if (text.isEmpty())
        return Json::array();
    Json parsed = parseJson(text.toUtf8());
    if (parsed.is_discarded() || !parsed.is_array())
        return Json::array();
    return parsed;
}

// Lists may hold objects carrying a "name" or bare values; both reduce to one comparable string.
QString identity(const Json& element)
{
    return element.is_object() ? asStr(field(element, "name")) : asStr(element);
}

namespace {

// A walk over JSON text already known to be valid: only where values begin
// and end matters.
struct Walk {
    std::string_view text;
    size_t at = 0;

    void blanks()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    bool take(char c)
    {
        blanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // The raw text of a string, quotes excluded, escapes left as written.
    std::string_view string()
    {
        // Must be entered with `at` on the opening quote; it leaves `at` just past the closing
        // one. A backslash skips two characters, so an escaped quote does not end the string.
        const size_t from = ++at; // past the opening quote
        while (at < text.size() && text[at] != '"')
            at += text[at] == '\\' ? 2 : 1;
        const std::string_view raw = text.substr(from, std::min(at, text.size()) - from);
        ++at;
        return raw;
    }
    // Skips one value; returns its token when it is a number.
    std::string_view value()
    {
        blanks();
        if (at >= text.size())
            return {};
        const char c = text[at];
        if (c == '"') {
            string();
            return {};
        }
        if (c == '[' || c == '{') {
            // Strings may hold brackets: they are walked over whole.
            int depth = 0;
            // The first pass always meets the opening bracket and raises depth to 1. The
            // `continue` after a string jumps to the loop condition, not to `++at`, because
            // string() has already moved on.
            do {
                const char d = text[at];
                if (d == '"') {
                    string();
                    continue;
                }
                if (d == '[' || d == '{')
                    ++depth;
                else if (d == ']' || d == '}')
                    --depth;
                ++at;
            } while (depth > 0 && at < text.size());
            return {};
        }
        const size_t from = at;
        while (at < text.size() && text[at] != ',' && text[at] != ']' && text[at] != '}' && text[at] != ' ' &&
               text[at] != '\t' && text[at] != '\n' && text[at] != '\r')
            ++at;
        const std::string_view token = text.substr(from, at - from);
        // true, false and null are stepped over like numbers but yield an empty token.
        return c == '-' || (c >= '0' && c <= '9') ? token : std::string_view();
    }
};

} // namespace

// Every element adds an entry, empty when it has no numeric "name", which keeps the indexes
// aligned with the parsed array. [{"name":1.0},"a",{"name":"b"}] gives "1.0", "", "". Text that is
// not an array gives an empty vector.
std::vector<std::string> numberNames(const QString& listText)
{
    std::vector<std::string> out;
    const QByteArray utf8 = listText.toUtf8();
    Walk w{withoutByteOrderMark({utf8.constData(), size_t(utf8.size())})};
    if (!w.take('['))
        return out;
    if (w.take(']'))
        return out;
    do {
        std::string token;
        if (w.take('{')) {
            if (!w.take('}')) {
                do {
                    w.blanks();
                    // The key is compared as written. One spelled with escapes is not recognised
                    // as "name", and stringifyElement's comparison with the parsed value then
                    // decides whether the token is used.
                    const std::string_view key = w.string();
                    w.take(':');
                    const std::string_view number = w.value();
                    // The last "name" counts, as in the parsed object.
                    if (key == "name")
                        token = std::string(number);
                } while (w.take(','));
                w.take('}');
            }
        } else {
            w.value();
        }
        out.push_back(std::move(token));
    } while (w.take(','));
    return out;
}

// Keeps a number's spelling that stringify would normalise: a "name" read from 1.0 would come out
// as 1, but with its token stays 1.0. An empty or mismatched token falls back to plain stringify.
QByteArray stringifyElement(const Json& element, const std::string& nameToken)
{
    // Only a token that reads as the very number the element holds.
    if (nameToken.empty() || !element.is_object() || !field(element, "name").is_number() ||
        parseJson(QByteArray::fromStdString(nameToken)) != field(element, "name"))
        return stringify(element);
    std::string out = "{";
    bool first = true;
    for (auto it = element.begin(); it != element.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, it.key());
        out += ':';
        if (it.key() == "name")
            out += nameToken;
        else
            write(out, it.value());
    }
    out += '}';
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace profiles_json
