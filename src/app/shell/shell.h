#pragma once
// The signed-in frame: the sidebar with the section entries and the current
// profile, and the content area that shows the catalogue's loading or error
// view until the catalogue is ready, then the current section. Sections are
// made on their first visit and kept, with their state, while others show.
//
// The shell also runs the signed-in background work: the kids rules of the
// current profile on the catalogue, the profile library pull (after the first
// frame, every 120 s, on every return to "Inicio") and the account refresh
// on every return to "Inicio". All of it stops when the session signs out.
//
// Its notices (the account's expiry, then the update offer) come one at a
// time and only onto the shell itself: never over a page (the player, the
// multi-screen...) or another dialog, which they wait for. The offer also
// waits until the user has had the shell for a while: the first change of
// section, or a minute. After "Más tarde" the shell offers no build up to
// that one again in this run.
#include "frame/shell_actions.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class Dialog;
class QStackedLayout;
class Section;
class TimerHandle;
struct KidRules;
struct Services;
struct UpdateInfo;

namespace shell {
class CatalogError;
class CatalogLoading;
class Sidebar;
} // namespace shell

// The current section of the shell. It lives exactly as long as its shell;
// sections hear of it only through their entered() and left().
class ShellNav final : public QObject {
    Q_OBJECT
public:
    explicit ShellNav(QObject* parent = nullptr);

    [[nodiscard]] int index() const { return _index; }
    // Another valid index becomes current and is announced; anything else
    // changes nothing.
    void go(int index);

signals:
    void changed(int index);

private:
    int _index = 0;
};

class Shell final : public QWidget, public ShellActions {
    Q_OBJECT
public:
    static constexpr int pullPeriodMs = 120'000;
    // How long the shell is the user's alone before it offers an update.
    static constexpr int offerGraceMs = 60'000;

    enum class Content { Loading, Error, Sections };

    explicit Shell(Services& services, QWidget* parent = nullptr);
    ~Shell() override;

    // What the catalogue shows a profile: the kids' rules for a kids
    // profile, none otherwise.
    [[nodiscard]] static std::optional<KidRules> kidRulesFor(const Services& services, bool kid);

    [[nodiscard]] ShellNav& nav() const { return *_nav; }
    [[nodiscard]] Content content() const { return _content; }
    // A section's screen; null until its first visit.
    [[nodiscard]] Section* section(int index) const;
    [[nodiscard]] const QSet<int>& visited() const { return _visited; }
    [[nodiscard]] shell::Sidebar* sidebar() const { return _sidebar; }
    // False once the session signed out: nothing runs any more.
    [[nodiscard]] bool running() const { return _listen != nullptr; }

    void go(SectionId section) override;
    QCoro::Task<void> signOut() override;
    void refreshHome() override;
    void openProfiles() override;

protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _applyKid();
    void _onNav(int index);
    void _showSection(int index);
    void _onCatalog();
    void _focusContent();
    void _afterFirstFrame();
    // The expiry notice and the update offer, in that order, one at a time.
    void _openNotices();
    void _nextNotice();
    [[nodiscard]] bool _shellUncovered() const;
    QCoro::Task<void> _showNotice(QCoro::Task<void> notice);
    QCoro::Task<void> _offerUpdate(UpdateInfo offer);
    // Says once per text which lists of the content could not be read.
    void _tellUnreadable();
    void _stop();

    Services& _services;
    ShellNav* _nav;
    shell::Sidebar* _sidebar;
    QStackedLayout* _stack;
    shell::CatalogLoading* _loading;
    shell::CatalogError* _error;
    QWidget* _sectionsView;
    QStackedLayout* _sections;
    std::array<QPointer<Section>, sectionCount> _screens{};
    QSet<int> _visited{0};
    Content _content = Content::Loading;
    // Parent of every connection to the services; deleted to stop listening.
    QObject* _listen;
    std::unique_ptr<TimerHandle> _pullTimer;
    bool _firstFrameScheduled = false;
    bool _signingOut = false;
    bool _noticesStarted = false;
    bool _noticeOpen = false;
    bool _expiryAsked = false;
    bool _offerArmed = false;
    std::unique_ptr<TimerHandle> _offerGrace;
    QString _unreadableTold;
    QPointer<Dialog> _signOutDialog;
};
