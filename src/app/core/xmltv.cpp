#include "core/xmltv.h"

#include "core/entities.h"

#include <QStringDecoder>

#include <libxml/parser.h>
#include <simdjson.h>
#include <libxml/parserInternals.h>

#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Reads count decimal digits at from. A missing or non-digit character clears *ok; success never
// sets it again, so parseTime can share one flag over several calls and test it once.
int digits(QByteArrayView text, qsizetype from, qsizetype count, bool* ok)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = i < text.size() ? text[i] : 'x';
        if (c < '0' || c > '9') {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QByteArrayView trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return QByteArrayView(s.data() + b, qsizetype(e - b));
}

// ---- the text's encoding, turned into UTF-8 before the parser sees it

enum class Encoding { Undecided, Utf8, Latin1, Latin9, Windows1252, Other };

// Windows-1252's 0x80-0x9F; 0 where it has no character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t latin9(unsigned char c)
{
    switch (c) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return c;
    }
}


// Each byte of a single-byte encoding as UTF-8.
using SingleByte = std::array<std::pair<std::array<char, 3>, size_t>, 256>;

const SingleByte& singleByte(Encoding encoding)
{
    const auto make = [](Encoding e) {
        SingleByte table{};
        for (int c = 0; c < 256; ++c) {
            char32_t code = char32_t(c);
            if (e == Encoding::Latin9)
                code = latin9(static_cast<unsigned char>(c));
            else if (e == Encoding::Windows1252 && c >= 0x80 && c < 0xA0)
                code = kWindows1252High[size_t(c - 0x80)] ? kWindows1252High[size_t(c - 0x80)] : 0xFFFD;
            std::string utf8;
            appendUtf8(utf8, code);
            std::copy(utf8.begin(), utf8.end(), table[size_t(c)].first.begin());
            table[size_t(c)].second = utf8.size();
        }
        return table;
    };
    static const SingleByte latin1 = make(Encoding::Latin1), latin9 = make(Encoding::Latin9),
                            windows1252 = make(Encoding::Windows1252);
    return encoding == Encoding::Latin9 ? latin9 : encoding == Encoding::Windows1252 ? windows1252 : latin1;
}


constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at s[0] (of n bytes there), 0
// when it is not one, -1 when it may be one that the next piece completes.
int sequence(const unsigned char* s, size_t n)
{
    const unsigned char c = s[0];
    int length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    for (int i = 1; i < length; ++i) {
        if (size_t(i) >= n)
            return -1;
        const unsigned char b = s[i];
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF))
            return 0;
    }
    return length;
}

// Where the first byte that is not well-formed UTF-8 is (n when none); *tail:
// the bytes at the end that begin a sequence the next piece may complete.
size_t firstBad(const unsigned char* s, size_t n, size_t* tail)
{
    size_t i = 0;
    *tail = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: most of any guide.
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequence(s + i, n - i);
        if (length < 0) {
            *tail = n - i;
            return i;
        }
        if (length == 0)
            return i;
        i += size_t(length);
    }
    return n;
}

} // namespace

// ---- the parser

struct XmltvReader::Parser {
    XmltvReader* owner = nullptr;
    Stats stats;

    // Encoding
    Encoding encoding = Encoding::Undecided;
    std::string head;        // the first bytes, until the declaration is read
    std::string carry;       // a UTF-8 sequence cut by the end of the last piece
    std::string converted;   // this piece in UTF-8, when it was not already
    std::optional<QStringDecoder> decoder;

    // The parser, and where its input began in the UTF-8 text.
    xmlParserCtxtPtr ctxt = nullptr;
    xmlSAXHandler sax{};
    qint64 ctxtBase = 0;
    qint64 fed = 0;          // UTF-8 bytes given to the parsers so far
    std::string window;      // the latest UTF-8 text, from windowStart on
    qint64 windowStart = 0;
    qint64 restartAt = -1;   // set by a fault: go on from the next element at or after it
    qint64 lastRestart = -1;
    bool skipping = false;   // looking for the next element to go on from
    qint64 skipFrom = 0;
    bool finishing = false;

