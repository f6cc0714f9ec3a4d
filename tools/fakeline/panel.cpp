// The brand panel under /panel. Each service is one entry of kRoutes.
#include "detail.h"
#include "panel_profiles.h"

#include <chrono>
#include <string_view>

namespace fakeline::detail {
namespace {

using Handler = Reply (*)(State&, const Request&, const std::string& base);

Reply config(State& state, const Request&, const std::string& base)
{
    std::string document = state.panelConfig();
    if (document.empty())
        return Reply::json("{}");
    // Without a TLS side the offer names plain http, which the app refuses, as it should.
    const std::string tls = state.tlsBase();
    document = replaceAll(std::move(document), "{tls_base}", tls.empty() ? base : tls);
    document = replaceAll(std::move(document), "{installer_sha256}", advertisedDigest(state));
    return Reply::json(replaceAll(std::move(document), "{base}", base));
}

Reply download(State& state, const Request& request, const std::string&)
{
    return installerDownload(state, request);
}

// Kept as it came; the answer carries nothing the app reads.
Reply failures(State& state, const Request& request, const std::string&)
{
    state.addFailureReport(request.body);
    return Reply::json(R"({"ok":true})");
}

// A large file at the line's speed: every piece leaves when the shared line
// has room for it, so two downloads side by side share the speed.
Reply speedFile(State& state, const Request&, const std::string&)
{
    constexpr size_t kPiece = 16 * 1024;
    constexpr size_t kTotal = size_t(40) * 1024 * 1024;
    Reply r;
    r.contentType = "application/octet-stream";
    r.stream = [&state](Pump& pump) {
        static const std::string piece(kPiece, '\x5a');
        for (size_t sent = 0; sent < kTotal; sent += kPiece) {
            const int64_t at = state.reserveBytes(kPiece);
            const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
            if (at > now && !pump.sleep(int((at - now) / 1'000'000)))
                return;
            if (!pump.write(piece.data(), piece.size()))
                return;
        }
    };
    return r;
}

struct Route {
    std::string_view method;
    std::string_view path; // below /panel/; a trailing '*' matches any rest
    Handler handler;
};

constexpr Route kRoutes[] = {
    {"GET", "config.json", config},
    {"POST", "perfiles.php", profilesService},
    {"GET", "avatars/avatars.json", avatarCatalogue},
    {"GET", "avatars/*", avatarImage},
    {"POST", "fallas.php", failures},
    {"POST", "eventos.php", eventsService},
    {"GET", "velocidad.bin", speedFile},
    {"GET", "descargas/*", download},
};

bool matches(std::string_view pattern, std::string_view path)
{
    if (!pattern.empty() && pattern.back() == '*')
        return path.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
    return pattern == path;
}

} // namespace

Reply panel(State& state, const Request& request, const std::string& base)
{
    std::string_view path = request.path;
    path.remove_prefix(std::string_view("/panel/").size());
    const std::string_view method = request.method == "HEAD" ? "GET" : std::string_view(request.method);
    for (const Route& route : kRoutes)
        if (matches(route.path, path) && route.method == method)
            return route.handler(state, request, base);
    return Reply::notFound();
}

} // namespace fakeline::detail
