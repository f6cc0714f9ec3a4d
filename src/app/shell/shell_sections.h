#pragma once
// The shell's sections in sidebar order, and the one place where each
// section's screen is made.
#include <QList>
#include <QString>

class Section;
class ShellActions;
struct Services;

namespace shell {

struct SectionEntry {
    char16_t icon;
    QString label;
    bool kids; // shown to kids profiles
};

// Index order is sidebar order, that of SectionId.
[[nodiscard]] const QList<SectionEntry>& sections();
[[nodiscard]] bool shownToKids(int index);

// The screen of a section, made on its first visit; the shell owns it.
[[nodiscard]] ::Section* makeSectionScreen(int index, Services& services, ShellActions& actions);

} // namespace shell
