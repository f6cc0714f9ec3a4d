// The catalogue loaded from a cache directory, the way the app loads it at start
// (worker parse, kids rules, indexes), against a bare simdjson pass over the same
// files; then search, the kids switch and the longest stall of the UI thread.
//
//   catalog_bench --generate DIR          write the large fake line's six lists to DIR
//   catalog_bench --download              a first load of the large line from fakeline
//   catalog_bench DIR [QUERIES] [--runs N]
//
// DIR holds "live_cat.json" ... "series.json" (and "meta.json"), as the cache
// stores them. QUERIES has one search per line. Each timed load and bare pass
// runs in a process of its own, so that neither inherits the other's memory.
#include "core/catalog.h"
#include "core/clock.h"
#include "core/http.h"
#include "core/kids.h"
#include "core/platform/prefs.h"
#include "core/platform/secret_store.h"
#include "core/session.h"
#include "detail.h"
#include "fakeline.h"
#include "large_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <simdjson.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// File names without ".json", read by barePass in this order. A name whose file cannot be read
// makes the whole bare pass report -1.
const char* const kKeys[] = {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"};

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's samples in the order they were run. An even count
// gives the upper of the two middle values (4 samples pick v[2]), and no samples give 0, as with
// "--runs 0".
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Nearest rank, without interpolation: 31 samples at p = 0.9 give 0.9 * 30 + 0.5 = 27.5, cut to
// index 27, the 28th smallest. The min keeps the index inside the vector; no samples give 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// "VmHWM" or "VmRSS" of this process, in MB.
double statusMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The key must start the line. After it stod skips the blanks and stops at the unit, and
        // the kernel's figure is in kB: 204800 becomes 200.0. A key that is not found ends in 0.
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key) + 1)) / 1024.0;
    }
    return 0;
}

// Writing 5 to clear_refs makes Linux lower the peak resident size (VmHWM) to the present one, so
// a later reading covers only what came after this call. The temporary stream closes at the end of
// the statement, which is what flushes the write.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int generate(const QString& dir)
{
    QDir().mkpath(dir);
    const std::optional<LargeLine> line = writeLargeLine(dir);
    if (!line)
        return std::fprintf(stderr, "cannot write to %s\n", qPrintable(dir)), 1;
    std::printf("wrote %zu channels, %zu movies, %zu series (%.1f MB) to %s\n", line->channels, line->movies,
                line->series, double(line->bytes) / 1e6, qPrintable(dir));
    return 0;
}

// One std::string per field of every element, with nothing else done.
double barePass(const QString& dir, size_t* fields = nullptr)
{
    namespace od = simdjson::ondemand;
    QElapsedTimer t;
    t.start();
    // Keeps the strings of all lists alive until the time has been taken, so freeing them is not
    // part of the figure.
    std::vector<std::vector<std::string>> lists;
    for (const char* key : kKeys) {
        const std::string path = (dir + u'/' + QLatin1String(key) + QStringLiteral(".json")).toStdString();
        simdjson::padded_string text;
        // One unreadable file ends the pass with -1 and leaves *fields unwritten, which is why the
        // caller that wants the count starts it at 0.
        if (simdjson::padded_string::load(path).get(text) != simdjson::SUCCESS)
            return -1;
        // The on-demand parser reads lazily from the text, so both text and parser must outlive
        // the document and every value taken from it.
        od::parser parser;
        std::vector<std::string> out;
        od::document doc;
        od::array array;
        // A file that does not hold an array counts as an empty list; the pass goes on with the
        // next one.
        if (parser.iterate(text).get(doc) != simdjson::SUCCESS || doc.get_array().get(array) != simdjson::SUCCESS) {
            lists.push_back(std::move(out));
            continue;
        }
        for (auto element : array) {
            od::object object;
            if (element.get_object().get(object) != simdjson::SUCCESS)
                continue;
            for (auto member : object) {
                od::field f;
                // An error inside an object leaves that object but keeps the fields already copied
                // from it.
                if (std::move(member).get(f) != simdjson::SUCCESS)
                    break;
                std::string_view s;
                od::json_type type;
                if (f.value().type().get(type) != simdjson::SUCCESS)
                    break;
                // Strings are unescaped. Any other value is taken as its raw token, so a number
                // keeps its digits as text and a nested array or object counts as one field,
                // represented by its opening bracket.
                if (type != od::json_type::string)
                    s = f.value().raw_json_token();
                else if (f.value().get_string().get(s) != simdjson::SUCCESS)
                    break;
                // The view points into the parser's or the file's buffer, both gone at the end of
                // this turn of the loop, so the text has to be copied here.
                out.emplace_back(s);
            }
        }
        lists.push_back(std::move(out));
    }
    // Read before the fields are counted, so asking for the count does not change the time.
    const double ms = msSince(t);
    if (fields) {
        *fields = 0;
        for (const auto& l : lists)
            *fields += l.size();
    }
    return ms;
}

