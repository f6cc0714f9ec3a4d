// The live TV channel column with the large fake line's 30,000 channels: the
// UI-thread work of each keystroke in the search field (filtering, the list
// taking the new rows, and painting it), typed and erased letter by letter,
// for names and for channel numbers. Each keystroke must stay under 16 ms.
// Also the paint of one frame after each of many jumps through the list.
// Processor time of the UI thread is the figure that counts on a busy machine.
// The keystrokes are measured twice: names only, then with the programme on
// now under every row (a whole-line guide for half the channels, the short
// guide answering at once for the rest, paced as in the app).
//   live_bench [--rounds N]
#include "core/catalog_data.h"
#include "core/clock.h"
#include "core/guide.h"
#include "core/models.h"
#include "core/now_next.h"
#include "core/xtream.h"
#include "detail.h"
#include "fakeline.h"
#include "ui/brand_theme.h"
#include "ui/channel_list.h"
#include "ui/channel_list_filter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The machine is shared: wall time includes waiting for a core, so each
// figure is also given in this thread's own processor time.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Figures {
    std::vector<double> wall, cpu;
    [[nodiscard]] static double at(std::vector<double> v, double q)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
    }
    // key=value lines for scripts: p90 of the wall and processor times.
    void printKeys(const char* key) const
    {
        std::printf("%s_p90_ms=%.2f\n%s_cpu_p90_ms=%.2f\n", key, at(wall, 0.9), key, at(cpu, 0.9));
    }
    void print(const char* what) const
    {
        std::printf("%-34s %5zu times  median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (cpu max %6.2f ms)\n", what,
                    wall.size(), at(wall, 0.5), at(wall, 0.95), at(wall, 1.0), at(cpu, 1.0));
    }
};