    // The element being read
    enum class Record { None, Channel, Programme };
    Record record = Record::None;
    int depth = 0;           // of the element being read, from the document's root
    int recordDepth = 0;
    enum class Field { None, Title, Description, Name };
    Field field = Field::None;
    int fieldDepth = 0;
    bool fieldFull = false; // its text reached its limit
    bool haveTitle = false, haveDescription = false;
    std::string channelId, title, description, name, start, stop;
    GuideChannel channel;

    // Entities beyond the predefined five, made once each.
    std::deque<xmlEntity> entities;
    std::deque<std::string> entityTexts;
    std::unordered_map<std::string, xmlEntity*> entityByName;
    xmlEntity unknownEntity{};

    Parser();
    ~Parser() { closeParser(); }

    void closeParser()
    {
        if (!ctxt)
            return;
        // An internal subset's declarations make the parser a document of its own to hold them.
        if (ctxt->myDoc) {
            xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
        }
        xmlFreeParserCtxt(ctxt);
        ctxt = nullptr;
    }

    [[nodiscard]] qint64 position() const { return ctxtBase + qint64(xmlByteConsumed(ctxt)); }

    void fault(qint64 at)
    {
        if (finishing || restartAt >= 0)
            return;
        restartAt = at;
        xmlStopParser(ctxt);
    }

    void dropRecord()
    {
        if (record != Record::None)
            ++stats.skipped;
        record = Record::None;
        field = Field::None;
    }

    void feedText(const char* data, size_t size);
    void feedUtf8(std::string_view text);
    void run(qint64 from);
    void startParser();
    void decide();
    void finish();

    void startElement(const char* localname, int attributeCount, const xmlChar** attributes);
    void endElement(const char* localname);
    void text(const char* data, int length);
    xmlEntityPtr entity(const char* name);
};

