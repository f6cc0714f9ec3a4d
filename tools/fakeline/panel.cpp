// The brand panel under /panel. Each service is one entry of kRoutes.
#include "detail.h"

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
    std::string_view path; // below /panel/
    Handler handler;
};

constexpr Route kRoutes[] = {
    {"GET", "config.json", config},
};

} // namespace

Reply panel(State& state, const Request& request, const std::string& base) {
    std::string_view path = request.path;
    path.remove_prefix(std::string_view("/panel/").size());
    const std::string_view method = request.method == "HEAD" ? "GET" : std::string_view(request.method);
    for (const Route& route : kRoutes)
        if (route.path == path && route.method == method)
            return route.handler(state, request, base);
    return Reply::notFound();
}

} // namespace fakeline::detail
