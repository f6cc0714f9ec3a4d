#pragma once
// What the watching profile may see changes with the kids rules (another
// profile, another "infantil" section) and with the catalogue's content (a
// refresh). Every view that keeps something it took from the catalogue (a
// selection, results, a list to play, a channel in a cell) holds on to it
// past such a change unless it looks again, since catalogue items stay valid
// while held. They all hear of it here, at once, whether or not they show,
// and `recheck` drops whatever the catalogue no longer lets through.
#include <functional>

class Catalog;
class QObject;
struct Services;

void whenSeenContentChanges(const Services& services, QObject* context, std::function<void()> recheck);
// For a view that lives only while no other profile can be chosen (a dialog
// over a page): the rules still change with the configuration.
void whenSeenContentChanges(const Catalog& catalog, QObject* context, std::function<void()> recheck);
