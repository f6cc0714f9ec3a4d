#pragma once
// Offers a newer build: its notes, then, on "Actualizar ahora", the download
// with its progress, the digest check and the installer's start, which ends
// the app. A failure on the way brings both buttons back with the retry text.
// A click outside does not close it, and nothing closes it while it downloads.
#include "core/updater.h"

#include "ui/dialog.h"

#include <qcoro/qcorofwd.h>

class FilledButton;
class QLabel;
class TextButton;

namespace update_dialog {
class ProgressBar;
}

class UpdateDialog final : public Dialog {
    Q_OBJECT
public:
    static inline const char* failedText = "No se pudo descargar la actualización. Intenta más tarde.";

    // Opens over anchor's window; it deletes itself when closed.
    static UpdateDialog* show(QWidget* anchor, Updater& updater, UpdateInfo info);

    [[nodiscard]] bool downloading() const { return _downloading; }
    [[nodiscard]] qreal progress() const { return _progress; }
    [[nodiscard]] QString errorText() const { return _error; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] FilledButton* updateButton() const { return _update; }
    [[nodiscard]] TextButton* laterButton() const { return _later; }

private:
    UpdateDialog(QWidget* anchor, Updater& updater, UpdateInfo info);
    QCoro::Task<void> _start();
    [[nodiscard]] std::function<void(double)> _progressSink();
    void _redraw();

    Updater& _updater;
    UpdateInfo _info;
    qreal _progress = -1;
    QString _error;
    bool _downloading = false;
    QWidget* _progressBox;
    update_dialog::ProgressBar* _bar;
    QLabel* _status;
    QLabel* _errorLabel;
    QWidget* _actions;
    TextButton* _later;
    FilledButton* _update;
};
