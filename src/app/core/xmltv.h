#pragma once
// The line's guide as XMLTV ("xmltv.php"), read as it downloads: fed in
// pieces of any size to a streaming XML parser, it hands out each channel and
// programme as soon as its element is complete and keeps nothing else, so a
// file of gigabytes never sits in memory.
//
// Real guides are not always well formed, and a hostile one may be built to
// hurt. The file's declared encoding is honoured (UTF-8, ISO-8859-1/15 and
// Windows-1252 here, others where the system knows them) and a byte that is
// not text in it becomes U+FFFD; no DTD or external entity is ever loaded;
// the predefined and the common HTML entities ("&nbsp;", "&aacute;" ...) are
// expanded. A broken, unclosed or too deeply nested element is skipped (and
// counted) and reading goes on at the next channel or programme, without
// keeping or reading again what follows it. A programme without a channel,
// a readable start or a title is dropped; one without a stop time gets the
// next one's start on its channel (see GuideTimeline).
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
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
        int skipped = 0; // broken elements, and programmes without a channel, a readable start or a title
    };
    // A programme as the parser holds it: UTF-8 views, valid during the call only.
    struct ProgrammeView {
        QByteArrayView channelId;
        qint64 startMs = 0;
        qint64 stopMs = 0;
        QByteArrayView title;
        QByteArrayView description;
    };

    // Below a channel or programme, elements nest at most this deep; a
    // deeper one is hostile (or broken) and skipped whole.
    static constexpr int maxDepth = 8;
    // Longer texts are cut (at a character): no guide needs more on screen.
    static constexpr qsizetype maxTitleBytes = 1024;
    static constexpr qsizetype maxDescriptionBytes = 16 * 1024;

    XmltvReader();
    ~XmltvReader();
    XmltvReader(const XmltvReader&) = delete;
    XmltvReader& operator=(const XmltvReader&) = delete;

    std::function<void(GuideChannel&&)> onChannel;
    // Either: the views (what the guide's builder takes, without copies), or else owned strings.
    std::function<void(const ProgrammeView&)> onProgrammeView;
    std::function<void(GuideProgramme&&)> onProgramme;

    // Reads what is complete; the rest waits for the next piece.
    void feed(QByteArrayView bytes);
    // The end of the file: an element left open is broken.
    void finish();
    [[nodiscard]] const Stats& stats() const;

    // "YYYYMMDDhhmmss" with an optional "+hhmm"/"-hhmm" offset (UTC without
    // one), seconds or minutes may be missing; milliseconds since the epoch.
    [[nodiscard]] static std::optional<qint64> parseTime(QByteArrayView text);

    struct Parser;

private:
    std::unique_ptr<Parser> _p;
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
