#pragma once
// The shell's sections in sidebar order, and the one place where each
// section's screen is made.
#include <QList>
#include <QString>

class QWidget;
struct Services;

namespace shell {

struct Section {
    char16_t icon;
    QString label;
    bool kids; // shown to kids profiles
};

enum SectionIndex { Home = 0, Live = 1, Events = 2, Movies = 3, SeriesSection = 4, Search = 5, Settings = 6 };

// Index order is sidebar order.
[[nodiscard]] const QList<Section>& sections();
[[nodiscard]] bool shownToKids(int index);

// The screen of a section, made on its first visit; the shell owns it.
[[nodiscard]] QWidget* makeSectionScreen(int index, Services& services);

} // namespace shell
