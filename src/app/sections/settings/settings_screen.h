#pragma once
// "Ajustes": the account, the profile watching, the live format, the speed
// test, the catalogue's size with a manual refresh, the version with a manual
// update check, and the way out of the account.
#include "frame/section.h"

#include <qcoro/qcorofwd.h>

class FilledButton;
class OutlinedButton;
class QLabel;
class SegmentedControl;
class ShellActions;
class SpeedTestCard;
struct Services;

namespace settings {
class Row;
}

class SettingsScreen final : public Section {
    Q_OBJECT
public:
    static inline const char* latestText = "Ya tienes la versión más reciente";
    static inline const char* refreshedText = "Contenido actualizado";

    // actions: the shell's sign-out and profiles page; none in views built
    // without a shell (the two buttons then do nothing).
    explicit SettingsScreen(Services& services, ShellActions* actions, QWidget* parent = nullptr);

    [[nodiscard]] bool checking() const { return _checking; }
    [[nodiscard]] settings::Row* row(const QString& label) const;
    [[nodiscard]] SegmentedControl* formatSelector() const { return _format; }
    [[nodiscard]] SpeedTestCard* speedTest() const { return _speed; }
    [[nodiscard]] OutlinedButton* contentButton() const { return _refreshContent; }
    [[nodiscard]] OutlinedButton* updateButton() const { return _checkUpdateButton; }
    // "Actualización disponible: {version}" while the panel offers a build.
    [[nodiscard]] QLabel* updateAvailable() const { return _updateAvailable; }
    [[nodiscard]] OutlinedButton* signOutButton() const { return _signOut; }
    [[nodiscard]] OutlinedButton* profilesButton() const { return _profiles; }
    [[nodiscard]] FilledButton* whatsAppButton() const { return _whatsApp; }

protected:
    void refresh() override;

private:
    QCoro::Task<void> _checkUpdate();
    QCoro::Task<void> _refreshContentNow();

    Services& _services;
    ShellActions* _actions;
    QList<settings::Row*> _rows;
    settings::Row* _status;
    settings::Row* _expiry;
    settings::Row* _screens;
    settings::Row* _profileName;
    settings::Row* _channels;
    settings::Row* _movies;
    settings::Row* _series;
    FilledButton* _whatsApp;
    OutlinedButton* _signOut;
    OutlinedButton* _profiles;
    SegmentedControl* _format;
    SpeedTestCard* _speed;
    OutlinedButton* _refreshContent;
    OutlinedButton* _checkUpdateButton;
    QLabel* _updateAvailable;
    bool _checking = false;
};
