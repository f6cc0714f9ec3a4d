/*
 * Replaces HTML character references in text with the characters they stand for, in a single pass.
 * decodeEntities converts to UTF-8 and hands over to decodeEntitiesUtf8, which asks reference()
 * about each '&' and writes accepted code points through appendUtf8. Anything not recognised stays
 * exactly as written. Text without a reference is returned without building a new string.
 */
#include "core/entities.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// One row of the table. Names compare byte by byte, so capitals sort before lower case and
// "Eacute" and "eacute" are separate entries; a new row must keep that order or the binary search
// will miss names.
struct Named {
    std::string_view name;
    char32_t code;
};

// The references real catalogues use: markup, typography and the Latin letters
// of Spanish and Portuguese titles. Sorted by name for the binary search.
constexpr std::array<Named, 58> kNamed = {{
    {"AElig", 0xC6},    {"Aacute", 0xC1}, {"Agrave", 0xC0},  {"Atilde", 0xC3},  {"Ccedil", 0xC7}, {"Eacute", 0xC9},
    {"Egrave", 0xC8},   {"Iacute", 0xCD}, {"Ntilde", 0xD1},  {"Oacute", 0xD3},  {"Ouml", 0xD6},   {"Uacute", 0xDA},
    {"Uuml", 0xDC},     {"aacute", 0xE1}, {"acirc", 0xE2},   {"agrave", 0xE0},  {"amp", 0x26},    {"apos", 0x27},
    {"atilde", 0xE3},   {"auml", 0xE4},   {"bull", 0x2022},  {"ccedil", 0xE7},  {"copy", 0xA9},   {"deg", 0xB0},
    {"eacute", 0xE9},   {"ecirc", 0xEA},  {"egrave", 0xE8},  {"euml", 0xEB},    {"euro", 0x20AC}, {"gt", 0x3E},
    {"hellip", 0x2026}, {"iacute", 0xED}, {"iexcl", 0xA1},   {"iquest", 0xBF},  {"laquo", 0xAB},  {"ldquo", 0x201C},
    {"lsquo", 0x2018},  {"lt", 0x3C},     {"mdash", 0x2014}, {"middot", 0xB7},  {"nbsp", 0xA0},   {"ndash", 0x2013},
    {"ntilde", 0xF1},   {"oacute", 0xF3}, {"ocirc", 0xF4},   {"ordf", 0xAA},    {"ordm", 0xBA},   {"otilde", 0xF5},
    {"ouml", 0xF6},     {"quot", 0x22},   {"raquo", 0xBB},   {"rdquo", 0x201D}, {"reg", 0xAE},    {"rsquo", 0x2019},
    {"trade", 0x2122},  {"uacute", 0xFA}, {"uuml", 0xFC},    {"yacute", 0xFD},
}};

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The code point of the reference starting at text[0] == '&', and its length; 0 when none.
char32_t reference(std::string_view text, size_t& length)
{
    const size_t semicolon = text.find(';', 1);
    // The body may have at most 9 characters, enough for "#x10FFFF" with its 8. A bare '&' with a
    // semicolon far along the sentence is thus plain text.
    if (semicolon == std::string_view::npos || semicolon > 10)
        return 0;
    const std::string_view body = text.substr(1, semicolon - 1);
    // Set before the body is checked, so length means something only when the returned code is not
    // 0.
    length = semicolon + 1;
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        // Seven digits at most keep the sum below within 32 bits: hex FFFFFFF is 268'435'455.
        // Values past Unicode still get through here and are refused after the loop.
        if (digits.empty() || digits.size() > 7)
            return 0;
        char32_t code = 0;
        for (const char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                return 0;
            // "&#233;" runs 2, 23, 233 and "&#xE9;" runs 14, 14 * 16 + 9 = 233; both give é.
            code = code * (hex ? 16 : 10) + char32_t(d);
        }
        // No control characters, surrogates or values past Unicode: those stay as written.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
            return 0;
        return code;
    }
    if (body.empty() || !std::all_of(body.begin(), body.end(), isAlnum))
        return 0;
    const auto it = std::lower_bound(kNamed.begin(), kNamed.end(), body,
                                     [](const Named& n, std::string_view key) { return n.name < key; });
    // lower_bound stops at the first name not below the key, which may be a different one, so
    // equality must be confirmed.
    return it != kNamed.end() && it->name == body ? it->code : 0;
}


} // namespace

// The size of c picks one to four bytes: the first carries the length mark and top bits, the rest
// six bits each. U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC. The code point is not checked,
// so callers must pass a valid one.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The result may point into text or into buffer, so both must stay alive and unchanged while it is
// used. Decoded characters are not scanned again: "&amp;lt;" becomes "&lt;", not "<".
std::string_view decodeEntitiesUtf8(std::string_view text, std::string& buffer)
{
    size_t at = text.find('&');
    if (at == std::string_view::npos)
        return text;
    buffer.clear();
    buffer.reserve(text.size());
    // Everything in text before this offset is already in buffer. For "Tom &amp; Jerry", the '&'
    // at 4 appends "Tom " and "&", copied moves to 9, and " Jerry" is added at the end.
    size_t copied = 0;
    for (; at != std::string_view::npos; at = text.find('&', at)) {
        size_t length = 0;
        const char32_t code = reference(text.substr(at), length);
        if (!code) {
            // Steps past this '&' alone, so a real reference right after it is still found, as in
            // "&&amp;".
            ++at;
            continue;
        }
        buffer.append(text.substr(copied, at - copied));
        appendUtf8(buffer, code);
        at += length;
        copied = at;
    }
    // An accepted reference moves copied past 0, so 0 here means that nothing was replaced.
    if (copied == 0)
        return text;
    buffer.append(text.substr(copied));
    return buffer;
}

QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    const QByteArray utf8 = text.toUtf8();
    std::string buffer;
    const std::string_view decoded = decodeEntitiesUtf8({utf8.constData(), size_t(utf8.size())}, buffer);
    // The same data pointer means nothing was decoded, so the original QString is returned without
    // converting back.
    return decoded.data() == utf8.constData() ? text : QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
}
