#include "frame/seen_content.h"

#include "core/catalog.h"
#include "core/profiles.h"
#include "frame/services.h"

void whenSeenContentChanges(const Services& services, QObject* context, std::function<void()> recheck)
{
    // A change of rules reaches the catalogue as new content; a change of
    // profile is heard as well, so that a view does not depend on whether
    // the shell put the new profile's rules in force before or after it.
    QObject::connect(&services.catalog, &Catalog::contentChanged, context, recheck);
    QObject::connect(&services.profiles, &ProfileStore::profileChanged, context, std::move(recheck));
}

void whenSeenContentChanges(const Catalog& catalog, QObject* context, std::function<void()> recheck)
{
    QObject::connect(&catalog, &Catalog::contentChanged, context, std::move(recheck));
}
