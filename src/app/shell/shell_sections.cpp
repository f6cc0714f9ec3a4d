// Each section index gets its screen here.
#include "shell/shell_sections.h"

#include "frame/section.h"
#include "frame/services.h"
#include "frame/shell_actions.h"
#include "sections/events/events_screen.h"
#include "sections/home/home_screen.h"
#include "sections/live/live_screen.h"
#include "sections/movies/movies_screen.h"
#include "sections/search/search_screen.h"
#include "sections/series/series_screen.h"
#include "sections/settings/settings_screen.h"
#include "ui/icons.h"


namespace shell {
namespace {

// An entry's position here is its section index: the sidebar emits it, shownToKids looks it up and
// makeSectionScreen casts it to SectionId. Moving a row without changing that enum would pair a
// label with another section's screen.
QList<SectionEntry> makeSections()
{
    return {
        {Icon::home, QStringLiteral("Inicio"), true},           {Icon::liveTv, QStringLiteral("TV en vivo"), true},
        {Icon::sportsSoccer, QStringLiteral("Eventos"), false}, {Icon::movie, QStringLiteral("Películas"), true},
        {Icon::videoLibrary, QStringLiteral("Series"), true},   {Icon::search, QStringLiteral("Buscar"), true},
        {Icon::settings, QStringLiteral("Ajustes"), false},
    };
}

} // namespace

const QList<SectionEntry>& sections()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<SectionEntry> all = makeSections();
    return all;
}

bool shownToKids(int index)
{
    // The range test comes first because at() needs a valid index. Index 2, "Eventos", gives false
    // through its flag; -1 or 7 gives false through the range.
    return index >= 0 && index < sections().size() && sections().at(index).kids;
}

::Section* makeSectionScreen(int index, Services& services, ShellActions& actions)
{
    ::Section* screen = nullptr;
    switch (SectionId(index)) {
    case SectionId::Live: screen = new LiveScreen(services); break;
    case SectionId::Movies: screen = new MoviesScreen(services); break;
    case SectionId::Series: screen = new SeriesScreen(services); break;
    case SectionId::Search: screen = new SearchScreen(services); break;
    case SectionId::Events: screen = new EventsScreen(services); break;
    // Home and Settings also get the shell's actions, so they can call back into it.
    case SectionId::Home: screen = new HomeScreen(services, &actions); break;
    case SectionId::Settings: screen = new SettingsScreen(services, &actions); break;
    }
    if (!screen) // not a section: an empty view rather than none
        screen = new ::Section;
    screen->setObjectName(QStringLiteral("section%1").arg(index));
    return screen;
}

} // namespace shell
