// The brand panel under /panel. Each service is one entry of kRoutes.
#include "detail.h"
#include "panel_profiles.h"

#include <string_view>

namespace fakeline::detail {
namespace {

using Handler = Reply (*)(State&, const Request&, const std::string& base);

Reply config(State& state, const Request&, const std::string& base) {
    std::string document = state.panelConfig();
    return Reply::json(document.empty() ? "{}" : replaceAll(std::move(document), "{base}", base));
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
};

bool matches(std::string_view pattern, std::string_view path) {
    if (!pattern.empty() && pattern.back() == '*')
        return path.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
    return pattern == path;
}

} // namespace

Reply panel(State& state, const Request& request, const std::string& base) {
    std::string_view path = request.path;
    path.remove_prefix(std::string_view("/panel/").size());
    const std::string_view method = request.method == "HEAD" ? "GET" : std::string_view(request.method);
    for (const Route& route : kRoutes)
        if (matches(route.path, path) && route.method == method)
            return route.handler(state, request, base);
    return Reply::notFound();
}

} // namespace fakeline::detail
