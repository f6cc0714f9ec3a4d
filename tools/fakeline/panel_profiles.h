#pragma once
// The panel's profiles service and its avatar catalogue, as routes.
#include "detail.h"

namespace fakeline::detail {

Reply profilesService(State& state, const Request& request, const std::string& base);
// avatars/avatars.json: the catalogue; avatars/{id}.png: one generated picture each.
Reply avatarCatalogue(State& state, const Request& request, const std::string& base);
Reply avatarImage(State& state, const Request& request, const std::string& base);

} // namespace fakeline::detail
