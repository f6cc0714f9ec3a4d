#pragma once
// The panel's services beyond its configuration, as routes: the profiles
// service and its avatar catalogue, and the day's sports events.
#include "detail.h"

namespace fakeline::detail {

Reply profilesService(State& state, const Request& request, const std::string& base);
// avatars/avatars.json: the catalogue; avatars/{id}.png: one generated picture each.
Reply avatarCatalogue(State& state, const Request& request, const std::string& base);
Reply avatarImage(State& state, const Request& request, const std::string& base);
// eventos.php: POST {"names": [...]} -> {"events": [...]}, timed from the request.
Reply eventsService(State& state, const Request& request, const std::string& base);

} // namespace fakeline::detail
