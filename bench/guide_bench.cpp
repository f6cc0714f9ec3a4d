// The programme guide at full size: the large line's 7-day guide (about
// 1 GB of XMLTV) and a guide whose descriptions are all different (3,000
// channels, 8 days, about 340 MB), both from the fake line in a process of
// its own; or any XMLTV file. Each is read the way the app's worker reads it
// (into the guide, its cache file written as it goes), after a bare pass of
// libxml2's xmlTextReader over the same file (guide_bench_libxml2, beside
// this program), with the memory the guide holds once read and with a
// screenful of it shown; then read back from its cache.
//
//   guide_bench [--size small|demo|large] [--file PATH]
//
// Prints key=value lines for each guide, the unique-descriptions one with the
// prefix "unique_": xmltv_mb, xmltv_download_ms, libxml2_reader_ms,
// guide_read_ms (processor time, as libxml2_reader_ms; both also _wall_ms),
// guide_vs_libxml2 (their ratio, target <= 1.0), guide_peak_mb (above the
// memory before reading), guide_held_mb (kept after, with a screenful shown;
// target < 120), guide_channels, guide_programmes, guide_skipped,
// guide_cache_mb, guide_cache_load_ms, guide_loaded_held_mb (the same, read
// from the cache as on the next start).
#include "bench_support.h"

#include "core/guide_store.h"
#include "core/http.h"
#include "core/platform/memory_tuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// VmRSS or VmHWM of this process, in MB.
double statusMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return -1;
}

// Starts a new peak from now (Linux 4.0 and later).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What the grid does with a screen of 40 rows over three hours: every title
// in view, and the focused programme's description on each row walked past.
size_t showScreen(const Guide& guide, qint64 nowMs)
{
    size_t shown = 0;
    const qint64 from = nowMs - 3'600'000, to = nowMs + 2 * 3'600'000;
    QStringList keys = guide.channelKeys();
    keys.sort();
    for (const QString& key : keys.mid(keys.size() / 2, 40)) {
        const QList<Guide::Programme> ps = guide.programmes(key, from, to);
        for (const Guide::Programme& p : ps)
            shown += size_t(p.title.size());
        if (!ps.isEmpty())
            shown += size_t(ps.front().descriptionText().size());
    }
    return shown;
}

bool measure(const QString& xml, const QString& dir, const char* prefix)
{
    const auto out = [prefix](const char* key, const QString& value) {
        std::printf("%s%s=%s\n", prefix, key, qPrintable(value));
        std::fflush(stdout);
    };
    out("xmltv_mb", QString::number(double(QFile(xml).size()) / (1 << 20), 'f', 0));

    // The yardstick first, in a process of its own: its memory is not ours.
    QProcess yardstick;
    yardstick.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    yardstick.start(QCoreApplication::applicationDirPath() + QStringLiteral("/guide_bench_libxml2"), {xml});
    yardstick.waitForFinished(-1);
    double libxml2Ms = -1;
    for (const QByteArray& line : yardstick.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() == 2 && kv[0] == "libxml2_reader_ms")
            libxml2Ms = kv[1].toDouble();
        if (kv.size() == 2 && kv[0].startsWith("libxml2_reader"))
            out(kv[0].constData(), QString::fromLatin1(kv[1]));
    }
    if (libxml2Ms < 0)
        std::fprintf(stderr, "guide_bench_libxml2 gave no figure\n");

    const QString cache = dir + QStringLiteral("/guide.bin");
    memory::releaseFreePages();
    const double before = statusMb("VmRSS:");
    resetPeak();
    QElapsedTimer wall;
    wall.start();
    const double cpu = bench::threadMs();
    GuideStore::Parsed parsed = GuideStore::parseFile(xml, cache, 1);
    memory::releaseFreePages(); // as the app's worker does once the guide is built
    const double readMs = bench::threadMs() - cpu;
    const qint64 readWallMs = wall.elapsed();
    const double peak = statusMb("VmHWM:");
    if (!parsed.guide || parsed.guide->programmeCount() == 0) {
        std::fprintf(stderr, "the guide could not be read\n");
        return false;
    }
    const qint64 nowMs = (parsed.guide->firstMs() + parsed.guide->lastMs()) / 2;
    if (showScreen(*parsed.guide, nowMs) == 0)
        std::fprintf(stderr, "nothing on screen\n");
    const double held = statusMb("VmRSS:") - before;
    out("guide_read_ms", QString::number(readMs, 'f', 0));
    out("guide_read_wall_ms", QString::number(readWallMs));
    if (libxml2Ms > 0)
        out("guide_vs_libxml2", QString::number(readMs / libxml2Ms, 'f', 2));
    out("guide_peak_mb", QString::number(peak - before, 'f', 0));
    out("guide_held_mb", QString::number(held, 'f', 0));
    out("guide_channels", QString::number(parsed.guide->channelCount()));
    out("guide_programmes", QString::number(parsed.guide->programmeCount()));
    out("guide_skipped", QString::number(parsed.skipped));
    out("guide_cache_mb", QString::number(double(QFile(cache).size()) / (1 << 20), 'f', 0));

    parsed.guide.reset();
    memory::releaseFreePages();
    const double beforeLoad = statusMb("VmRSS:");
    wall.restart();
    const std::shared_ptr<const Guide> loaded = Guide::load(cache);
    out("guide_cache_load_ms", QString::number(wall.elapsed()));
    if (!loaded)
        return false;
    showScreen(*loaded, nowMs);
    out("guide_loaded_held_mb", QString::number(statusMb("VmRSS:") - beforeLoad, 'f', 0));
    return true;
}

// Downloads the fake line's guide of `query` to `file`.
bool download(const QString& base, const QString& query, const QString& file, const char* prefix)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    Http http;
    QElapsedTimer t;
    t.start();
    HttpRequest request;
    request.url = QUrl(base + QStringLiteral("/xmltv.php?username=demo&password=demo1234") + query);
    request.maxBytes = 0;
    request.deadline = HttpRequest::Deadline::FirstByte;
    const HttpResponse r = QCoro::waitFor(http.stream(std::move(request), [&out](const QByteArray& b) {
        if (out.pos() / (256 << 20) != (out.pos() + b.size()) / (256 << 20))
            std::fprintf(stderr, "  %lld MB\n", (out.pos() + b.size()) >> 20);
        return out.write(b) == b.size();
    }));
    if (!r.answered || r.status != 200) {
        std::fprintf(stderr, "the guide did not download: %s\n", qPrintable(r.error));
        return false;
    }
    std::printf("%sxmltv_download_ms=%lld\n", prefix, t.elapsed());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString size = QStringLiteral("large"), file;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--size")
            size = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--file")
            file = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir dir;
    if (!file.isEmpty())
        return measure(file, dir.path(), "") ? 0 : 1;

    bench::FakeLineProcess line({QStringLiteral("--size"), size, QStringLiteral("--no-tls")});
    const QString xml = dir.filePath(QStringLiteral("xmltv.xml"));
    // One at a time: two of them would not fit many a disk.
    if (!download(line.base(), QStringLiteral("&days=7"), xml, "") || !measure(xml, dir.path(), ""))
        return 1;
    QFile::remove(xml);
    if (!download(line.base(), QStringLiteral("&days=8&channels=3000&unique=1"), xml, "unique_") ||
        !measure(xml, dir.path(), "unique_"))
        return 1;
    return 0;
}
