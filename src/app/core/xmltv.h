#pragma once
// The line's guide as XMLTV ("xmltv.php"), read as it downloads: fed in
// pieces of any size, it hands out each channel and programme as soon as its
// element is complete and keeps nothing else, so a file of hundreds of
// megabytes never sits in memory. Real guides are not always well formed: a
// broken element is skipped (and counted) and reading goes on at the next
// one; a programme without a stop time gets the next one's start on its
// channel (see GuideTimeline).
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

struct GuideChannel {
    QString id;          // the XMLTV channel id, what "epg_channel_id" names
    QStringList names;   // its display names, in the file's order
};

struct GuideProgramme {
    QString channelId;
    qint64 startMs = 0; // UTC, milliseconds since the epoch
    qint64 stopMs = 0;  // 0: the file gave none (or one that could not be read)
    QString title;
    QString description;

    friend bool operator==(const GuideProgramme&, const GuideProgramme&) = default;
};

class XmltvReader {
public:
    struct Stats {
        int channels = 0;
        int programmes = 0;
        int skipped = 0; // broken elements, and programmes without a readable start
    };

    std::function<void(GuideChannel&&)> onChannel;
    std::function<void(GuideProgramme&&)> onProgramme;

    // Reads what is complete; the rest waits for the next piece.
    void feed(QByteArrayView bytes);
    // The end of the file: an element left open is broken.
    void finish();
    [[nodiscard]] const Stats& stats() const { return _stats; }

    // "YYYYMMDDhhmmss" with an optional "+hhmm"/"-hhmm" offset (UTC without
    // one), seconds or minutes may be missing; milliseconds since the epoch.
    [[nodiscard]] static std::optional<qint64> parseTime(QByteArrayView text);

private:
    void _drain(bool atEnd);
    void _element(QByteArrayView element, bool programme);

    QByteArray _buffer;
    qsizetype _read = 0; // what of _buffer is done with
    Stats _stats;
};

// One channel's programmes in time order: the same start given twice keeps
// the later one, a missing stop takes the next programme's start (the last
// one's takes its start plus lastLengthMs), and programmes that end before
// they start are dropped.
// Works on any list of records with `startMs` and `stopMs`.
struct GuideTimeline {
    static constexpr qint64 lastLengthMs = 60 * 60 * 1000;

    template <class List>
    [[nodiscard]] static List tidy(List programmes)
    {
        using P = typename List::value_type;
        // Ending before they start: no place in the timeline, and no say in the others' ends.
        programmes.erase(std::remove_if(programmes.begin(), programmes.end(),
                                        [](const P& p) { return p.stopMs != 0 && p.stopMs <= p.startMs; }),
                         programmes.end());
        // Stable, so that of two programmes at the same start the file's later one is last.
        std::stable_sort(programmes.begin(), programmes.end(),
                         [](const P& a, const P& b) { return a.startMs < b.startMs; });
        List out;
        out.reserve(programmes.size());
        for (P& p : programmes) {
            if (!out.empty() && out.back().startMs == p.startMs)
                out.back() = std::move(p);
            else
                out.push_back(std::move(p));
        }
        for (size_t i = 0; i < size_t(out.size()); ++i)
            if (out[i].stopMs == 0)
                out[i].stopMs = i + 1 < size_t(out.size()) ? out[i + 1].startMs : out[i].startMs + lastLengthMs;
        return out;
    }
};