// Every read answers Missing and every write is refused, so the benchmark neither picks up a login
// from the machine's secret store nor leaves one there.
class NoSecrets final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString) override { co_return SecretRead{SecretRead::Status::Missing, {}}; }
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

// A catalogue whose cache directory is `dir`: the signed-out session's account
// key names a link to it.
struct Bench {
    // An empty `dir` leaves the cache to the catalogue.
    explicit Bench(const QString& dir)
        : prefs(home.filePath(QStringLiteral("prefs.ini"))), session(nullptr, http, prefs, secrets),
          catalog(session, Clock::system(), home.path())
    {
        if (dir.isEmpty())
            return;
        // Creating a link does not create its parent directory, so "cache" has to exist first.
        QDir().mkpath(home.filePath(QStringLiteral("cache")));
        const QString link = home.filePath(QStringLiteral("cache/") + session.cacheId());
        // The target is made absolute because a relative one would be resolved from the link's own
        // directory, not from where the program was started.
        QFile::link(QDir(dir).absolutePath(), link);
    }

    // The order of the members matters: the preferences' path comes from home, the session is
    // built on http, prefs and secrets, and the catalogue on the session. Destruction runs the
    // other way, so the directory goes last.
    QTemporaryDir home;
    Http http;
    Prefs prefs;
    NoSecrets secrets;
    Session session;
    Catalog catalog;
};

// The two maxima are kept separately and may come from different gaps. Both stay 0 when load is
// told not to watch.
struct LoadFigures {
    double ms = 0;
    double longestStallMs = 0; // between two turns of the event loop
    double longestBusyMs = 0;  // of which the UI thread was running
};

// Counts only the calling thread, so neither the worker's parse nor time spent waiting for a
// processor is in it. For example, 2 s and 500,000,000 ns give 2500.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Loads as the signed-in gate does and waits, measuring how long the event loop
// goes without turning meanwhile.
LoadFigures load(Catalog& catalog, bool watchStalls)
{
    LoadFigures f;
    QElapsedTimer t;
    QElapsedTimer sinceTick;
    QTimer ticker;
    // The timer's period is also the floor of the gap figure: an idle loop still shows gaps of
    // about 1 ms.
    ticker.setInterval(1);
    double cpuAtTick = threadCpuMs();
    const auto tick = [&] {
        f.longestStallMs = std::max(f.longestStallMs, msSince(sinceTick));
        f.longestBusyMs = std::max(f.longestBusyMs, threadCpuMs() - cpuAtTick);
        // Both marks move together, so the next wall time and processor time cover the same gap.
        sinceTick.restart();
        cpuAtTick = threadCpuMs();
    };
    QObject::connect(&ticker, &QTimer::timeout, tick);
    t.start();
    sinceTick.start();
    if (watchStalls)
        ticker.start();
    // An event loop that sleeps between events, as the app's does.
    QEventLoop loop;
    // Connected before the load starts, so no change is missed. Any status but Loading ends the
    // wait, failure included, so callers that need the catalogue check for Ready themselves.
    QObject::connect(&catalog, &Catalog::statusChanged, &loop, [&] {
        if (catalog.status() != CatalogStatus::Loading)
            loop.quit();
    });
    catalog.ensureLoaded();
    // A quit that comes before exec has no effect, so entering the loop after a load that had
    // already ended would wait forever.
    if (catalog.status() == CatalogStatus::Loading)
        loop.exec();
    f.ms = msSince(t);
    // Closes the last gap by hand: the loop quits before the timer can report the stretch in which
    // the load finished.
    if (watchStalls)
        tick();
    ticker.stop();
    return f;
}

// Runs fn in a child process and hands back the number it reports.
double inChild(const std::function<double()>& fn)
{
    // fds[0] is the reading end, kept by the parent; fds[1] is the writing end, kept by the child.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double v = fn();
        (void)!write(fds[1], &v, sizeof v);
        // Leaves without the exit handlers and without flushing stdio, so output buffered before
        // the fork is not printed a second time by the child.
        _exit(0);
    }
    // The parent has to drop its copy of the writing end. Otherwise a child that died without
    // reporting would leave the read below waiting forever instead of seeing the end of the pipe
    // and giving -1.
    close(fds[1]);
    double v = -1;
    if (read(fds[0], &v, sizeof v) != sizeof v)
        v = -1;
    close(fds[0]);
    // Reaps the child, so it has fully exited before the next timed run starts.
    waitpid(pid, nullptr, 0);
    return v;
}

