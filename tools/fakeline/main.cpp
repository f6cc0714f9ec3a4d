// fakeline [--port N] [--size small|demo|large] [--seed N] [--movie-seconds N] [--speed-mbps N] [--clean]
//          [--stray-elements] [--no-signal-tests] [--no-demo-profiles] [--state DIR] [--max-connections N]
//          [--enforce-connections] [--fault PATH[:ACTION]:EFFECT]...
//          [--no-tls] [--tls-port N] [--cert FILE] [--installer-no-length]
//          [--installer-rate BYTES] [--installer-wrong-digest] [--installer-break]
//          [--request-log FILE] [--installer-file FILE]
// Prints the base URL, then the demo account, then the TLS base URL, the
// certificate to trust and the installer's log, and serves until SIGINT/SIGTERM.
#include "fakeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// One line per request so far: "METHOD path action user-agent", rewritten
// whole a few times a second so a watcher never reads half a line.
void writeRequestLog(const fakeline::Server& server, const std::string& path)
{
    // The list is built under a second name in the same folder and takes the real name only once
    // closed, so a reader of "req.log" finds the previous list or the new one while "req.log.part"
    // is still growing.
    const std::string partial = path + ".part";
    FILE* out = std::fopen(partial.c_str(), "w");
    // A file that cannot be opened costs this round only: nothing is reported, and the logger
    // thread in main tries again on its next turn.
    if (!out)
        return;
    // requests() returns its own vector, so the loop walks a snapshot while the server goes on
    // receiving. A request with no action or no User-Agent still gets its line, with nothing after
    // the equals sign.
    for (const fakeline::Request& r : server.requests())
        std::fprintf(out, "%s %s action=%s user-agent=%s\n", r.method.c_str(), r.path.c_str(),
                     r.param("action").c_str(), r.header("User-Agent").c_str());
    std::fclose(out);
    // On POSIX systems rename replaces an existing target in one step, which is why the old file
    // is not removed first.
    std::rename(partial.c_str(), path.c_str());
}

// Returns the exit status for a bad command line, so main can leave with "return usage()". It is
// 2, apart from the 1 main gives when it cannot listen.
int usage()
{
    std::fprintf(stderr,
                 "usage: fakeline [--port N] [--size small|demo|large] [--seed N] [--movie-seconds N]\n"
                 "                [--speed-mbps N] [--clean] [--stray-elements] [--no-signal-tests]\n"
                 "                [--no-demo-profiles] [--state DIR] [--max-connections N] [--enforce-connections]\n"
                 "                [--fault PATH[:ACTION]:EFFECT]... [--no-tls] [--tls-port N] [--cert FILE]\n"
                 "                [--installer-no-length] [--installer-rate BYTES] [--installer-wrong-digest]\n"
                 "                [--installer-break] [--catchup path|script|both] [--request-log FILE]\n"
                 "                [--installer-file FILE]\n"
                 "  --port N           listen on 127.0.0.1:N; 0 (the default) picks a free port\n"
                 "  --tls-port N       serve the same routes over TLS on 127.0.0.1:N (default: the\n"
                 "                     plain port + 1, or a free one when that is 0)\n"
                 "  --cert FILE        write the TLS side's certificate (made at start) to FILE as\n"
                 "                     PEM; by default to a file in a temporary folder, printed\n"
                 "  --no-tls           plain HTTP only\n"
                 "  --request-log FILE write every request so far to FILE (method, path, action,\n"
                 "                     User-Agent), refreshed five times a second\n"
                 "  --installer-no-length     send the update installer chunked, with no length\n"
                 "  --installer-rate BYTES    send it no faster than BYTES a second\n"
                 "  --installer-wrong-digest  advertise a digest the installer does not have\n"
                 "  --installer-break         announce its whole length, drop the connection half-way\n"
                 "  --installer-file FILE     serve FILE as the installer instead of the shell script\n"
                 "  --speed-mbps N     panel/velocidad.bin's rate, shared by its downloads (default 50)\n"
                 "  --catchup FORMS    the catch-up forms answered: /timeshift/... (path),\n"
                 "                     /streaming/timeshift.php (script), or both (the default)\n"
                 "  --clean            send every element in its tidy form\n"
                 "  --stray-elements   slip a text element near the start of each full stream list,\n"
                 "                     as some panels do (off by default)\n"
                 "  --max-connections N  the demo account's simultaneous streams (default 4; 0: none given)\n"
                 "  --enforce-connections  refuse a live stream (403) past that many open ones\n"
                 "  --state DIR        keep the panel's profiles and their libraries in DIR across runs\n"
                 "                     (created when missing); without it they last one run\n"
                 "  --no-demo-profiles  start a new panel without the demo account's two profiles\n"
                 "                     (\"Ana\", and \"Niños\" for kids) and their favourites; a panel\n"
                 "                     whose DIR already holds profiles never gets them\n"
                 "  --no-signal-tests  leave out the streams that fail on purpose: the live category\n"
                 "                     and the film category \"PRUEBAS DE SEÑAL\" (\"Canal de prueba:\n"
                 "                     caído\" 404, \"sin respuesta\" never answers, \"se congela\" stalls,\n"
                 "                     \"se corta\" ends after a few seconds, \"no es video\" a web page;\n"
                 "                     \"Película de prueba: no carga\" 404, \"se corta\" ends early)\n"
                 "  EFFECT: an HTTP status (500), html, hang, cut, delay=MS, stall=BYTES, end=BYTES\n"
                 "  PATH may end in * to match a prefix (/img/*); stream paths are\n"
                 "  /live/USER/PASS/ID.ts and /movie/USER/PASS/ID.EXT\n"
                 "  panel/fallas.php keeps every report posted to it and prints none\n");
    return 2;
}

