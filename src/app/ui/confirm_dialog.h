#pragma once
// Asks before something that cannot be undone: a title, what will happen,
// "Cancelar" and the action's own button. The keyboard starts on "Cancelar",
// so an Enter pressed out of habit keeps things as they are; Escape and a
// click outside cancel too. finished(Accepted) only for the action's button.
#include "ui/dialog.h"

class ConfirmDialog final : public Dialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* anchor, const QString& title, const QString& text, const QString& confirmText);

    void open();
};
