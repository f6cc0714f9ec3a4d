#pragma once
// What a view inside the shell may ask of it. The shell implements this and
// hands it to the sections that need it; it lives exactly as long as the shell.
#include <qcoro/qcorofwd.h>

// The sections, in sidebar order.
enum class SectionId { Home, Live, Events, Movies, Series, Search, Settings };
inline constexpr int sectionCount = 7;

class ShellActions {
public:
    // Makes another section current; nothing when it is current already or
    // hidden from the profile watching.
    virtual void go(SectionId section) = 0;
    // Asks first; on a yes uploads the library, forgets the catalogue and
    // signs out. Completes when that is done, declined or impossible.
    virtual QCoro::Task<void> signOut() = 0;
    // The profiles page over the shell, with its back button.
    virtual void openProfiles() = 0;
    // The home section's refresh: the profile library and the account.
    virtual void refreshHome() = 0;

protected:
    ~ShellActions() = default;
};