// The first load of a large line from fakeline: download, parse, store.
int download(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer t;
    t.start();
    fakeline::Options options;
    options.size = fakeline::Size::Large;
    fakeline::Server server(options);
    if (!server.start(0))
        return std::fprintf(stderr, "fakeline could not start\n"), 1;
    std::printf("fakeline: large line generated and listening in %.0f ms\n", msSince(t));
    // With no directory to link, the cache lies in a fresh temporary home and starts empty, so the
    // load has to download.
    Bench b(QString{});
    QEventLoop signIn;
    // The task holds the login and the loop itself, not a lambda's closure:
    // a temporary closure is gone by the time the coroutine resumes.
    const auto loginThenQuit = [](Session& session, QString base, QEventLoop& loop) -> QCoro::Task<void> {
        co_await session.login(QString::fromLatin1(fakeline::kDemoUser), QString::fromLatin1(fakeline::kDemoPass),
                               base);
        loop.quit();
    };
    loginThenQuit(b.session, QString::fromStdString(server.baseUrl()), signIn);
    // As in load, a quit before exec would be lost, so the loop is entered only when the login did
    // not finish at once.
    if (b.session.state() != SessionState::LoggedIn)
        signIn.exec();
    QElapsedTimer steps;
    steps.start();
    QObject::connect(&b.catalog, &Catalog::progressChanged, [&] {
        // Progress may be signalled again with the same text; a line is printed only when the text
        // differs from the last one. Times count from after the sign-in.
        static QString last;
        if (b.catalog.progressText() != last) {
            last = b.catalog.progressText();
            std::printf("  %7.0f ms  %s\n", msSince(steps), qPrintable(last));
        }
    });
    const LoadFigures f = load(b.catalog, true);
    if (b.catalog.status() != CatalogStatus::Ready)
        return std::fprintf(stderr, "download failed: %s\n", qPrintable(b.catalog.errorText().value_or(QString()))), 1;
    std::printf("download of %lld channels, %lld movies, %lld series: %.0f ms; UI thread: longest gap %.2f ms, "
                "longest run within one gap %.2f ms\n",
                (long long)b.catalog.live().size(), (long long)b.catalog.movies().size(),
                (long long)b.catalog.series().size(), f.ms, f.longestStallMs, f.longestBusyMs);
    // The client lets go of its kept connections while the server is still running, and only then
    // is the server stopped.
    b.http.clearConnectionCache();
    server.stop();
    return 0;
}

