/*
 * Holds the programme guide in a compact form, finds programmes by channel and time, and stores it
 * in a binary file. GuideBuilder collects channels and programmes, keeping each distinct text
 * once; build() then lays every channel's programmes out as one unbroken run in _entries, which
 * its Channel describes by first index and count. programmes() returns views into _texts, so the
 * Guide must outlive its results. save() and load() go through the same fields in the same order
 * and have to change together.
 */
#include "core/guide.h"

#include "core/json.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr quint32 kMagic = 0x4D475544; // "MGUD"
constexpr quint32 kVersion = 1; // of the file's layout: change it with Guide::Entry

} // namespace

QList<Guide::Programme> Guide::programmes(QStringView channelKey, qint64 fromMs, qint64 toMs) const
{
    QList<Programme> out;
    const auto found = _channels.constFind(channelKey.toString());
    if (found == _channels.cend() || found->count == 0)
        return out;
    const Entry* begin = _entries.data() + found->first;
    const Entry* end = begin + found->count;
    // The first that ends after `fromMs`: starts are in order and programmes do not overlap much,
    // so start from the last that starts at or before it.
    const Entry* at = std::upper_bound(begin, end, fromMs, [](qint64 t, const Entry& e) { return t < e.startMs; });
    // With starts at 10:00, 11:00 and 12:00 and `fromMs` at 11:30, the search lands on 12:00 and
    // this steps back to the 11:00 programme, which may still be on. When all start later there is
    // nothing to step back to.
    if (at != begin)
        --at;
    for (; at != end && at->startMs < toMs; ++at) {
        // Widened before multiplying: a length read from a file can be any positive 32-bit number,
        // and its milliseconds may not fit in 32 bits.
        const qint64 stop = at->startMs + qint64(at->lengthS) * 1000;
        // Both ends are exclusive: a programme that stops exactly at `fromMs` or starts exactly at
        // `toMs` is left out.
        if (stop <= fromMs)
            continue;
        out.append(Programme{at->startMs, stop, QStringView(_texts[at->title]), QStringView(_texts[at->description])});
    }
    return out;
}

QString Guide::channelKey(QStringView epgChannelId, QStringView name) const
{
    const QString id = epgChannelId.trimmed().toString();
    // The id wins only if the guide knows it; otherwise the name decides, folded just as build()
    // folds its keys. An empty result means no match.
    if (!id.isEmpty() && _channels.contains(id))
        return id;
    if (name.isEmpty())
        return {};
    return _byName.value(fold(name));
}

qint64 Guide::bytes() const
{
    qint64 total = qint64(_entries.capacity() * sizeof(Entry));
    for (const QString& t : _texts)
        total += t.capacity() * 2 + 32;
    total += qint64(_channels.size()) * 96 + qint64(_byName.size()) * 96;
    return total;
}

bool Guide::save(const QString& path, qint64 savedAtMs) const
{
    // QSaveFile replaces the target only at commit(), so a save that fails halfway leaves the
    // previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // Pins the encoding whatever Qt the program runs with; load() must set the same version.
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion << savedAtMs << _firstMs << _lastMs << _texts;
    out << quint32(_channels.size());
    for (auto it = _channels.cbegin(); it != _channels.cend(); ++it)
        out << it.key() << it->first << it->count;
    out << quint32(_byName.size());
    for (auto it = _byName.cbegin(); it != _byName.cend(); ++it)
        out << it.key() << it.value();
    out << quint64(_entries.size());
    // The entries go out as raw memory, in this machine's byte order and with the struct's
    // padding, unlike the fields before them.
    out.writeRawData(reinterpret_cast<const char*>(_entries.data()), int(_entries.size() * sizeof(Entry)));
    return out.status() == QDataStream::Ok && file.commit();
}

