// The real program's start, as a subscriber with a stored sign-in meets it:
// MIRALTV started in a home of its own against a fake line (in a process of
// its own), the large one and then the demo one, with a remembered kids
// profile so the shell opens without a choice. The program writes its start-up marks (first frame,
// catalogue ready, shell usable) with the longest stall of its event loop
// between them (and each stall over 16 ms as it ends); times count from the moment this bench starts the process.
//
// The first run has an empty cache (the catalogue downloads from the
// loopback line); the next runs start from the cache it left.
//
//   startup_bench [--runs N] [--line large|demo|both] [--wrap "COMMAND ARGS"]
//
// --wrap starts the program under another one (a profiler) on every run.
//
// Prints key=value lines for each line, those of the demo line with "demo_"
// in front: first_download_ms, first_download_max_stall_ms,
// first_download_ui_cpu_ms (the UI thread's processor time from its start to
// the catalogue's arrival) and first_shell_usable_ms from the first run;
// first_frame_ms, catalog_ready_ms, shell_usable_ms, shell_after_splash_ms
// (the shell's usable moment past the splash's quick intro and its
// cross-fade, both counted from the first frame) and startup_max_stall_ms as
// medians of the others.
#include "core/xtream.h"
#include "shell/splash_screen.h"
#include "ui/theme.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Mark {
    double atMs = 0;    // from the process's start
    double stallMs = 0; // longest loop stall since the previous mark
};
using Marks = std::map<std::string, Mark>;

// What a stored sign-in leaves behind: the line, its password in the older
// clear form (the program moves it into the keyring on its own, so this works
// with or without one), and a kids profile in use, which opens without a choice.
void seedPrefs(const QString& prefsPath, const QString& base)
{
    QDir().mkpath(QFileInfo(prefsPath).path());
    QSettings s(prefsPath, QSettings::IniFormat);
    const QString user = QString::fromLatin1(fakeline::kDemoUser);
    const QString pass = QString::fromLatin1(fakeline::kDemoPass);
    s.setValue(QStringLiteral("user"), user);
    s.setValue(QStringLiteral("dns"), base);
    s.setValue(QStringLiteral("pass"), pass);
    const QString key = Xtream::hostOf(base) + u'|' + user + u'|' + pass;
    s.setValue(QStringLiteral("pf_account"),
               QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()));
    s.setValue(QStringLiteral("pf_id"), 1);
    s.setValue(QStringLiteral("pf_name"), QStringLiteral("Peques"));
    s.setValue(QStringLiteral("pf_kid"), true);
    s.sync();
}

Marks readMarks(const QString& path)
{
    Marks marks;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return marks;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() != 3)
            continue;
        // Stalls are told as they end; a mark also carries the longest since the previous one.
        std::string name = parts[0].toStdString();
        if (name == "stall")
            name += std::to_string(marks.size());
        marks[name] = Mark{parts[1].toDouble(), parts[2].toDouble()};
    }
    return marks;
}