// Drops debug messages and sends the rest to stderr, so stdout carries just the benchmark's own
// lines.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quiet);
    QString dir;
    QString queriesPath;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // This and "--download" act as soon as they are met, so arguments after them are not used.
        if (arg == QLatin1String("--generate") && i + 1 < argc)
            return generate(QString::fromLocal8Bit(argv[++i]));
        if (arg == QLatin1String("--download"))
            return download(argc, argv);
        // With 0 runs the timed children and the field count are skipped, and the medians print as
        // 0. Text that is not a number also gives 0.
        if (arg == QLatin1String("--runs") && i + 1 < argc)
            runs = std::max(0, std::atoi(argv[++i]));
        else if (dir.isEmpty())
            dir = arg;
        else
            queriesPath = arg;
    }
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: catalog_bench --generate DIR\n"
                             "       catalog_bench --download\n"
                             "       catalog_bench DIR [QUERIES] [--runs N]\n");
        return 2;
    }

    // Timed runs first, each in a fresh process, before this one grows.
    std::vector<double> loads;
    std::vector<double> bares;
    // Loads and bare passes alternate, so a slow spell of the machine tends to touch both figures
    // rather than one.
    for (int r = 0; r < runs; ++r) {
        loads.push_back(inChild([&] {
            QCoreApplication app(argc, argv);
            Bench b(dir);
            return load(b.catalog, false).ms;
        }));
        bares.push_back(inChild([&] { return barePass(dir); }));
    }
    // One more pass just for the count, also in a child, so its strings never enter this process's
    // memory figures. The count travels as a double, exact up to 2^53.
    const auto fields = runs == 0 ? 0 : size_t(inChild([&] {
        size_t n = 0;
        barePass(dir, &n);
        return double(n);
    }));

    // Created after the last fork. A fork copies only the calling thread, so each loading child
    // makes its own application object instead of inheriting this one.
    QCoreApplication app(argc, argv);
    Bench b(dir);
    const double baseline = statusMb("VmRSS:");
    // Comes after the baseline and right before the load, so the peak belongs to the load. Both
    // later readings are taken before the kids switch and the searches can add to them.
    resetPeak();
    const LoadFigures here = load(b.catalog, true);
    const double peak = statusMb("VmHWM:");
    const double held = statusMb("VmRSS:");
    if (b.catalog.status() != CatalogStatus::Ready) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(b.catalog.errorText().value_or(QStringLiteral("?"))));
        return 1;
    }
    Catalog& catalog = b.catalog;

    // The kids switch, as the shell makes it: on (defaults), then off.
    std::vector<double> on;
    std::vector<double> off;
    qsizetype kidsVisible = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        catalog.setKidRules(KidRules::fromConfig(Json()));
        on.push_back(msSince(t));
        // Read while the rules are on, because these lists hold only what the rules let through.
        kidsVisible = catalog.live().size() + catalog.movies().size() + catalog.series().size();
        t.restart();
        // The last round also ends here, so the searches and final counts below run with the rules
        // off.
        catalog.setKidRules(std::nullopt);
        off.push_back(msSince(t));
    }

    QStringList queries;
    if (!queriesPath.isEmpty()) {
        QFile f(queriesPath);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return std::fprintf(stderr, "cannot read %s\n", qPrintable(queriesPath)), 1;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Trimming only decides whether a line is blank. The query keeps its own spaces, so
            // one ending in a space is searched that way.
            if (!line.trimmed().isEmpty())
                queries << QString::fromUtf8(line);
        }
    }

    const double loadMs = median(loads);
    const double bareMs = median(bares);
    std::printf("catalogue: %lld channels, %lld movies, %lld series; %lld/%lld/%lld categories\n",
                (long long)catalog.allLive().size(), (long long)catalog.allMovies().size(),
                (long long)catalog.allSeries().size(), (long long)catalog.allLiveCategories().size(),
                (long long)catalog.allMovieCategories().size(), (long long)catalog.allSeriesCategories().size());
    std::printf("load from the cache (read, worker parse, kids rules, indexes): median %.1f ms of", loadMs);
    for (double v : loads)
        std::printf(" %.1f", v);
    std::printf("; in this process %.1f ms\n", here.ms);
    std::printf("bare simdjson pass (%zu fields, one std::string each): median %.1f ms of", fields, bareMs);
    for (double v : bares)
        std::printf(" %.1f", v);
    std::printf("\n");
    std::printf("memory: peak %.1f MB, held %.1f MB after the load (process before loading: %.1f MB)\n", peak, held,
                baseline);
    std::printf("UI thread during the load: longest gap between two turns of its event loop %.2f ms; longest time "
                "it ran within one gap %.2f ms (the rest of a gap is waiting for a processor)\n",
                here.longestStallMs, here.longestBusyMs);
    std::printf("kids rules on: median %.2f ms, max %.2f ms (%lld items visible); off: median %.2f ms, max %.2f ms\n",
                median(on), *std::max_element(on.begin(), on.end()), (long long)kidsVisible, median(off),
                *std::max_element(off.begin(), off.end()));

    std::vector<double> all;
    for (const QString& q : std::as_const(queries)) {
        std::vector<double> times;
        SearchResults hits;
        // An odd number of runs gives a true middle: median picks index 15, with 15 samples on
        // each side.
        for (int i = 0; i < 31; ++i) {
            QElapsedTimer t;
            t.start();
            // From the second run on, the time includes releasing the previous run's hits.
            hits = catalog.search(q);
            times.push_back(msSince(t));
        }
        // Pools every sample, so the closing percentiles are over all searches, not an average of
        // each query's own.
        all.insert(all.end(), times.begin(), times.end());
        std::printf("search %-24s %3lld/%3lld/%3lld hits  p50 %.3f ms  p90 %.3f ms\n",
                    qPrintable(QLatin1Char('"') + q + QLatin1Char('"')), (long long)hits.live.size(),
                    (long long)hits.movies.size(), (long long)hits.series.size(), median(times),
                    percentile(times, 0.9));
    }

    std::printf("counts live=%lld movies=%lld series=%lld\n", (long long)catalog.live().size(),
                (long long)catalog.movies().size(), (long long)catalog.series().size());
    std::printf("load_ms=%.1f peak_mb=%.1f held_mb=%.1f\n", loadMs, peak, held);
    // The guard covers a bare figure of 0 (no runs) or -1 (a failed pass), for which the ratio
    // prints as 0.00. A load of 900 ms against a pass of 300 ms prints 3.00.
    std::printf("bare_simdjson_ms=%.1f ratio=%.2f\n", bareMs, bareMs > 0 ? loadMs / bareMs : 0.0);
    std::printf("search_p50_ms=%.3f search_p90_ms=%.3f\n", median(all), percentile(all, 0.9));
    return 0;
}