namespace {

XmltvReader::Parser* of(void* user)
{
    return static_cast<XmltvReader::Parser*>(user);
}

void onStart(void* user, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attributeCount, int, const xmlChar** attributes)
{
    of(user)->startElement(reinterpret_cast<const char*>(localname), attributeCount, attributes);
}

void onEnd(void* user, const xmlChar* localname, const xmlChar*, const xmlChar*)
{
    of(user)->endElement(reinterpret_cast<const char*>(localname));
}

void onText(void* user, const xmlChar* text, int length)
{
    of(user)->text(reinterpret_cast<const char*>(text), length);
}

xmlEntityPtr onEntity(void* user, const xmlChar* name)
{
    return of(user)->entity(reinterpret_cast<const char*>(name));
}

void onError(void* user, xmlErrorPtr error)
{
    // Only a fatal error stops the parser; warnings (a namespace not declared) do not.
    XmltvReader::Parser* p = of(user);
    if (error && error->level == XML_ERR_FATAL && p->ctxt)
        p->fault(p->position());
}

// Where the next channel or programme element begins in text[from..), or npos;
// *partial: a '<' at the end that may be the start of one.
size_t nextElement(std::string_view text, size_t from, bool* partial)
{
    static constexpr std::string_view names[] = {"programme", "channel"};
    *partial = false;
    for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const std::string_view after = text.substr(at + 1);
        for (std::string_view name : names) {
            if (after.size() <= name.size()) {
                if (name.substr(0, after.size()) == after)
                    *partial = true;
                continue;
            }
            if (after.substr(0, name.size()) != name)
                continue;
            const char next = after[name.size()];
            if (isSpace(next) || next == '>' || next == '/')
                return at;
        }
        if (*partial)
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

} // namespace

XmltvReader::Parser::Parser()
{
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onText;
    sax.cdataBlock = onText;
    sax.getEntity = onEntity;
    sax.serror = onError;
    // No entity, notation or subset handlers: a DTD is never read or kept, so
    // neither its external entities nor its expansions can reach anything.
    unknownEntity.type = XML_ENTITY_DECL;
    unknownEntity.etype = XML_INTERNAL_PREDEFINED_ENTITY;
    // Never null: in an attribute the parser reads its first byte.
    static xmlChar nothing[] = "";
    unknownEntity.name = nothing;
    unknownEntity.content = nothing;
    unknownEntity.orig = nothing;
}

xmlEntityPtr XmltvReader::Parser::entity(const char* name)
{
    const auto found = entityByName.find(name);
    if (found != entityByName.end())
        return found->second;
    std::string reference = std::string("&") + name + ';';
    std::string buffer;
    std::string_view decoded = decodeEntitiesUtf8(reference, buffer);
    // Past a few hundred names a file is making them up: those read as nothing.
    if (entityByName.size() >= 256)
        return &unknownEntity;
    // Not one we know: the text stays as written.
    entityTexts.emplace_back(decoded);
    xmlEntity& e = entities.emplace_back();
    e.type = XML_ENTITY_DECL;
    e.etype = XML_INTERNAL_PREDEFINED_ENTITY;
    e.name = reinterpret_cast<const xmlChar*>(entityByName.emplace(name, &e).first->first.c_str());
    e.content = reinterpret_cast<xmlChar*>(entityTexts.back().data());
    e.orig = e.content;
    e.length = int(entityTexts.back().size());
    return &e;
}

void XmltvReader::Parser::startElement(const char* localname, int attributeCount, const xmlChar** attributes)
{
    ++depth;
    const bool isProgramme = std::strcmp(localname, "programme") == 0;
    const bool isChannel = !isProgramme && std::strcmp(localname, "channel") == 0;
    if (isProgramme || isChannel) {
        if (record != Record::None) {
            // The one being read never closed: it is broken. Going on from
            // this element keeps the depth from growing with every such one.
            dropRecord();
            const size_t end = size_t(std::max<qint64>(0, position() - windowStart));
            const size_t open = window.rfind('<', std::min(end, window.size()));
            fault(open == std::string::npos ? position() : windowStart + qint64(open));
            return;
        }
        record = isProgramme ? Record::Programme : Record::Channel;
        recordDepth = depth;
        field = Field::None;
        haveTitle = haveDescription = false;
        channelId.clear();
        title.clear();
        description.clear();
        start.clear();
        stop.clear();
        channel = GuideChannel();
        for (int i = 0; i < attributeCount; ++i) {
            const char* key = reinterpret_cast<const char*>(attributes[i * 5]);
            const char* value = reinterpret_cast<const char*>(attributes[i * 5 + 3]);
            const char* valueEnd = reinterpret_cast<const char*>(attributes[i * 5 + 4]);
            std::string* into = nullptr;
            if (isProgramme) {
                if (std::strcmp(key, "channel") == 0)
                    into = &channelId;
                else if (std::strcmp(key, "start") == 0)
                    into = &start;
                else if (std::strcmp(key, "stop") == 0)
                    into = &stop;
            } else if (std::strcmp(key, "id") == 0) {
                into = &channelId;
            }
            if (into)
                into->assign(value, size_t(valueEnd - value));
        }
        return;
    }
    if (record == Record::None)
        return;
    if (depth - recordDepth > maxDepth) {
        dropRecord();
        fault(position());
        return;
    }
    if (field != Field::None || depth != recordDepth + 1)
        return;
    if (record == Record::Programme) {
        if (!haveTitle && std::strcmp(localname, "title") == 0)
            field = Field::Title;
        else if (!haveDescription && std::strcmp(localname, "desc") == 0)
            field = Field::Description;
    } else if (std::strcmp(localname, "display-name") == 0) {
        field = Field::Name;
        name.clear();
    }
    fieldDepth = depth;
    fieldFull = false;
}

void XmltvReader::Parser::text(const char* data, int length)
{
    std::string* into = nullptr;
    qsizetype limit = maxTitleBytes;
    switch (field) {
    case Field::None: return;
    case Field::Title: into = &title; break;
    case Field::Description: into = &description; limit = maxDescriptionBytes; break;
    case Field::Name: into = &name; break;
    }
    if (fieldFull)
        return;
    const size_t room = size_t(limit) - std::min(into->size(), size_t(limit));
    if (size_t(length) <= room) {
        into->append(data, size_t(length));
        return;
    }
    // Cut at a character; what follows is left out.
    size_t take = room;
    while (take > 0 && (static_cast<unsigned char>(data[take]) & 0xC0) == 0x80)
        --take;
    into->append(data, take);
    fieldFull = true;
}

void XmltvReader::Parser::endElement(const char* localname)
{
    (void)localname; // the parser has matched it to its start
    const int closing = depth--;
    if (record == Record::None)
        return;
    if (field != Field::None && closing == fieldDepth) {
        if (field == Field::Title)
            haveTitle = true;
        else if (field == Field::Description)
            haveDescription = true;
        else if (const QByteArrayView n = trimmed(name); !n.isEmpty())
            channel.names << QString::fromUtf8(n);
        field = Field::None;
        return;
    }
    if (closing != recordDepth)
        return;
    const Record done = record;
    record = Record::None;
    field = Field::None;
    if (done == Record::Channel) {
        const QByteArrayView id = trimmed(channelId);
        if (id.isEmpty()) {
            ++stats.skipped;
            return;
        }
        channel.id = QString::fromUtf8(id);
        ++stats.channels;
        if (owner->onChannel)
            owner->onChannel(std::move(channel));
        channel = GuideChannel();
        return;
    }
    const std::optional<qint64> startMs = parseTime(QByteArrayView(start.data(), qsizetype(start.size())));
    ProgrammeView view;
    view.channelId = trimmed(channelId);
    view.title = trimmed(title);
    if (!startMs || view.channelId.isEmpty() || view.title.isEmpty()) {
        ++stats.skipped;
        return;
    }
    view.startMs = *startMs;
    view.stopMs = parseTime(QByteArrayView(stop.data(), qsizetype(stop.size()))).value_or(0);
    view.description = trimmed(description);
    ++stats.programmes;
    if (owner->onProgrammeView) {
        owner->onProgrammeView(view);
    } else if (owner->onProgramme) {
        owner->onProgramme(GuideProgramme{QString::fromUtf8(view.channelId), view.startMs, view.stopMs,
                                          QString::fromUtf8(view.title), QString::fromUtf8(view.description)});
    }
}

// ---- feeding

void XmltvReader::Parser::decide()
{
    // A byte order mark says it all.
    const auto starts = [this](std::string_view s) { return std::string_view(head).substr(0, s.size()) == s; };
    if (starts("\xEF\xBB\xBF")) {
        head.erase(0, 3);
        encoding = Encoding::Utf8;
        return;
    }
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        decoder.emplace(starts("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        head.erase(0, 2);
        encoding = Encoding::Other;
        return;
    }
    encoding = Encoding::Utf8;
    if (!starts("<?xml"))
        return;
    const size_t end = head.find("?>");
    const std::string_view declaration = std::string_view(head).substr(0, end);
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return;
    const size_t quote = declaration.find_first_of("\"'", key);
    if (quote == std::string_view::npos)
        return;
    const size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string_view::npos)
        return;
    const QByteArray name = QByteArray(declaration.data() + quote + 1, qsizetype(close - quote - 1)).trimmed().toLower();
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        encoding = Encoding::Utf8;
    else if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" ||
             name == "latin-1" || name == "l1")
        encoding = Encoding::Latin1;
    else if (name == "iso-8859-15" || name == "iso8859-15" || name == "iso_8859-15" || name == "latin-9" ||
             name == "latin9")
        encoding = Encoding::Latin9;
    else if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252")
        encoding = Encoding::Windows1252;
    else if (name.startsWith("utf-16") || name.startsWith("utf-32") || name.startsWith("ucs"))
        encoding = Encoding::Utf8; // a declaration read as ASCII is in no such encoding: a server's mistake
    else if (QStringDecoder other(name.constData()); other.isValid()) {
        decoder.emplace(std::move(other));
        encoding = Encoding::Other;
    }
}

