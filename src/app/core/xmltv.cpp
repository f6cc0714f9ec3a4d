/*
 * Cuts channel and programme elements out of a byte stream by plain search and gives just those
 * slices to an XML parser, so damage in one element does not stop the rest. feed appends to
 * _buffer, then _drain scans it from _read, the offset up to which bytes are done with. A complete
 * element goes to _element, which fills a record, counts it and calls the matching handler; an
 * incomplete one leaves _read at its start until more bytes come. finish runs the same loop with
 * atEnd set and must follow the last feed.
 */
#include "core/xmltv.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Undecided is kept apart from None because the caller must then hold on to the bytes from that
// '<'.
enum class Found { None, Channel, Programme, Undecided };

// The next channel or programme element starting in [from, limit): one pass
// over the '<' of the range, so the whole file is looked at about once.
// Undecided: the buffer ends inside the name.
std::pair<qsizetype, Found> nextElement(const QByteArray& buffer, qsizetype from, qsizetype limit)
{
    static constexpr QByteArrayView programme("programme");
    static constexpr QByteArrayView channel("channel");
    const QByteArrayView all(buffer);
    for (qsizetype at = buffer.indexOf('<', from); at >= 0 && at < limit; at = buffer.indexOf('<', at + 1)) {
        for (auto [name, kind] : {std::pair{programme, Found::Programme}, std::pair{channel, Found::Channel}}) {
            const QByteArrayView after = all.sliced(at + 1);
            // Without a byte after the name the match cannot be settled: "<channel" may go on as
            // "<channels". A cut "<chan" waits too, while "<tit" fits neither name and is passed
            // over.
            if (after.size() <= name.size()) {
                if (name.startsWith(after))
                    return {at, Found::Undecided};
                continue;
            }
            if (!after.startsWith(name))
                continue;
            // The name must end here, so "<channel-group" is no channel. End tags have failed
            // already, as a '/' follows their '<'.
            const char next = after[name.size()];
            if (next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\n' || next == '\r')
                return {at, kind};
        }
    }
    return {-1, Found::None};
}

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

QString textOf(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

} // namespace

std::optional<qint64> XmltvReader::parseTime(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    qsizetype n = 0;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9')
        ++n;
    // The digit run must stop at a whole field: day, hour, minute or second. Fields left out count
    // as 0, so "2024010203" is 03:00:00.
    if (n != 8 && n != 10 && n != 12 && n != 14)
        return std::nullopt;
    bool ok = true;
    const QDate date(digits(t, 0, 4, &ok), digits(t, 4, 2, &ok), digits(t, 6, 2, &ok));
    const int hour = n >= 10 ? digits(t, 8, 2, &ok) : 0;
    const int minute = n >= 12 ? digits(t, 10, 2, &ok) : 0;
    const int second = n >= 14 ? digits(t, 12, 2, &ok) : 0;
    const QTime time(hour, minute, second);
    if (!ok || !date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QByteArrayView rest = t.sliced(n).trimmed();
    // Takes "+05", "+0530" and "+05:30"; with a colon the minutes start at index 4 instead of 3.
    // Other trailing text, such as a zone name, is ignored and the time is taken as UTC.
    if (!rest.isEmpty() && (rest[0] == '+' || rest[0] == '-')) {
        const int hh = digits(rest, 1, 2, &ok);
        const int mm = rest.size() >= 5 ? digits(rest, rest.size() >= 6 && rest[3] == ':' ? 4 : 3, 2, &ok) : 0;
        if (!ok || hh > 14 || mm > 59)
            return std::nullopt;
        offsetSeconds = (hh * 3600 + mm * 60) * (rest[0] == '-' ? -1 : 1);
    }
    // The written time is local to its offset, so the offset is subtracted: 12:00 with "-0530" has
    // offset -19800 s and gives 17:30 UTC.
    const QDateTime utc(date, time, Qt::UTC);
    return utc.toMSecsSinceEpoch() - qint64(offsetSeconds) * 1000;
}

void XmltvReader::feed(QByteArrayView bytes)
{
    _buffer.append(bytes.data(), bytes.size());
    _drain(false);
}

// The statistics stay readable afterwards; only the buffer and its offset are reset.
void XmltvReader::finish()
{
    _drain(true);
    _buffer.clear();
    _read = 0;
}

void XmltvReader::_drain(bool atEnd)
{
    static const QByteArray programmeEnd("</programme>");
    static const QByteArray channelEnd("</channel>");
    while (true) {
        const auto [start, found] = nextElement(_buffer, _read, _buffer.size());
        if (found == Found::None) {
            // Nothing of interest begins here; keep a tail that may hold the start of a name.
            _read = std::max(_read, _buffer.size() - 16);
            break;
        }
        if (found == Found::Undecided) {
            // Staying at start makes the next piece rescan this element from its '<'; at the end
            // of the file the remainder is given up.
            _read = atEnd ? _buffer.size() : start;
            break;
        }
        const bool programme = found == Found::Programme;
        const qsizetype firstClose = _buffer.indexOf('>', start);
        if (firstClose < 0) {
            if (atEnd)
                ++_stats.skipped;
            _read = atEnd ? _buffer.size() : start;
            break;
        }
        // A self-closing element has no end tag; searching for one would run into a later
        // element's.
        if (_buffer.at(firstClose - 1) == '/') {
            _element(QByteArrayView(_buffer).sliced(start, firstClose + 1 - start), programme);
            _read = firstClose + 1;
            continue;
        }
        const QByteArray& endTag = programme ? programmeEnd : channelEnd;
        const qsizetype end = _buffer.indexOf(endTag, firstClose);
        // Another element starting before this one's end: this one never ends.
        const auto [following, kind] = nextElement(_buffer, firstClose, end < 0 ? _buffer.size() : end);
        // Going on at the following element loses just the unclosed one. Undecided falls through
        // to the wait below.
        if (kind == Found::Channel || kind == Found::Programme) {
            ++_stats.skipped;
            _read = following;
            continue;
        }
        if (end < 0) {
            if (atEnd)
                ++_stats.skipped;
            _read = atEnd ? _buffer.size() : start;
            break;
        }
        const qsizetype stop = end + endTag.size();
        _element(QByteArrayView(_buffer).sliced(start, stop - start), programme);
        _read = stop;
    }
    // Drop what is done with, now and then rather than on every piece.
    if (_read > 0 && (_read > (1 << 20) || _read * 2 > _buffer.size())) {
        // Offsets found in the loop refer to this buffer, so bytes are removed only after it, and
        // _read goes back to 0 with them.
        _buffer.remove(0, _read);
        _read = 0;
    }
}

void XmltvReader::_element(QByteArrayView element, bool programme)
{
    // One reader for every element: making one per element cost more than reading it.
    static thread_local QXmlStreamReader xml;
    // The reader still holds the previous element, perhaps with an error, so it is cleared before
    // new data.
    xml.clear();
    xml.addData(element.toByteArray());
    if (!xml.readNextStartElement()) {
        ++_stats.skipped;
        return;
    }
    if (!programme) {
        GuideChannel channel;
        channel.id = xml.attributes().value(QLatin1String("id")).toString().trimmed();
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("display-name")) {
                const QString name = textOf(xml);
                if (!name.isEmpty())
                    channel.names << name;
            } else {
                xml.skipCurrentElement();
            }
        }
        // The loop above ends on a parse error just as it does on the closing tag, so the error is
        // checked before anything is handed out. A channel without names still passes.
        if (xml.hasError() || channel.id.isEmpty()) {
            ++_stats.skipped;
            return;
        }
        ++_stats.channels;
        if (onChannel)
            onChannel(std::move(channel));
        return;
    }
    GuideProgramme p;
    const QXmlStreamAttributes attributes = xml.attributes();
    p.channelId = attributes.value(QLatin1String("channel")).toString().trimmed();
    const std::optional<qint64> start = parseTime(attributes.value(QLatin1String("start")).toUtf8());
    const std::optional<qint64> stop = parseTime(attributes.value(QLatin1String("stop")).toUtf8());
    while (xml.readNextStartElement()) {
        // The first non-empty title wins; later ones, often other languages, are skipped. The
        // description works alike.
        if (xml.name() == QLatin1String("title") && p.title.isEmpty())
            p.title = textOf(xml);
        else if (xml.name() == QLatin1String("desc") && p.description.isEmpty())
            p.description = textOf(xml);
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError() || !start || p.channelId.isEmpty()) {
        ++_stats.skipped;
        return;
    }
    p.startMs = *start;
    // An unreadable stop becomes 0 as a missing one does, which GuideTimeline::tidy later fills
    // in.
    p.stopMs = stop.value_or(0);
    ++_stats.programmes;
    if (onProgramme)
        onProgramme(std::move(p));
}
