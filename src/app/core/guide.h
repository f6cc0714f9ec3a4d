#pragma once
// The line's whole programme guide, in a form made for a grid over tens of
// thousands of channels and a week of days: programmes in one flat array by
// channel and time, 12 bytes each, titles stored once each (a guide repeats
// them by the hundred thousand). Descriptions are what makes a guide large,
// and only the focused programme's is ever shown: they stay in the guide's
// cache file and are read from it one at a time. A Guide never changes once
// built; a new download builds a new one.
#include "core/xmltv.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>
#include <QStringView>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QSaveFile;

class Guide {
public:
    struct Programme {
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QStringView title;
        // Held texts (the per-channel listings) give it here; the whole
        // guide's is read on demand through description().
        QStringView description;
        const Guide* guide = nullptr;
        quint32 index = 0; // in the guide, for its description

        // The description, from wherever it is kept.
        [[nodiscard]] QString descriptionText() const;
    };

    Guide();
    ~Guide();

    // The channel's programmes that overlap [fromMs, toMs), in time order.
    [[nodiscard]] QList<Programme> programmes(QStringView channelKey, qint64 fromMs, qint64 toMs) const;
    // Which of the guide's channels a line's channel is: its "epg_channel_id"
    // when the guide has it (in any case: servers write the same id both
    // ways), otherwise the guide channel whose display name matches its name
    // (without case or accents); empty when none does.
    [[nodiscard]] QString channelKey(QStringView epgChannelId, QStringView name) const;
    // A programme's description (empty when it has none, or its file is gone or replaced).
    [[nodiscard]] QString description(quint32 index) const;
    // The span the guide covers, over every channel (0, 0 when empty).
    [[nodiscard]] qint64 firstMs() const { return _firstMs; }
    [[nodiscard]] qint64 lastMs() const { return _lastMs; }
    [[nodiscard]] int channelCount() const { return int(_channels.size()); }
    [[nodiscard]] QStringList channelKeys() const { return _channels.keys(); }
    [[nodiscard]] qint64 programmeCount() const { return qint64(_entries.size()); }
    // Memory held, roughly, in bytes.
    [[nodiscard]] qint64 bytes() const;
    // Whether it has a cache file (where its descriptions are).
    [[nodiscard]] bool saved() const { return !_file.isEmpty(); }

    // Null when the file is missing, damaged or of another version.
    [[nodiscard]] static std::shared_ptr<const Guide> load(const QString& path, qint64* savedAtMs = nullptr);
    // A channel id as the guide keys it.
    [[nodiscard]] static QString keyOf(QStringView id);

private:
    friend class GuideBuilder;
    struct Entry {
        quint32 startS;  // seconds since the epoch (to 2106)
        quint32 lengthS;
        quint32 title;   // in _titleAt
    };
    static_assert(sizeof(Entry) == 12);
    struct Channel {
        quint32 first = 0; // in _entries
        quint32 count = 0;
    };
    [[nodiscard]] QStringView _title(quint32 i) const
    {
        return QStringView(_titleText.data() + _titleAt[i], qsizetype(_titleAt[i + 1] - _titleAt[i]));
    }

    std::vector<Entry> _entries;
    std::vector<char16_t> _titleText;
    std::vector<quint32> _titleAt; // one more than there are titles: where each starts, and the end
    QHash<QString, Channel> _channels; // by keyOf(id)
    QHash<QString, QString> _byName;   // folded display name -> channel key
    qint64 _firstMs = 0, _lastMs = 0;

    // Descriptions: in the cache file (a table of one reference per entry,
    // then the texts), or, for a guide built without one, here.
    QString _file;
    quint64 _stamp = 0; // the file's: a file written since holds other texts
    qint64 _tableAt = 0, _blobAt = 0, _blobSize = 0;
    std::vector<quint64> _heldTable;
    QByteArray _heldBlob;
};

// Gathers a guide from the reader's callbacks (on one thread), then builds it.
// With a path, descriptions go to that file as they arrive and build() makes
// it the guide's cache file (written whole or not at all); without one they
// are kept in memory.
class GuideBuilder {
public:
    explicit GuideBuilder(QString cachePath = {}, qint64 savedAtMs = 0);
    ~GuideBuilder();
    GuideBuilder(const GuideBuilder&) = delete;
    GuideBuilder& operator=(const GuideBuilder&) = delete;

    void add(GuideChannel&& channel);
    void add(const XmltvReader::ProgrammeView& programme);
    void add(GuideProgramme&& programme);
    // Null only when nothing could be built; a cache file that could not be
    // written leaves a guide without descriptions (and saved() false).
    [[nodiscard]] std::shared_ptr<const Guide> build();

private:
    // Packed: a week of a large line holds millions of them while it is read.
#pragma pack(push, 4)
    struct Raw {
        qint64 startMs;
        qint64 stopMs; // 0: none given
        quint32 title;
        quint64 description; // offset << 24 | length, 0: none
    };
#pragma pack(pop)
    static_assert(sizeof(Raw) == 28);
    quint32 _title(QByteArrayView utf8);
    quint64 _description(QByteArrayView utf8);
    std::vector<Raw>& _channel(QByteArrayView id);
    void _flush();

    std::unordered_map<std::string, size_t> _channelIds; // keyOf(id) as UTF-8 -> _byChannel
    std::vector<std::pair<QString, std::vector<Raw>>> _byChannel;
    std::string _lastId; // the file's own spelling of the last channel, which the next programme is almost always on
    size_t _lastChannel = 0;
    QHash<QString, QStringList> _names;

    // Titles, stored once: UTF-8 while building, and an open-addressed table over them.
    std::string _titles;
    std::vector<quint32> _titleAt{0};
    std::vector<quint32> _titleSlots;

    // Descriptions as they arrive: a file (or memory), and the recent ones,
    // so a text repeated all through the file is written once.
    QString _path;
    qint64 _savedAtMs = 0;
    std::unique_ptr<QSaveFile> _file;
    bool _failed = false;
    std::string _pending; // not yet written
    QByteArray _held;
    quint64 _blobSize = 0;
    struct Recent {
        size_t hash = 0;
        quint64 ref = 0;
    };
    std::vector<Recent> _recent;
};