std::shared_ptr<const Guide> Guide::load(const QString& path, qint64* savedAtMs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    auto guide = std::make_shared<Guide>();
    quint32 magic = 0, version = 0, channels = 0, names = 0;
    quint64 entries = 0;
    qint64 saved = 0;
    in >> magic >> version;
    if (magic != kMagic || version != kVersion)
        return nullptr;
    in >> saved >> guide->_firstMs >> guide->_lastMs >> guide->_texts >> channels;
    // Counts are checked against what the file can hold before anything is reserved.
    const qint64 size = file.size();
    if (in.status() != QDataStream::Ok || qint64(channels) > size / 12)
        return nullptr;
    guide->_channels.reserve(channels);
    for (quint32 i = 0; i < channels && in.status() == QDataStream::Ok; ++i) {
        QString key;
        Channel c;
        in >> key >> c.first >> c.count;
        guide->_channels.insert(key, c);
    }
    in >> names;
    // Each pair takes at least 8 bytes, 4 for the length of each string, so a larger count cannot
    // be genuine.
    if (in.status() != QDataStream::Ok || qint64(names) > size / 8)
        return nullptr;
    for (quint32 i = 0; i < names && in.status() == QDataStream::Ok; ++i) {
        QString name, key;
        in >> name >> key;
        guide->_byName.insert(name, key);
    }
    in >> entries;
    if (in.status() != QDataStream::Ok || entries > quint64(size) / sizeof(Entry))
        return nullptr;
    guide->_entries.resize(entries);
    const qint64 want = qint64(entries * sizeof(Entry));
    if (in.readRawData(reinterpret_cast<char*>(guide->_entries.data()), int(want)) != want)
        return nullptr;
    // Every index must land inside what was read.
    const auto texts = quint32(guide->_texts.size());
    // programmes() uses these indexes without checking them, so one bad entry rejects the whole
    // file.
    for (const Entry& e : guide->_entries)
        if (e.title >= texts || e.description >= texts || e.lengthS <= 0)
            return nullptr;
    // Summed in 64 bits, as a large `first` plus `count` could wrap around in 32 and pass the
    // test.
    for (const Channel& c : std::as_const(guide->_channels))
        if (quint64(c.first) + c.count > entries)
            return nullptr;
    // Written only once everything has passed: after a failed load the caller's value is
    // unchanged.
    if (savedAtMs)
        *savedAtMs = saved;
    return guide;
}

quint32 GuideBuilder::_text(QString&& text)
{
    const auto found = _textIds.constFind(text);
    if (found != _textIds.cend())
        return *found;
    const auto id = quint32(_texts.size());
    // The id is the position the text is about to take, and the map gets its copy before the text
    // is moved away.
    _textIds.insert(text, id);
    _texts.append(std::move(text));
    return id;
}

void GuideBuilder::add(GuideChannel&& channel)
{
    // Creates the entry even for a channel without names, which is how build() learns of it; names
    // given for a repeated id add up.
    QStringList& names = _names[channel.id];
    names.append(channel.names);
}

void GuideBuilder::add(GuideProgramme&& programme)
{
    if (_texts.isEmpty())
        _text(QString()); // index 0: no text
    const quint32 title = _text(std::move(programme.title));
    const quint32 description = _text(std::move(programme.description));
    _byChannel[programme.channelId].push_back(Raw{programme.startMs, programme.stopMs, title, description});
}

std::shared_ptr<const Guide> GuideBuilder::build()
{
    auto guide = std::make_shared<Guide>();
    if (_texts.isEmpty())
        _text(QString());
    qint64 total = 0;
    for (const auto& list : std::as_const(_byChannel))
        total += qint64(list.size());
    guide->_entries.reserve(size_t(total));
    bool any = false;
    for (auto it = _byChannel.begin(); it != _byChannel.end(); ++it) {
        const std::vector<Raw> tidy = GuideTimeline::tidy(std::move(*it));
        // Frees whatever storage the raw list still has before the next channel, so that it does
        // not pile up beside the finished entries.
        std::vector<Raw>().swap(*it);
        Guide::Channel c;
        c.first = quint32(guide->_entries.size());
        for (const Raw& p : tidy) {
            // 90 minutes, 5,400,000 ms, become 5400 s. The lower bound gives a programme with no
            // or negative duration one second, since load() refuses lengths of 0 or less; the
            // upper one is seven days.
            const qint64 lengthS = std::clamp<qint64>((p.stopMs - p.startMs) / 1000, 1, 7 * 86400);
            guide->_entries.push_back(Guide::Entry{p.startMs, qint32(lengthS), p.title, p.description, 0});
            // The first programme sets both limits outright, so their initial values never take
            // part in the comparison.
            guide->_firstMs = any ? std::min(guide->_firstMs, p.startMs) : p.startMs;
            guide->_lastMs = any ? std::max(guide->_lastMs, p.stopMs) : p.stopMs;
            any = true;
        }
        c.count = quint32(guide->_entries.size()) - c.first;
        guide->_channels.insert(it.key(), c);
    }
    // Channels listed without programmes are known too: a name can still find them.
    for (auto it = _names.cbegin(); it != _names.cend(); ++it) {
        // Without this test the insert would overwrite a channel's run of programmes with an empty
        // one.
        if (!guide->_channels.contains(it.key()))
            guide->_channels.insert(it.key(), Guide::Channel{});
        // When two channels share a folded name, the one visited last keeps it.
        for (const QString& name : it.value())
            guide->_byName.insert(fold(name), it.key());
    }
    // Moved only now that no more texts are added; _textIds is cleared as well because its numbers
    // refer to the list that has just left.
    guide->_texts = std::move(_texts);
    _byChannel.clear();
    _names.clear();
    _textIds.clear();
    return guide;
}