bool parseFault(const std::string& text, fakeline::Fault& fault)
{
    size_t last = text.rfind(':');
    // Without a colon there is no effect, and a colon in first place (":500") would leave the path
    // empty; both are refused.
    if (last == std::string::npos || last == 0)
        return false;
    std::string effect = text.substr(last + 1);
    std::string target = text.substr(0, last);
    size_t colon = target.find(':');
    // With no second colon `colon` is npos, and substr then takes the whole target as the path.
    fault.path = target.substr(0, colon);
    if (colon != std::string::npos)
        fault.action = target.substr(colon + 1);
    // Named effects are tried first, and the numbers added to c_str() skip the prefix: 6
    // characters for "delay=" and "stall=", 4 for "end=". Whatever is left is read as a status,
    // and atoi gives 0 for a word, so a misspelt effect falls under 100 and is refused just as
    // "99" is.
    if (effect == "html")
        fault.htmlBody = true;
    else if (effect == "hang")
        fault.noAnswer = true;
    else if (effect == "cut")
        fault.closeMidBody = true;
    else if (effect.rfind("delay=", 0) == 0)
        fault.delayMs = std::atoi(effect.c_str() + 6);
    else if (effect.rfind("stall=", 0) == 0)
        fault.stallAfterBytes = std::atoll(effect.c_str() + 6);
    else if (effect.rfind("end=", 0) == 0)
        fault.endAfterBytes = std::atoll(effect.c_str() + 4);
    else if ((fault.status = std::atoi(effect.c_str())) < 100)
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    fakeline::Options options;
    // These values differ from the library's own defaults (small catalogue, no signal tests, demo
    // profiles or TLS). They are set before the arguments are read, so the switches below can
    // still change them.
    options.size = fakeline::Size::Demo;
    options.panelConfig = fakeline::Server::demoPanelConfig();
    options.signalTests = true;
    options.demoProfiles = true;
    options.tls = true;
    int port = 0;
    // -1 means the option was not given, which 0 cannot say because it asks for a free port. Left
    // at -1, the TLS port follows the plain one: --port 8080 gives 8081, while 0 or 65535 gives 0.
    int tlsPort = -1;
    // -1 again means not given, since 0 is a real choice here: an account that states no limit.
    int maxConnections = -1;
    std::vector<fakeline::Fault> faults;
    std::string requestLog;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch and ends in usage().
        // Otherwise the next word is consumed by ++i as the value, whatever it looks like.
        bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            std::string size = argv[++i];
            if (size == "small")
                options.size = fakeline::Size::Small;
            else if (size == "demo")
                options.size = fakeline::Size::Demo;
            else if (size == "large")
                options.size = fakeline::Size::Large;
            else
                return usage();
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--movie-seconds" && hasValue) {
            options.movieSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--speed-mbps" && hasValue) {
            // The floor keeps the rate above zero, also for text that atof reads as 0.
            options.speedMbps = std::max(0.01, std::atof(argv[++i]));
        } else if (arg == "--clean") {
            options.quirks = false;
        } else if (arg == "--stray-elements") {
            options.strayElements = true;
        } else if (arg == "--state" && hasValue) {
            options.stateDir = argv[++i];
        } else if (arg == "--max-connections" && hasValue) {
            // Negative values become 0, so the command line can never produce the -1 that stands
            // for "not given".
            maxConnections = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--enforce-connections") {
            options.enforceConnections = true;
        } else if (arg == "--catchup" && hasValue) {
            const std::string forms = argv[++i];
            // Both flags are assigned anew, so "path" also turns the script form off. An unknown
            // word leaves both false, which the check below turns into a usage error.
            options.catchupPath = forms == "path" || forms == "both";
            options.catchupScript = forms == "script" || forms == "both";
            if (!options.catchupPath && !options.catchupScript)
                return usage();
        } else if (arg == "--no-signal-tests") {
            options.signalTests = false;
        } else if (arg == "--no-demo-profiles") {
            options.demoProfiles = false;
        } else if (arg == "--no-tls") {
            options.tls = false;
        } else if (arg == "--tls-port" && hasValue) {
            tlsPort = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--cert" && hasValue) {
            options.certificatePath = argv[++i];
        } else if (arg == "--installer-no-length") {
            options.installer.contentLength = false;
        } else if (arg == "--installer-rate" && hasValue) {
            // 0 leaves the rate unlimited. The literal is 0ll because std::max needs both
            // arguments of one type and atoll returns long long.
            options.installer.bytesPerSecond = std::max(0ll, std::atoll(argv[++i]));
        } else if (arg == "--installer-wrong-digest") {
            options.installer.wrongDigest = true;
        } else if (arg == "--installer-file" && hasValue) {
            options.installerFile = argv[++i];
        } else if (arg == "--installer-break") {
            options.installer.breakHalfway = true;
        } else if (arg == "--request-log" && hasValue) {
            requestLog = argv[++i];
        } else if (arg == "--fault" && hasValue) {
            fakeline::Fault fault;
            if (!parseFault(argv[++i], fault))
                return usage();
            // Kept in a list because the server does not exist until all the arguments are read.
            faults.push_back(fault);
        } else {
            return usage();
        }
    }

    // Signals are taken with sigwait, so every thread must block them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This has to come before the server and the logger start their threads: a new thread inherits
    // the mask of the one that creates it. A thread with the signals unblocked could take SIGTERM
    // by its default action and end the process without the shutdown below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Next to the plain port, so a demo's TLS address stays the same between runs too.
    options.tlsPort = tlsPort >= 0 ? tlsPort : port > 0 && port < 65535 ? port + 1 : 0;
    fakeline::Server server(options);
    if (!server.start(port)) {
        // The joined TLS text is a temporary that lives until the end of the whole statement, so
        // its c_str() stays valid during the call.
        std::fprintf(stderr, "fakeline: cannot listen on 127.0.0.1:%d%s\n", port,
                     options.tls ? (" or (TLS) " + std::to_string(options.tlsPort)).c_str() : "");
        return 1;
    }
    // Set before the address is printed, so a client that waits for that line meets the faults
    // from its first request. Of two with the same path and action, the later one stays.
    for (const fakeline::Fault& fault : faults)
        server.setFault(fault);
    if (maxConnections >= 0)
        server.setMaxConnections(fakeline::kDemoUser, maxConnections);

    // Asked for only after start(), because with port 0 the real number is not known earlier.
    std::printf("%s\n", server.baseUrl().c_str());
    std::printf("usuario: %s  contraseña: %s\n", fakeline::kDemoUser, fakeline::kDemoPass);
    if (options.tls) {
        std::printf("tls: %s\n", server.tlsBaseUrl().c_str());
        std::printf("certificado: %s\n", server.certificatePath().c_str());
    }
    std::printf("registro del instalador: %s\n", server.installerLog().c_str());
    // Into a pipe or a file stdout is normally buffered in blocks, so without the flush a script
    // waiting for the address could see nothing while the program sits in sigwait.
    std::fflush(stdout);

    // Atomic because the main thread sets it while the logger thread reads it.
    std::atomic<bool> done{false};
    std::thread logger;
    if (!requestLog.empty())
        logger = std::thread([&] {
            while (!done) {
                writeRequestLog(server, requestLog);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    int received = 0;
    // The main thread sleeps here for the whole run. The signals stay blocked, so one that came
    // during start-up is still pending and is taken at once.
    sigwait(&signals, &received);
    done = true;
    // Without --request-log no thread was started, and join() on an empty std::thread throws. The
    // wait is about one 200 ms sleep at most, plus a write in progress.
    if (logger.joinable())
        logger.join();
    server.stop();
    // A last write after the stop catches requests that came since the logger's final round. The
    // thread has been joined by now, so two writers never share the ".part" file.
    if (!requestLog.empty())
        writeRequestLog(server, requestLog);
    return 0;
}
