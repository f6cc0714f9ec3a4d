// The update installer the panel offers: a harmless script that only notes
// how it was started, so a test (or a person at the demo) can see that the
// app ran the file it downloaded, where, and with which switches. After a
// silent run it opens the app again, as the real installer does, when the
// demo says how (MIRALTV_DEMO_RELAUNCH names a folder holding "orden", the
// demo's command line, each argument ended by a NUL byte, and "pid", the
// process running the app now): once that process has ended, it runs the
// command as it stands, through no shell, and notes the new process there.
#include "detail.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace fakeline::detail {

Installer makeInstaller(const std::string& logPath)
{
    std::string script = "#!/bin/sh\n"
                         "# Instalador de prueba de la línea de demostración: no instala nada,\n"
                         "# anota dónde se ejecutó y con qué argumentos.\n"
                         "{\n"
                         "  printf 'ran: %s | cwd: %s | args:' \"$0\" \"$(pwd)\"\n"
                         "  for a in \"$@\"; do printf ' [%s]' \"$a\"; done\n"
                         "  printf '\\n'\n"
                         "} >> '" +
                         logPath +
                         "'\n"
                         "relaunch=${MIRALTV_DEMO_RELAUNCH:-}\n"
                         "case \" $* \" in *' /VERYSILENT '*) ;; *) relaunch= ;; esac\n"
                         "if [ -n \"$relaunch\" ] && [ -f \"$relaunch/orden\" ]; then\n"
                         "  # Como el instalador de verdad: espera a que la aplicación termine\n"
                         "  # (30 s como mucho) y la abre otra vez, tal como la abrió la demo.\n"
                         "  old=$(cat \"$relaunch/pid\" 2>/dev/null)\n"
                         "  case \"$old\" in ''|*[!0-9]*) old= ;; esac\n"
                         "  n=0\n"
                         "  while [ -n \"$old\" ] && kill -0 \"$old\" 2>/dev/null && [ \"$n\" -lt 150 ]; do\n"
                         "    sleep 0.2; n=$((n + 1))\n"
                         "  done\n"
                         "  printf 'reabre: %s\\n' \"$relaunch/orden\" >> '" +
                         logPath +
                         "'\n"
                         "  # Cada argumento pasa tal cual: nada de la orden lo lee un intérprete.\n"
                         "  xargs -0 sh -c 'printf %s \"$$\" > \"$0\"; exec \"$@\"' \"$relaunch/pid\" "
                         "< \"$relaunch/orden\" &\n"
                         "fi\n"
                         "exit 0\n";
    // A few hundred kilobytes, so a download's progress can be watched.
    char line[96];
    for (int i = 1; i <= 4000; ++i) {
        std::snprintf(line, sizeof line, "# relleno %05d: el archivo pesa lo que un instalador pequeño.%10s\n", i, "");
        script += line;
    }
    Installer installer;
    installer.digest = sha256Hex(script);
    installer.body = std::make_shared<const std::string>(std::move(script));
    installer.log = logPath;
    return installer;
}

std::string advertisedDigest(const State& state)
{
    if (state.installerServing().wrongDigest)
        return sha256Hex(*state.installer.body + "\n");
    return state.installer.digest;
}

Reply installerDownload(State& state, const Request& request)
{
    if (request.path != Server::kInstallerPath)
        return Reply::notFound();
    const InstallerServing serving = state.installerServing();
    const auto body = state.installer.body;
    Reply r;
    r.contentType = "application/octet-stream";
    r.streamLength = serving.contentLength ? int64_t(body->size()) : -1;
    r.stream = [body, serving](Pump& pump) {
        using namespace std::chrono;
        const size_t end = serving.breakHalfway ? body->size() / 2 : body->size();
        const int64_t rate = serving.bytesPerSecond;
        // About twenty pieces a second when slowed down, so progress moves smoothly.
        const size_t piece = rate > 0 ? size_t(std::clamp<int64_t>(rate / 20, 1, 16 * 1024)) : 64 * 1024;
        const auto start = steady_clock::now();
        for (size_t at = 0; at < end;) {
            const size_t n = std::min(piece, end - at);
            if (!pump.write(body->data() + at, n))
                return;
            at += n;
            if (rate > 0 && at < end) {
                const auto due = start + milliseconds(int64_t(at) * 1000 / rate);
                const auto ahead = duration_cast<milliseconds>(due - steady_clock::now()).count();
                if (ahead > 0 && !pump.sleep(int(ahead)))
                    return;
            }
        }
        pump.complete = !serving.breakHalfway;
    };
    return r;
}

} // namespace fakeline::detail
