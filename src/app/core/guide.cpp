/*
 * Turns a stream of channels and programmes into a compact read-only guide, and reads that guide
 * back from its cache file. GuideBuilder gathers through add(), sharing repeated titles and recent
 * descriptions, and build() then lays everything out in flat arrays. With a cache path,
 * descriptions stream to the file during the adds, their table follows, then the index, and the
 * header is filled in last. Guide::load() checks and reads the same layout in the same order, so
 * the two must change together. Lookups find a channel's slice of the entries, and an entry's
 * position there also finds its description in the table.
 */
#include "core/guide.h"

#include "core/json.h"

#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kMagic = 0x4D475544; // "MGUD"
constexpr quint32 kVersion = 2; // of the file's layout: change it with Header or Guide::Entry

// At the start of the cache file; the descriptions follow it, then their
// table (one reference per entry), then the index to the file's end.
struct Header {
    quint32 magic = kMagic;
    quint32 version = kVersion;
    quint64 stamp = 0;
    qint64 savedAtMs = 0;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    quint64 blobAt = 0;
    quint64 blobSize = 0;
    quint64 tableAt = 0;
    quint64 indexAt = 0;
    quint64 entries = 0;
};
// The header is written and read as raw memory: two 4-byte fields and nine 8-byte ones make 80
// bytes, with no padding between them.
static_assert(sizeof(Header) == 80);

// A text of 3 bytes at offset 5 has the reference 5 * 16777216 + 3 = 83886083. A stored text has a
// length of at least 1, so its reference is never 0, even at offset 0, which leaves 0 free to mean
// "none".
constexpr quint64 kLengthBits = 24; // a reference: offset << 24 | length
constexpr quint64 kLengthMask = (quint64(1) << kLengthBits) - 1;
constexpr qint64 kLastSecond = 0xFFFFFFFFll; // what an entry's start can say

// A quick 64-bit hash of a text, a word at a time: a guide's every text goes
// through it, and the library's keyed one cost more than the rest of building.
// The texts come from one server and only ever find its own repeats.
size_t quickHash(QByteArrayView text)
{
    // The length goes into the seed because the last word is padded with zeros: without it, a text
    // and the same text followed by a zero byte could hash alike.
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(text.size());
    const char* p = text.data();
    qsizetype n = text.size();
    const auto mixIn = [&h](quint64 w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        // Copied rather than read through a cast pointer, as the text may start at any address.
        std::memcpy(&w, p, 8);
        mixIn(w);
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, size_t(n));
        mixIn(w);
    }
    // Callers keep just the low bits as a slot number, so the high bits are folded down into them
    // here.
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    return size_t(h ^ (h >> 32));
}

bool isAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

Guide::Guide() = default;
Guide::~Guide() = default;

QString Guide::Programme::descriptionText() const
{
    // A programme from a Guide carries the guide and its index, with no text; one that
    // GuideListings makes has no guide and brings its text along.
    if (guide && description.isEmpty())
        return guide->description(index);
    return description.toString();
}

QString Guide::keyOf(QStringView id)
{
    // Building and looking up must both key ids this way, or ids that differ in case or outer
    // spaces would miss each other.
    return id.trimmed().toString().toCaseFolded();
}

QList<Guide::Programme> Guide::programmes(QStringView channelKey, qint64 fromMs, qint64 toMs) const
{
    QList<Programme> out;
    const auto found = _channels.constFind(channelKey.toString());
    // A count of 0 is a channel that was listed without programmes.
    if (found == _channels.cend() || found->count == 0)
        return out;
    const Entry* begin = _entries.data() + found->first;
    const Entry* end = begin + found->count;
    // The first that ends after `fromMs`: starts are in order and programmes do not overlap much,
    // so start from the last that starts at or before it.
    const Entry* at = std::upper_bound(begin, end, fromMs,
                                       [](qint64 t, const Entry& e) { return t < qint64(e.startS) * 1000; });
    // The search lands on the first entry starting after fromMs, but the one before may still be
    // running. With starts at 3600 s and 7200 s and fromMs at 5400000, it lands on 7200 and steps
    // back to 3600.
    if (at != begin)
        --at;
    for (; at != end && qint64(at->startS) * 1000 < toMs; ++at) {
        const qint64 start = qint64(at->startS) * 1000;
        const qint64 stop = start + qint64(at->lengthS) * 1000;
        // The entry stepped back to may have ended already; toMs and stop are both exclusive.
        if (stop <= fromMs)
            continue;
        // The title is a view into this guide's text and the programme keeps a bare pointer to the
        // guide, so the caller must hold the guide for as long as it uses the result. The index
        // counts from the start of all entries, not from the channel's first.
        out.append(Programme{start, stop, _title(at->title), {}, this, quint32(at - _entries.data())});
    }
    return out;
}