// A short guide as a line answers it, at once: four programmes from an hour ago.
QCoro::Task<QList<EpgEntry>> shortGuideNow(int streamId, qint64 nowMs)
{
    QList<EpgEntry> entries;
    qint64 start = nowMs - 3'600'000 + (streamId % 7) * 60'000;
    for (int i = 0; i < 4; ++i) {
        const qint64 stop = start + 45 * 60'000;
        entries.append({QStringLiteral("Programa %1 del canal %2").arg(i).arg(streamId), QString(),
                        QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(stop)});
        start = stop;
    }
    co_return entries;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyBrandTheme(app);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));

    QElapsedTimer t;
    t.start();
    using namespace fakeline;
    const Catalogue catalogue = Catalogue::generate(CatalogueSize::preset(Size::Large), 7, true, true);
    const std::string json = detail::streamsJson(catalogue, detail::ListKind::Live, "http://127.0.0.1:8080", true, {});
    QList<LiveChannel> channels = LiveChannel::listFrom(QByteArray::fromStdString(json));
    std::printf("large line: %lld channels read in %lld ms\n", qlonglong(channels.size()), qlonglong(t.elapsed()));

    // Names are folded once, when the list is read, as the catalogue does.
    t.restart();
    const auto data = CatalogData::build({}, {}, {}, channels, {}, {});
    std::printf("%-34s %6.2f ms when the list is read\n", "names folded", double(t.nsecsElapsed()) / 1e6);
    const Items<LiveChannel> source(data, data->live.constData(), nullptr, data->live.size(), &data->liveFacts.names);

    ChannelListFilter filter;
    ChannelList list(nullptr, filter);
    list.resize(380, 900);
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);

    // What the screen does on each edit of the field.
    auto keystroke = [&](const QString& text, Figures& figures) {
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = threadMs();
        filter.setQuery(text);
        list.rowsChanged();
        QPainter p(&frame);
        list.viewport()->render(&p);
        p.end();
        figures.wall.push_back(double(wall.nsecsElapsed()) / 1e6);
        figures.cpu.push_back(threadMs() - cpu0);
    };
    auto typeAndErase = [&](const QString& word, Figures& figures) {
        for (int n = 1; n <= word.size(); ++n)
            keystroke(word.left(n), figures);
        for (int n = int(word.size()) - 1; n >= 0; --n)
            keystroke(word.left(n), figures);
    };

    // The list is painted once first, as it is on screen before anyone types.
    filter.setSource(source.withIndex(data, nullptr, 50));
    list.rowsChanged();
    Figures cold, early;
    keystroke(QString(), cold);
    cold.print("first paint of the column (cold)");
    filter.setSource(source);
    list.rowsChanged();
    keystroke(QStringLiteral("c"), early);
    early.print("keystroke at once after a new list");
    keystroke(QString(), early);
    QPainter warm(&frame); // the list is on screen before anyone types
    list.viewport()->render(&warm);
    warm.end();

    const QStringList words = {QStringLiteral("canal deportes"), QStringLiteral("ESPAÑA"),
                               QStringLiteral("noticias 24"), QStringLiteral("zzzz")};
    const QStringList numbers = {QStringLiteral("12345"), QStringLiteral("7"), QStringLiteral("29999")};
    auto measure = [&](const char* label, const char* key) {
        Figures names, digits, all;
        for (int r = 0; r < rounds; ++r) {
            for (const QString& w : words)
                typeAndErase(w, names);
            for (const QString& n : numbers)
                typeAndErase(n, digits);
        }
        std::printf("-- %s\n", label);
        names.print("names typed and erased");
        digits.print("numbers typed and erased");
        all.wall = names.wall;
        all.wall.insert(all.wall.end(), digits.wall.begin(), digits.wall.end());
        all.cpu = names.cpu;
        all.cpu.insert(all.cpu.end(), digits.cpu.begin(), digits.cpu.end());
        all.print("every keystroke (list on screen)");
        std::printf("budget 16 ms: %s\n", Figures::at(all.cpu, 1.0) < 16 ? "met" : "MISSED");
        all.printKeys(key);
    };
    measure("names only", "keystroke");

    // The rows' programmes on now: half the channels in a whole-line guide,
    // the others from short guides that answer at once.
    ManualClock clock(QDateTime::currentMSecsSinceEpoch());
    const qint64 now = clock.nowMs();
    t.restart();
    GuideBuilder builder;
    QHash<int, LiveChannel> byId;
    for (const LiveChannel& c : std::as_const(channels)) {
        byId.insert(c.streamId(), c);
        if (c.epgChannelId().isEmpty() || c.streamId() % 2 == 0)
            continue;
        const QString key = c.epgChannelId().toString();
        builder.add(GuideChannel{key, {c.name().toString()}});
        for (int i = -1; i <= 2; ++i)
            builder.add(GuideProgramme{key, now + i * 1'800'000, now + (i + 1) * 1'800'000,
                                       QStringLiteral("Guía %1 · %2").arg(i).arg(c.name()), QString()});
    }
    const std::shared_ptr<const Guide> guide = builder.build();
    std::printf("%-34s %6.2f ms (%d channels)\n", "guide built", double(t.nsecsElapsed()) / 1e6, guide->channelCount());
    NowNext nowNext(
        clock, [&clock](int streamId) { return shortGuideNow(streamId, clock.nowMs()); },
        [&byId](int streamId) -> std::optional<LiveChannel> {
            const auto found = byId.constFind(streamId);
            return found == byId.cend() ? std::nullopt : std::optional(*found);
        });
    nowNext.setGuide(guide);
    list.setNowNext(&nowNext);
    list.show(); // rows are asked for only while the list is shown
    filter.setQuery(QString());
    list.rowsChanged();
    measure("with the programme on now", "keystroke_nownext");
    int shown = 0;
    for (int row = 0; row < 20 && row < list.count(); ++row)
        shown += nowNext.onNow(filter.at(row).streamId()) != nullptr;
    std::printf("rows with a programme: %d of the first 20, short guides asked: %d\n", shown, nowNext.asked());

    // Jumps through the whole list (a dragged scroll bar): each frame paints
    // rows whose names were never laid out. The jump itself is counted too:
    // it tells the programme service the new rows, which looks up their
    // guide keys and programmes.
    filter.setQuery(QString());
    list.rowsChanged();
    Figures frames;
    QScrollBar* bar = list.verticalScrollBar();
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = threadMs();
        bar->setValue(int((qint64(bar->maximum()) * ((i * 7919) % 300)) / 300));
        QPainter p(&frame);
        list.viewport()->render(&p);
        p.end();
        frames.wall.push_back(double(wall.nsecsElapsed()) / 1e6);
        frames.cpu.push_back(threadMs() - cpu0);
    }
    frames.print("frame after a jump of the scroll bar");
    frames.printKeys("jump_frame_nownext");
    return 0;
}
