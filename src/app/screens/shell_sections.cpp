// Each section index gets its screen here. A section whose screen is not
// built yet shows its title and says so.
#include "screens/shell_sections.h"

#include "screens/live_screen.h"
#include "screens/movies_screen.h"
#include "screens/services.h"
#include "widgets/common.h"
#include "widgets/icons.h"

#include <QVBoxLayout>

namespace shell {
namespace {

QList<Section> makeSections()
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
QWidget* notBuiltYet(int index)
{
    const Section& s = sections().at(index);
    auto* view = new QWidget;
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

const QList<Section>& sections()
{
    static const QList<Section> all = makeSections();
    return all;
}

bool shownToKids(int index)
{
    return index >= 0 && index < sections().size() && sections().at(index).kids;
}

QWidget* makeSectionScreen(int index, Services& services)
{
    QWidget* screen = nullptr;
    switch (index) {
    case Home: screen = notBuiltYet(index); break;
    case Live: screen = new LiveScreen(services); break;
    case Events: screen = notBuiltYet(index); break;
    case Movies: screen = new MoviesScreen(services); break;
    case SeriesSection: screen = notBuiltYet(index); break;
    case Search: screen = notBuiltYet(index); break;
    case Settings: screen = notBuiltYet(index); break;
    default: screen = notBuiltYet(Home); break;
    }
    screen->setObjectName(QStringLiteral("section%1").arg(index));
    return screen;
}

} // namespace shell