QString Guide::channelKey(QStringView epgChannelId, QStringView name) const
{
    const QString id = keyOf(epgChannelId);
    if (!id.isEmpty() && _channels.contains(id))
        return id;
    if (name.isEmpty())
        return {};
    // build() folds display names with the same function before storing them. An unknown name
    // gives an empty key.
    return _byName.value(fold(name));
}

QString Guide::description(quint32 index) const
{
    if (index >= _entries.size())
        return {};
    // No file means the texts are in memory. A guide whose cache file could not be written also
    // comes here, finds an empty table and returns no text.
    if (_file.isEmpty()) {
        if (index >= _heldTable.size())
            return {};
        const quint64 ref = _heldTable[index];
        const quint64 offset = ref >> kLengthBits, length = ref & kLengthMask;
        if (offset + length > quint64(_heldBlob.size()))
            return {};
        return QString::fromUtf8(_heldBlob.constData() + offset, qsizetype(length));
    }
    // Opened for each read: only the focused programme's is asked for, and a
    // file left open could not be replaced by the next download (on Windows).
    QFile file(_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    quint64 stamp = 0, ref = 0;
    // The offsets held in memory fit one particular file. A later download may have replaced it
    // under the same path, and its different stamp stops this guide from showing another
    // programme's text.
    if (!file.seek(offsetof(Header, stamp)) || file.read(reinterpret_cast<char*>(&stamp), 8) != 8 || stamp != _stamp)
        return {};
    if (!file.seek(_tableAt + qint64(index) * 8) || file.read(reinterpret_cast<char*>(&ref), 8) != 8)
        return {};
    const quint64 offset = ref >> kLengthBits, length = ref & kLengthMask;
    // The reference comes from disk, so it is held to the descriptions' area before the seek;
    // length 0 is a programme without a description.
    if (length == 0 || offset + length > quint64(_blobSize) || !file.seek(_blobAt + qint64(offset)))
        return {};
    return QString::fromUtf8(file.read(qint64(length)));
}

qint64 Guide::bytes() const
{
    // Capacities are counted rather than sizes, since reserved room takes memory too. The 96 bytes
    // per hash entry are an estimate.
    qint64 total = qint64(_entries.capacity() * sizeof(Entry));
    total += qint64(_titleText.capacity() * 2 + _titleAt.capacity() * 4);
    total += qint64(_channels.size()) * 96 + qint64(_byName.size()) * 96;
    total += qint64(_heldTable.capacity() * 8) + _heldBlob.capacity();
    return total;
}

std::shared_ptr<const Guide> Guide::load(const QString& path, qint64* savedAtMs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    Header h;
    if (file.read(reinterpret_cast<char*>(&h), sizeof h) != qint64(sizeof h) || h.magic != kMagic ||
        h.version != kVersion)
        return nullptr;
    // Every place and count is checked against what the file can hold before anything is reserved.
    const auto size = quint64(file.size());
    // The parts must lie in order: header, descriptions, table, index. The table must end exactly
    // where the index starts: 3 entries with the table at 1000 put the index at 1024. Entries stay
    // below 2^32 because positions among them are 32-bit.
    if (h.blobAt < sizeof h || h.blobSize > size || h.blobAt + h.blobSize > h.tableAt || h.entries > size / 8 ||
        h.entries >= quint64(1) << 32 || h.tableAt + h.entries * 8 != h.indexAt || h.indexAt > size)
        return nullptr;
    if (!file.seek(qint64(h.indexAt)))
        return nullptr;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    auto guide = std::make_shared<Guide>();
    const quint64 indexSize = size - h.indexAt;
    quint32 titles = 0, textSize = 0, channels = 0, names = 0;
    in >> titles >> textSize;
    // Both counts are widened to 64 bits before multiplying, so a large count can't wrap around
    // and pass.
    if (in.status() != QDataStream::Ok || quint64(titles) * 4 + quint64(textSize) * 2 > indexSize)
        return nullptr;
    guide->_titleAt.resize(size_t(titles) + 1);
    guide->_titleText.resize(textSize);
    const auto raw = [&in](void* into, quint64 bytes) {
        return in.readRawData(static_cast<char*>(into), int(bytes)) == int(bytes);
    };
    // These arrays are raw memory in the machine's byte order, while the counts and strings around
    // them go through QDataStream's own encoding.
    if (!raw(guide->_titleAt.data(), guide->_titleAt.size() * 4) || !raw(guide->_titleText.data(), quint64(textSize) * 2))
        return nullptr;
    // _title() subtracts neighbouring offsets without checking. Offsets that never go down, start
    // at 0 and end at the text's size keep each title inside the text.
    for (quint32 i = 0; i < titles; ++i)
        if (guide->_titleAt[i] > guide->_titleAt[i + 1])
            return nullptr;
    if (guide->_titleAt.front() != 0 || guide->_titleAt.back() != textSize)
        return nullptr;
    in >> channels;
    // A channel takes at least 12 bytes: a 4-byte string length and two 4-byte numbers. A count
    // the index could not hold is refused before room is reserved for it.
    if (in.status() != QDataStream::Ok || quint64(channels) * 12 > indexSize)
        return nullptr;
    guide->_channels.reserve(channels);
    for (quint32 i = 0; i < channels && in.status() == QDataStream::Ok; ++i) {
        QString key;
        Channel c;
        in >> key >> c.first >> c.count;
        // programmes() walks first and count without further checks, so the range is checked here,
        // in 64 bits so that the sum can't wrap.
        if (quint64(c.first) + c.count > h.entries)
            return nullptr;
        guide->_channels.insert(key, c);
    }
    in >> names;
    // Two strings take at least 4 bytes each for their lengths.
    if (in.status() != QDataStream::Ok || quint64(names) * 8 > indexSize)
        return nullptr;
    for (quint32 i = 0; i < names && in.status() == QDataStream::Ok; ++i) {
        QString name, key;
        in >> name >> key;
        guide->_byName.insert(name, key);
    }
    if (in.status() != QDataStream::Ok || h.entries * sizeof(Entry) > indexSize)
        return nullptr;
    guide->_entries.resize(size_t(h.entries));
    if (!raw(guide->_entries.data(), h.entries * sizeof(Entry)) || in.status() != QDataStream::Ok)
        return nullptr;
    // Every index must land inside what was read.
    for (const Entry& e : guide->_entries)
        if (e.title >= titles || e.lengthS == 0)
            return nullptr;
    guide->_firstMs = h.firstMs;
    guide->_lastMs = h.lastMs;
    // From here description() reads from this path, opening the file anew each time.
    guide->_file = path;
    guide->_stamp = h.stamp;
    guide->_tableAt = qint64(h.tableAt);
    guide->_blobAt = qint64(h.blobAt);
    guide->_blobSize = qint64(h.blobSize);
    if (savedAtMs)
        *savedAtMs = h.savedAtMs;
    return guide;
}

// ---- building

GuideBuilder::GuideBuilder(QString cachePath, qint64 savedAtMs)
    : _titleSlots(1 << 12, 0), _path(std::move(cachePath)), _savedAtMs(savedAtMs), _recent(1 << 16)
{
    if (_path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the real one on commit(), so the previous
    // cache stays usable until then.
    _file = std::make_unique<QSaveFile>(_path);
    if (!_file->open(QIODevice::WriteOnly)) {
        // _file stays set after a failure, so descriptions are dropped rather than gathered in
        // memory, and build() still gives a guide with titles and times.
        _failed = true;
        return;
    }
    // Holds the header's place so that descriptions start right after it; build() writes the real
    // one over it once the positions are known.
    const Header placeholder;
    _pending.assign(reinterpret_cast<const char*>(&placeholder), sizeof placeholder);
}

GuideBuilder::~GuideBuilder()
{
    if (_file)
        _file->cancelWriting();
}

void GuideBuilder::_flush()
{
    if (_pending.empty())
        return;
    // After one failed write nothing more is written, since later offsets would no longer match.
    // The buffer is emptied all the same, so it doesn't grow.
    if (_file && !_failed && _file->write(_pending.data(), qint64(_pending.size())) != qint64(_pending.size()))
        _failed = true;
    _pending.clear();
}

quint32 GuideBuilder::_title(QByteArrayView utf8)
{
    // The view points into _titles and holds only until the next append.
    const auto stored = [this](quint32 id) {
        return QByteArrayView(_titles.data() + _titleAt[id], qsizetype(_titleAt[id + 1] - _titleAt[id]));
    };
    // The table's size is a power of two (4096, then doubled), so the mask stands in for a modulo.
    size_t mask = _titleSlots.size() - 1;
    size_t slot = quickHash(utf8) & mask;
    // A slot holds the title's id plus 1, and 0 marks it free. Probing moves to the next slot
    // until it meets the same text or a free slot, where the new title then goes.
    for (; _titleSlots[slot]; slot = (slot + 1) & mask)
        if (stored(_titleSlots[slot] - 1) == utf8)
            return _titleSlots[slot] - 1;
    const auto id = quint32(_titleAt.size() - 1);
    _titles.append(utf8.data(), size_t(utf8.size()));
    _titleAt.push_back(quint32(_titles.size()));
    _titleSlots[slot] = id + 1;
    // Keeps at least about half the slots free, so probing stays short and always ends. _titleAt
    // has one more element than there are titles: the 2048th title makes it 2049, and 4096 slots
    // become 8192.
    if (_titleAt.size() * 2 > _titleSlots.size()) {
        std::vector<quint32> grown(_titleSlots.size() * 2, 0);
        mask = grown.size() - 1;
        for (quint32 i = 0; i + 1 < _titleAt.size(); ++i) {
            // Slots depend on the mask, so each title is placed again; ids don't change, and
            // entries already gathered stay right.
            size_t s = quickHash(stored(i)) & mask;
            while (grown[s])
                s = (s + 1) & mask;
            grown[s] = i + 1;
        }
        _titleSlots.swap(grown);
    }
    return id;
}

quint64 GuideBuilder::_description(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return 0;
    const size_t hash = quickHash(utf8);
    // Each slot remembers one text, and a newer one takes its place. A text that comes back after
    // that is simply stored again.
    Recent& recent = _recent[hash & (_recent.size() - 1)];
    // The bytes may already have gone to the file, so the full hash and the length are what is
    // compared. A ref of 0 is a slot not used yet.
    if (recent.ref && recent.hash == hash && (recent.ref & kLengthMask) == quint64(utf8.size()))
        return recent.ref;
    const quint64 ref = (_blobSize << kLengthBits) | quint64(utf8.size());
    if (_file)
        _pending.append(utf8.data(), size_t(utf8.size()));
    else
        _held.append(utf8.data(), utf8.size());
    _blobSize += quint64(utf8.size());
    // Written out in pieces of about 1 MiB, which saves a write call for every text.
    if (_pending.size() >= (1 << 20))
        _flush();
    recent = Recent{hash, ref};
    return ref;
}

std::vector<GuideBuilder::Raw>& GuideBuilder::_channel(QByteArrayView id)
{
    // Consecutive programmes of one channel skip both the folding and the hash lookup. The
    // emptiness test matters at the start, when _lastChannel points at nothing yet.
    if (!_byChannel.empty() && QByteArrayView(_lastId) == id)
        return _byChannel[_lastChannel].second;
    std::string key;
    // For ASCII, case folding is just A to Z becoming a to z, so these ids avoid the conversion to
    // QString and back.
    if (isAscii(id)) {
        key.assign(id.data(), size_t(id.size()));
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
    } else {
        key = Guide::keyOf(QString::fromUtf8(id)).toStdString();
    }
    // A new key gets the position its list is about to take at the end of _byChannel; a known key
    // keeps its old one.
    auto [it, added] = _channelIds.try_emplace(std::move(key), _byChannel.size());
    if (added)
        _byChannel.emplace_back(QString::fromStdString(it->first), std::vector<Raw>());
    _lastId.assign(id.data(), size_t(id.size()));
    _lastChannel = it->second;
    // The reference is good until another channel is added, which may move the lists.
    return _byChannel[_lastChannel].second;
}

void GuideBuilder::add(GuideChannel&& channel)
{
    // A channel that comes more than once gathers its names under one key.
    QStringList& names = _names[Guide::keyOf(channel.id)];
    names.append(channel.names);
}

void GuideBuilder::add(const XmltvReader::ProgrammeView& p)
{
    // An entry holds its start in seconds from 1970 to 2106: a programme outside is a mistake.
    if (p.startMs < 0 || p.startMs / 1000 >= kLastSecond || p.channelId.isEmpty())
        return;
    const quint32 title = _title(p.title);
    // The length has 24 bits in a reference, so a longer text is cut to its first 16777215 bytes;
    // otherwise its length would spill into the offset.
    const quint64 description = _description(p.description.size() > qsizetype(kLengthMask)
                                                 ? p.description.first(qsizetype(kLengthMask))
                                                 : p.description);
    _channel(p.channelId).push_back(Raw{p.startMs, p.stopMs, title, description});
}

void GuideBuilder::add(GuideProgramme&& programme)
{
    // The view only points at its texts, so these three arrays must live until add() returns.
    const QByteArray channel = programme.channelId.trimmed().toUtf8();
    const QByteArray title = programme.title.toUtf8();
    const QByteArray description = programme.description.toUtf8();
    XmltvReader::ProgrammeView view;
    view.channelId = channel;
    view.startMs = programme.startMs;
    view.stopMs = programme.stopMs;
    view.title = title;
    view.description = description;
    add(view);
}

std::shared_ptr<const Guide> GuideBuilder::build()
{
    auto guide = std::make_shared<Guide>();
    // The descriptions' table: straight to the file after the descriptions, or kept.
    std::vector<quint64> table;
    // Pushes out the last descriptions, so that the file's position is the end of the texts and
    // the start of the table.
    _flush();
    const qint64 tableAt = _file && !_failed ? _file->pos() : 0;
    qint64 total = 0;
    for (const auto& [key, list] : _byChannel)
        total += qint64(list.size());
    guide->_entries.reserve(size_t(total));
    if (!_file)
        table.reserve(size_t(total));
    bool any = false;
    for (auto& [key, list] : _byChannel) {
        const std::vector<Raw> tidy = GuideTimeline::tidy(std::move(list));
        // Frees this channel's raw list before the next is handled, so that the raw and the
        // finished forms of the whole guide are not both in memory.
        std::vector<Raw>().swap(list);
        Guide::Channel c;
        c.first = quint32(guide->_entries.size());
        for (const Raw& p : tidy) {
            const qint64 startS = p.startMs / 1000;
            // At least one second, as load() refuses a length of 0, and at most seven days. A
            // programme of 400 ms comes to 0 and is stored as 1.
            const qint64 lengthS = std::clamp<qint64>((p.stopMs - p.startMs) / 1000, 1, 7 * 86400);
            guide->_entries.push_back(Guide::Entry{quint32(startS), quint32(lengthS), p.title});
            const quint64 description = p.description; // a copy: the packed field may sit unaligned
            if (_file) {
                // One reference per entry, in the entries' own order: description() uses the same
                // index for both.
                _pending.append(reinterpret_cast<const char*>(&description), sizeof description);
                if (_pending.size() >= (1 << 20))
                    _flush();
            } else {
                table.push_back(description);
            }
            const qint64 stopMs = (startS + lengthS) * 1000;
            // The first programme sets the span outright; otherwise the initial 0 would win every
            // minimum.
            guide->_firstMs = any ? std::min(guide->_firstMs, startS * 1000) : startS * 1000;
            guide->_lastMs = any ? std::max(guide->_lastMs, stopMs) : stopMs;
            any = true;
        }
        c.count = quint32(guide->_entries.size()) - c.first;
        guide->_channels.insert(key, c);
    }
    _byChannel.clear();
    _channelIds.clear();
    // Channels listed without programmes are known too: a name can still find them.
    for (auto it = _names.cbegin(); it != _names.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        if (!guide->_channels.contains(it.key()))
            guide->_channels.insert(it.key(), Guide::Channel{});
        // Inserting replaces what was there, so a folded name shared by several channels leads to
        // just one of them.
        for (const QString& name : it.value())
            guide->_byName.insert(fold(name), it.key());
    }
    _names.clear();
    // Titles as the grid paints them.
    guide->_titleAt.reserve(_titleAt.size());
    guide->_titleAt.push_back(0);
    // Offsets are counted anew in UTF-16 units, but the order stays, so the title ids in the
    // entries still hold.
    for (size_t i = 0; i + 1 < _titleAt.size(); ++i) {
        const QString title = QString::fromUtf8(_titles.data() + _titleAt[i], qsizetype(_titleAt[i + 1] - _titleAt[i]));
        guide->_titleText.insert(guide->_titleText.end(), title.utf16(), title.utf16() + title.size());
        guide->_titleAt.push_back(quint32(guide->_titleText.size()));
    }
    guide->_titleText.shrink_to_fit();
    // Swapping with empty ones gives the memory back. The builder is spent after this: _title()
    // and _description() need these tables, so no add() may follow build().
    std::string().swap(_titles);
    std::vector<quint32>().swap(_titleSlots);
    std::vector<Recent>().swap(_recent);

    // Letting go of the file without commit() discards the temporary one.
    if (_file && guide->_entries.empty())
        _file.reset(); // an empty guide replaces no cached one
    if (!_file) {
        guide->_heldTable = std::move(table);
        guide->_heldBlob = std::move(_held);
        return guide;
    }
    // The cache file: the descriptions and their table are in already; the index follows.
    _flush();
    Header h;
    // Drawn anew for each file, so that a guide can tell its own file from a later one at the same
    // path.
    h.stamp = QRandomGenerator::global()->generate64();
    h.savedAtMs = _savedAtMs;
    h.firstMs = guide->_firstMs;
    h.lastMs = guide->_lastMs;
    h.blobAt = sizeof(Header);
    h.blobSize = _blobSize;
    h.entries = guide->_entries.size();
    h.tableAt = quint64(tableAt);
    bool ok = !_failed;
    if (ok) {
        h.indexAt = quint64(_file->pos());
        QDataStream out(_file.get());
        out.setVersion(QDataStream::Qt_6_4);
        const auto raw = [&out](const void* from, quint64 bytes) {
            out.writeRawData(static_cast<const char*>(from), int(bytes));
        };
        // From here the order is the one load() reads: counts, titles, channels, names, entries.
        out << quint32(guide->_titleAt.size() - 1) << quint32(guide->_titleText.size());
        raw(guide->_titleAt.data(), guide->_titleAt.size() * 4);
        raw(guide->_titleText.data(), guide->_titleText.size() * 2);
        out << quint32(guide->_channels.size());
        for (auto it = guide->_channels.cbegin(); it != guide->_channels.cend(); ++it)
            out << it.key() << it->first << it->count;
        out << quint32(guide->_byName.size());
        for (auto it = guide->_byName.cbegin(); it != guide->_byName.cend(); ++it)
            out << it.key() << it.value();
        raw(guide->_entries.data(), guide->_entries.size() * sizeof(Guide::Entry));
        // The header goes in after everything else has been written, and commit() comes last; a
        // failure at any step leaves the earlier cache file in place.
        ok = out.status() == QDataStream::Ok && _file->seek(0) &&
             _file->write(reinterpret_cast<const char*>(&h), sizeof h) == qint64(sizeof h) && _file->commit();
    }
    _file.reset();
    if (ok) {
        // Set only after a commit. Otherwise _file stays empty, saved() is false and the guide
        // works without descriptions.
        guide->_file = _path;
        guide->_stamp = h.stamp;
        guide->_tableAt = qint64(h.tableAt);
        guide->_blobAt = qint64(h.blobAt);
        guide->_blobSize = qint64(h.blobSize);
    }
    return guide;
}