void XmltvReader::Parser::feedText(const char* data, size_t size)
{
    if (encoding == Encoding::Undecided) {
        head.append(data, size);
        // The declaration, if any, is in the first few hundred bytes.
        if (head.size() < 512 && head.find("?>") == std::string::npos && (head.empty() || head[0] == '<' || head[0] == '\xEF' || head[0] == '\xFF' || head[0] == '\xFE'))
            return;
        decide();
        std::string first;
        first.swap(head);
        feedText(first.data(), first.size());
        return;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    switch (encoding) {
    case Encoding::Undecided:
        break;
    case Encoding::Utf8: {
        if (!carry.empty()) {
            // The sequence the last piece cut: this piece's first bytes finish or refute it.
            const std::string before = std::exchange(carry, std::string());
            const std::string joined = before + std::string(data, std::min(size, 4 - before.size()));
            const int length = sequence(reinterpret_cast<const unsigned char*>(joined.data()), joined.size());
            if (length < 0) {
                carry = joined; // still cut: the piece was that short
                return;
            }
            if (length == 0) {
                feedUtf8(kReplacement);
                feedText(before.data() + 1, before.size() - 1); // what followed the bad byte starts over
                feedText(data, size);
                return;
            }
            feedUtf8(std::string_view(joined).substr(0, size_t(length)));
            const size_t used = size_t(length) - before.size();
            s += used;
            data += used;
            size -= used;
        }
        // Most pieces are whole and well formed: one fast check, and only
        // then a slow look for what to replace. The end may cut a sequence.
        size_t tail = 0;
        for (size_t back = 1; back <= std::min<size_t>(3, size); ++back) {
            const unsigned char c = s[size - back];
            if ((c & 0xC0) == 0x80)
                continue;
            const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back)
                tail = back;
            break;
        }
        if (simdjson::validate_utf8(data, size - tail)) {
            feedUtf8(std::string_view(data, size - tail));
            carry.assign(data + size - tail, tail);
            return;
        }
        size_t bad = firstBad(s, size, &tail);
        if (bad == size - tail) {
            feedUtf8(std::string_view(data, size - tail));
            carry.assign(data + size - tail, tail);
            return;
        }
        converted.clear();
        size_t at = 0;
        while (true) {
            converted.append(data + at, bad - at);
            if (bad == size - tail)
                break;
            converted += kReplacement;
            at = bad + 1;
            bad = at + firstBad(s + at, size - at, &tail);
        }
        feedUtf8(converted);
        carry.assign(data + size - tail, tail);
        return;
    }
    case Encoding::Latin1:
    case Encoding::Latin9:
    case Encoding::Windows1252: {
        const SingleByte& table = singleByte(encoding);
        converted.resize(size * 3);
        char* out = converted.data();
        size_t i = 0;
        while (i < size) {
            // Runs of ASCII are copied as they are, eight bytes at a time.
            size_t run = i;
            while (run + 8 <= size) {
                quint64 word;
                std::memcpy(&word, s + run, 8);
                if (word & 0x8080808080808080ull)
                    break;
                run += 8;
            }
            while (run < size && s[run] < 0x80)
                ++run;
            std::memcpy(out, data + i, run - i);
            out += run - i;
            i = run;
            if (i < size) {
                const auto& [bytes, length] = table[s[i++]];
                std::memcpy(out, bytes.data(), length);
                out += length;
            }
        }
        converted.resize(size_t(out - converted.data()));
        feedUtf8(converted);
        return;
    }
    case Encoding::Other: {
        const QString text = decoder->decode(QByteArrayView(data, qsizetype(size)));
        const QByteArray utf8 = text.toUtf8();
        feedUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
        return;
    }
    }
}

