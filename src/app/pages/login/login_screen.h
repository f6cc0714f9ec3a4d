#pragma once
// Sign-in to the line with its user name and password (and the server when
// the remote configuration names none). It never navigates: a successful
// sign-in changes the session's state and the router replaces this screen.
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <qcoro/qcorofwd.h>

class FilledButton;
class IconButton;
class QLabel;
class TextButton;
class TextField;
struct Services;

class LoginScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(Services& services, QWidget* parent = nullptr);
    ~LoginScreen() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QCoro::Task<void> _submit();
    void _setBusy(bool busy);
    void _setError(std::optional<QString> error);
    void _setShowPass(bool show);
    void _updateServerField();
    void _openWhatsApp();
    QWidget* _buildPresentation();
    QWidget* _buildCard();

    Services& _services;
    TextField* _serverField = nullptr;
    TextField* _userField = nullptr;
    TextField* _passField = nullptr;
    IconButton* _passToggle = nullptr;
    QWidget* _errorBox = nullptr;
    QLabel* _errorText = nullptr;
    FilledButton* _submitButton = nullptr;
    TextButton* _whatsAppButton = nullptr;
    bool _showPass = false;
    bool _busy = false;
    bool _opened = false;
    std::optional<QString> _error;
    QPixmap _background;
};
