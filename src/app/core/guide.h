#pragma once
// The line's whole programme guide, in a form made for a grid over tens of
// thousands of channels: programmes in flat arrays by channel and time,
// titles and descriptions stored once each (a guide repeats them by the
// hundred thousand), read without copies. A Guide never changes once built;
// a new download builds a new one.
#include "core/xmltv.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class Guide {
public:
    struct Programme {
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QStringView title;
        QStringView description;
    };

    // The channel's programmes that overlap [fromMs, toMs), in time order.
    [[nodiscard]] QList<Programme> programmes(QStringView channelKey, qint64 fromMs, qint64 toMs) const;
    // Which of the guide's channels a line's channel is: its "epg_channel_id"
    // when the guide has it, otherwise the guide channel whose display name
    // matches its name (without case or accents); empty when none does.
    [[nodiscard]] QString channelKey(QStringView epgChannelId, QStringView name) const;
    // The span the guide covers, over every channel (0, 0 when empty).
    [[nodiscard]] qint64 firstMs() const { return _firstMs; }
    [[nodiscard]] qint64 lastMs() const { return _lastMs; }
    [[nodiscard]] int channelCount() const { return int(_channels.size()); }
    [[nodiscard]] qint64 programmeCount() const { return qint64(_entries.size()); }
    // Memory held, roughly, in bytes.
    [[nodiscard]] qint64 bytes() const;

    // The cache file: everything in one binary file, written whole or not at all.
    [[nodiscard]] bool save(const QString& path, qint64 savedAtMs) const;
    // Null when the file is missing, damaged or of another version.
    [[nodiscard]] static std::shared_ptr<const Guide> load(const QString& path, qint64* savedAtMs = nullptr);

private:
    friend class GuideBuilder;
    struct Entry {
        qint64 startMs;
        qint32 lengthS;
        quint32 title;       // index in _texts
        quint32 description; // index in _texts
        quint32 spare = 0;   // written as zeros: the cache file holds no stray memory
    };
    static_assert(sizeof(Entry) == 24);
    struct Channel {
        quint32 first = 0; // in _entries
        quint32 count = 0;
    };
    std::vector<Entry> _entries;
    QStringList _texts;
    QHash<QString, Channel> _channels;
    QHash<QString, QString> _byName; // folded display name -> channel id
    qint64 _firstMs = 0, _lastMs = 0;
};

// Gathers a guide from the reader's callbacks (on one thread), then builds it.
class GuideBuilder {
public:
    void add(GuideChannel&& channel);
    void add(GuideProgramme&& programme);
    [[nodiscard]] std::shared_ptr<const Guide> build();

private:
    quint32 _text(QString&& text);

    // What the file gave, texts already stored once: a large guide's own
    // strings would take several times the memory of the built guide.
    struct Raw {
        qint64 startMs;
        qint64 stopMs; // 0: none given
        quint32 title;
        quint32 description;
    };
    QHash<QString, std::vector<Raw>> _byChannel;
    QHash<QString, QStringList> _names;
    QHash<QString, quint32> _textIds;
    QStringList _texts;
};
