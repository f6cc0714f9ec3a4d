#pragma once
// Who is watching: the profile chooser, and where profiles are added, edited
// and deleted. At start-up it shows until a profile is chosen (or the choice
// skipped) and the router replaces it; pushed over the shell it has a back
// arrow and asks to be closed once a profile is chosen.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <qcoro/qcorofwd.h>

class BrandLogo;
class FilledButton;
class IconButton;
class OutlinedButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
struct Profile;
struct Services;

namespace profiles_screen {
class BusyLayer;
class TileRow;
} // namespace profiles_screen

class ProfilesScreen final : public QWidget {
    Q_OBJECT
public:
    ProfilesScreen(Services& services, bool pushed, QWidget* parent = nullptr);
    ~ProfilesScreen() override;

    [[nodiscard]] bool pushed() const { return _pushed; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool managing() const { return _manage; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }

signals:
    // The pushed page is done: the back arrow, or a profile was chosen.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _choose(Profile profile);
    QCoro::Task<void> _toggleManage();
    QCoro::Task<void> _add();
    QCoro::Task<void> _edit(std::optional<Profile> profile);
    void _skip();
    void _toast(const QString& message);
    void _setBusy(bool busy);
    // Gives the keyboard to a profile's tile, or to the first tile.
    void _focusTile(std::optional<qint64> id);
    void _refresh();
    [[nodiscard]] QString _lineNote() const;
    QWidget* _buildList();
    QWidget* _buildError();

    Services& _services;
    bool _pushed;
    bool _loading = true;
    bool _busy = false;
    bool _manage = false;
    bool _focusPlaced = false;
    std::optional<QString> _error;

    QStackedLayout* _stack = nullptr;
    QWidget* _spinnerView = nullptr;
    QWidget* _errorView = nullptr;
    QLabel* _errorText = nullptr;
    QWidget* _listView = nullptr;
    QLabel* _title = nullptr;
    profiles_screen::TileRow* _tiles = nullptr;
    OutlinedButton* _manageButton = nullptr;
    QLabel* _note = nullptr;
    IconButton* _back = nullptr;
    profiles_screen::BusyLayer* _busyLayer = nullptr;
    QPointer<QWidget> _focusBeforeBusy;
};

// Asks for the kids PIN; true only when a correct one was entered. A wrong PIN
// keeps the prompt open with "PIN incorrecto"; closing it any other way is false.
QCoro::Task<bool> askKidPin(QWidget* context, Services& services,
                            QString message = QStringLiteral("Para salir del perfil infantil escribe el PIN"));