void XmltvReader::Parser::startParser()
{
    ctxt = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    // The text is UTF-8 by now, whatever the file declared. Never the network,
    // never a DTD, never an entity's expansion beyond the handler above.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA);
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    depth = 0;
}

// Gives the parser UTF-8 text, and keeps the latest of it: after a fault the
// next element is looked for there.
void XmltvReader::Parser::feedUtf8(std::string_view text)
{
    if (text.empty())
        return;
    // What is kept: what the parser may still be holding of the last piece, and this one.
    static constexpr qint64 keep = 256 * 1024;
    const qint64 dropTo = fed - keep;
    if (dropTo > windowStart) {
        window.erase(0, size_t(std::min<qint64>(dropTo - windowStart, qint64(window.size()))));
        windowStart = dropTo;
    }
    window.append(text);
    const qint64 from = fed;
    fed += qint64(text.size());
    if (!ctxt && !skipping) {
        startParser();
        ctxtBase = from;
    }
    run(from);
}

// Parses the kept text from `from` to its end. After a fault the parser is
// done with: the next channel or programme is looked for from the fault on,
// and a new parser starts there. Each byte is looked at once for that, and
// parsed at most twice (once before a fault, once after).
void XmltvReader::Parser::run(qint64 from)
{
    static constexpr std::string_view root = "<tv>";
    // The parser takes an int's worth at a time.
    static constexpr size_t most = 1 << 28;
    while (true) {
        if (skipping) {
            const size_t look = size_t(std::clamp<qint64>(skipFrom - windowStart, 0, qint64(window.size())));
            bool partial = false;
            const size_t at = nextElement(window, look, &partial);
            if (at == std::string::npos) {
                // Look again from a '<' at the end that may begin one, or from the end.
                const size_t lt = partial ? window.rfind('<') : std::string::npos;
                skipFrom = windowStart + qint64(lt != std::string::npos && lt >= look ? lt : window.size());
                return;
            }
            skipping = false;
            lastRestart = windowStart + qint64(at);
            startParser();
            ctxtBase = lastRestart - qint64(root.size());
            xmlParseChunk(ctxt, root.data(), int(root.size()), 0);
            from = lastRestart;
        }
        std::string_view text = std::string_view(window).substr(size_t(std::max<qint64>(from - windowStart, 0)));
        while (!text.empty()) {
            const size_t n = std::min(text.size(), most);
            xmlParseChunk(ctxt, text.data(), int(n), 0);
            text.remove_prefix(n);
            if (restartAt >= 0)
                break;
        }
        if (restartAt < 0)
            return;
        closeParser();
        dropRecord();
        skipping = true;
        skipFrom = std::max(restartAt, lastRestart + 1);
        restartAt = -1;
    }
}

