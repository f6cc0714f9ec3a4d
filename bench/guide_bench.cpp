// The large line's whole guide as XMLTV (about 200 MB, from the fake line in
// a process of its own): the download to a file, then the reading into the
// app's guide on this thread, the way the worker reads it, with the process's
// resident memory before, at its peak while reading, and after; then the
// guide's cache written and read back.
//
//   guide_bench [--size small|demo|large]   (large by default)
//
// Prints key=value lines: xmltv_mb, xmltv_download_ms, xmltv_parse_ms,
// xmltv_parse_peak_mb (the peak above the memory before reading; target
// < 150), guide_held_mb (kept after), guide_channels, guide_programmes,
// guide_cache_mb, guide_cache_save_ms, guide_cache_load_ms.
#include "bench_support.h"

#include "core/guide_store.h"
#include "core/http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString size = QStringLiteral("large");
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--size")
            size = QString::fromLocal8Bit(argv[i + 1]);
    bench::FakeLineProcess line({QStringLiteral("--size"), size, QStringLiteral("--no-tls")});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("xmltv.xml"));

    Http http;
    QElapsedTimer t;
    t.start();
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        HttpRequest request;
        request.url = QUrl(line.base() + QStringLiteral("/xmltv.php?username=demo&password=demo1234"));
        request.maxBytes = 0;
        request.deadline = HttpRequest::Deadline::FirstByte;
        const HttpResponse r = QCoro::waitFor(
            http.stream(std::move(request), [&out](const QByteArray& b) {
                if (out.pos() / (64 << 20) != (out.pos() + b.size()) / (64 << 20))
                    std::fprintf(stderr, "  %lld MB\n", (out.pos() + b.size()) >> 20);
                return out.write(b) == b.size();
            }));
        if (!r.answered || r.status != 200)
            return std::fprintf(stderr, "the guide did not download: %s\n", qPrintable(r.error)), 1;
    }
    std::printf("xmltv_mb=%.0f\n", double(QFile(file).size()) / (1 << 20));
    std::printf("xmltv_download_ms=%lld\n", t.elapsed());
    std::fflush(stdout);

    const double before = statusMb("VmRSS:");
    resetPeak();
    t.restart();
    GuideStore::Parsed parsed = GuideStore::parseFile(file);
    const qint64 parseMs = t.elapsed();
    const double peak = statusMb("VmHWM:");
    const double after = statusMb("VmRSS:");
    if (!parsed.guide)
        return std::fprintf(stderr, "the guide could not be read\n"), 1;
    std::printf("xmltv_parse_ms=%lld\n", parseMs);
    std::printf("xmltv_parse_peak_mb=%.0f\n", peak - before);
    std::printf("guide_held_mb=%.0f\n", after - before);
    std::printf("guide_channels=%d\n", parsed.guide->channelCount());
    std::printf("guide_programmes=%lld\n", qlonglong(parsed.guide->programmeCount()));
    std::printf("guide_skipped=%d\n", parsed.skipped);

    const QString cache = dir.filePath(QStringLiteral("guide.bin"));
    t.restart();
    if (!parsed.guide->save(cache, 0))
        return std::fprintf(stderr, "the cache could not be written\n"), 1;
    std::printf("guide_cache_save_ms=%lld\n", t.elapsed());
    std::printf("guide_cache_mb=%.0f\n", double(QFile(cache).size()) / (1 << 20));
    parsed.guide.reset();
    t.restart();
    const std::shared_ptr<const Guide> loaded = Guide::load(cache);
    std::printf("guide_cache_load_ms=%lld\n", t.elapsed());
    return loaded ? 0 : 1;
}
