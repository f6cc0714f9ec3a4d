// Each section index gets its screen here. A section whose screen is not
// built yet shows its title and says so.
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
#include "ui/common.h"
#include "ui/icons.h"

#include <QVBoxLayout>

namespace shell {
namespace {

QList<SectionEntry> makeSections()
{
    return {
        {Icon::home, QStringLiteral("Inicio"), true},           {Icon::liveTv, QStringLiteral("TV en vivo"), true},
        {Icon::sportsSoccer, QStringLiteral("Eventos"), false}, {Icon::movie, QStringLiteral("Películas"), true},
        {Icon::videoLibrary, QStringLiteral("Series"), true},   {Icon::search, QStringLiteral("Buscar"), true},
        {Icon::settings, QStringLiteral("Ajustes"), false},
    };
}

// The section's title over an empty state that tells the user the section is
// not available yet.
Section* notBuiltYet(int index)
{
    const SectionEntry& s = sections().at(index);
    auto* view = new ::Section;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(0);
    column->addWidget(new SectionTitle(s.label));
    auto* empty = new EmptyState(s.icon, QStringLiteral("Esta sección todavía no está disponible."));
    empty->setObjectName(QStringLiteral("sectionNotBuilt"));
    column->addWidget(empty, 1);
    return view;
}

} // namespace

const QList<SectionEntry>& sections()
{
    static const QList<SectionEntry> all = makeSections();
    return all;
}

bool shownToKids(int index)
{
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
    case SectionId::Home: screen = new HomeScreen(services, &actions); break;
    case SectionId::Settings: screen = notBuiltYet(index); break;
    }
    if (!screen)
        screen = notBuiltYet(int(SectionId::Home));
    screen->setObjectName(QStringLiteral("section%1").arg(index));
    return screen;
}

} // namespace shell