void XmltvReader::Parser::finish()
{
    if (encoding == Encoding::Undecided) {
        decide();
        std::string first;
        first.swap(head);
        feedText(first.data(), first.size());
    }
    if (!carry.empty()) {
        carry.clear();
        feedUtf8(kReplacement);
    }
    finishing = true;
    if (ctxt)
        xmlParseChunk(ctxt, nullptr, 0, 1);
    // Left open at the end: cut off, so broken.
    dropRecord();
    closeParser();
}

// ---- the reader

XmltvReader::XmltvReader()
{
    // libxml2 sets up its globals on first use, which two threads must not race to do.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    _p = std::make_unique<Parser>();
    _p->owner = this;
}

XmltvReader::~XmltvReader() = default;

const XmltvReader::Stats& XmltvReader::stats() const
{
    return _p->stats;
}

void XmltvReader::feed(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        _p->feedText(bytes.data(), size_t(bytes.size()));
}

void XmltvReader::finish()
{
    _p->finish();
    Parser* fresh = new Parser;
    fresh->owner = this;
    fresh->stats = _p->stats;
    _p.reset(fresh);
}

std::optional<qint64> XmltvReader::parseTime(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    qsizetype n = 0;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9')
        ++n;
    if (n != 8 && n != 10 && n != 12 && n != 14)
        return std::nullopt;
    bool ok = true;
    const int year = digits(t, 0, 4, &ok), month = digits(t, 4, 2, &ok), day = digits(t, 6, 2, &ok);
    const int hour = n >= 10 ? digits(t, 8, 2, &ok) : 0;
    const int minute = n >= 12 ? digits(t, 10, 2, &ok) : 0;
    const int second = n >= 14 ? digits(t, 12, 2, &ok) : 0;
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (!ok || month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || (month == 2 && day == 29 && !leap) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int offsetSeconds = 0;
    const QByteArrayView rest = t.sliced(n).trimmed();
    if (!rest.isEmpty() && (rest[0] == '+' || rest[0] == '-')) {
        const int hh = digits(rest, 1, 2, &ok);
        const int mm = rest.size() >= 5 ? digits(rest, rest.size() >= 6 && rest[3] == ':' ? 4 : 3, 2, &ok) : 0;
        if (!ok || hh > 14 || mm > 59)
            return std::nullopt;
        offsetSeconds = (hh * 3600 + mm * 60) * (rest[0] == '-' ? -1 : 1);
    }
    // Days since the epoch of a proleptic Gregorian date (every programme
    // has one: a QDateTime each cost more than the rest of its reading).
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return seconds * 1000;
}