// One start of the program; the marks relative to its start, or nothing on a time-out.
std::optional<Marks> runOnce(const QString& program, const QString& home, const QString& base,
                             const QStringList& wrap = {})
{
    const QString data = home + QStringLiteral("/data");
    seedPrefs(data + QStringLiteral("/MiralTV/MiralTV/prefs.ini"), base);
    const QString trace = home + QStringLiteral("/trace.txt");
    QFile::remove(trace);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("MIRALTV_STARTUP_TRACE"), trace);
    // A panel nobody answers: no notices or offers over the shell.
    env.insert(QStringLiteral("MIRALTV_PANEL"), QStringLiteral("http://127.0.0.1:9/panel"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    const double started = monotonicMs();
    if (wrap.isEmpty()) {
        app.start(program, {});
    } else {
        // For lining a profile up with the marks (perf record -k CLOCK_MONOTONIC).
        std::fprintf(stderr, "started at monotonic %.3f s\n", started / 1e3);
        app.start(wrap.first(), wrap.mid(1) + QStringList{program});
    }
    if (!app.waitForStarted(10'000))
        return std::nullopt;

    Marks marks;
    const double deadline = started + 120'000;
    while (monotonicMs() < deadline) {
        marks = readMarks(trace);
        if (marks.count("catalog_ready") && marks.count("shell_usable") && monotonicMs() > started + 3'000)
            break;
        if (app.state() == QProcess::NotRunning)
            break;
        QThread::msleep(5);
    }
    app.terminate();
    if (!app.waitForFinished(5'000)) {
        app.kill();
        app.waitForFinished();
    }
    if (!marks.count("first_frame") || !marks.count("catalog_ready") || !marks.count("shell_usable"))
        return std::nullopt;
    for (auto& [name, mark] : marks)
        mark.atMs -= started;
    return marks;
}

double median(std::vector<double> v)
{
    return bench::quantile(std::move(v), 0.5);
}

// Between marks after the first frame: before it the loop has not started.
double worstStall(const Marks& m)
{
    double worst = 0;
    for (const auto& [name, mark] : m)
        if (name != "first_frame" && name != "ui_cpu")
            worst = std::max(worst, mark.stallMs);
    return worst;
}

// A first start with an empty cache, then `runs` from the cache it left, on
// a line of `size`; keys start with `prefix`. False when a start failed.
bool measureLine(const QString& program, const char* size, const char* prefix, int runs, const QStringList& wrap)
{
    bench::FakeLineProcess line({QStringLiteral("--size"), QString::fromLatin1(size), QStringLiteral("--no-tls")});
    QTemporaryDir home;
    const auto key = [prefix](const char* name) { return std::string(prefix) + name; };

    const std::optional<Marks> first = runOnce(program, home.path(), line.base(), wrap);
    if (!first)
        return std::fprintf(stderr, "%s line: the first start did not reach the shell and a ready catalogue\n", size),
               false;
    for (const auto& [name, mark] : *first)
        std::fprintf(stderr, "%s line, first run: %s at %.0f ms (longest stall before it %.1f ms)\n", size,
                     name.c_str(), mark.atMs, mark.stallMs);
    std::printf("%s=%.0f\n", key("first_download_ms").c_str(), first->at("catalog_ready").atMs);
    std::printf("%s=%.1f\n", key("first_download_max_stall_ms").c_str(), worstStall(*first));
    if (first->count("ui_cpu"))
        std::printf("%s=%.0f\n", key("first_download_ui_cpu_ms").c_str(), first->at("ui_cpu").stallMs);
    std::printf("%s=%.0f\n", key("first_shell_usable_ms").c_str(), first->at("shell_usable").atMs);
    std::fflush(stdout);

    std::vector<double> frame, ready, usable, over, stall;
    // With the lists on disk the splash ends after its quick intro.
    const double splashEnd = SplashScreen::quickIntroMs + Brand::gateFadeMs;
    for (int r = 0; r < runs; ++r) {
        const std::optional<Marks> m = runOnce(program, home.path(), line.base(), wrap);
        if (!m)
            return std::fprintf(stderr, "%s line: start %d did not reach the shell and a ready catalogue\n", size,
                                r + 1),
                   false;
        frame.push_back(m->at("first_frame").atMs);
        ready.push_back(m->at("catalog_ready").atMs);
        usable.push_back(m->at("shell_usable").atMs);
        over.push_back(m->at("shell_usable").atMs - m->at("first_frame").atMs - splashEnd);
        stall.push_back(worstStall(*m));
        std::fprintf(stderr, "%s line, run %d: first_frame=%.0f catalog_ready=%.0f shell_usable=%.0f stall=%.1f\n",
                     size, r + 1, frame.back(), ready.back(), usable.back(), stall.back());
        for (const auto& [name, mark] : *m)
            if (name.rfind("stall", 0) == 0)
                std::fprintf(stderr, "  stall of %.1f ms ending at %.0f ms\n", mark.stallMs, mark.atMs);
    }
    std::printf("%s=%.0f\n", key("first_frame_ms").c_str(), median(frame));
    std::printf("%s=%.0f\n", key("catalog_ready_ms").c_str(), median(ready));
    std::printf("%s=%.0f\n", key("shell_usable_ms").c_str(), median(usable));
    std::printf("%s=%.0f\n", key("shell_after_splash_ms").c_str(), median(over));
    std::printf("%s=%.1f\n", key("startup_max_stall_ms").c_str(), median(stall));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    QByteArray lines = "both";
    QStringList wrap;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--line")
            lines = argv[++i];
        else if (QByteArray(argv[i]) == "--wrap")
            wrap = QString::fromLocal8Bit(argv[++i]).split(u' ', Qt::SkipEmptyParts);
    }
    if (lines != "both" && lines != "large" && lines != "demo")
        return std::fprintf(stderr, "--line takes large, demo or both\n"), 2;

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/MIRALTV");
    if (!QFileInfo::exists(program))
        return std::fprintf(stderr, "no program at %s\n", qPrintable(program)), 1;
    if (lines != "demo" && !measureLine(program, "large", "", runs, wrap))
        return 1;
    if (lines != "large" && !measureLine(program, "demo", "demo_", runs, wrap))
        return 1;
    return 0;
}
