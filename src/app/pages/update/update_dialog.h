#pragma once
// Offers a newer build: its notes, then, on "Actualizar ahora", the download
// with its progress, the digest check and the installer's start, which ends
// the app. A failure on the way brings both buttons back with the retry text.
// A click outside does not close it, and nothing closes it while it downloads.
// Before the app ends it says so, for a moment, so the window does not simply
// vanish. "Más tarde" (or Esc) declines the build for this run.
#include "core/updater.h"

#include "ui/dialog.h"

#include <memory>
#include <qcoro/qcorofwd.h>

class Clock;
class FilledButton;
class TimerHandle;
class QLabel;
class TextButton;

namespace update_dialog {
class ProgressBar;
}

class UpdateDialog final : public Dialog {
    Q_OBJECT
public:
    static inline const char* failedText = "No se pudo descargar la actualización. Intenta más tarde.";
    static inline const char* installingText = "Instalando la actualización… Miral TV se abrirá de nuevo.";
    // How long that text stays before the installer starts and the app ends.
    static constexpr int installNoticeMs = 2000;

    // Opens over anchor's window, or gives the offer already open there: two
    // never stack. It deletes itself when closed.
    static UpdateDialog* show(QWidget* anchor, Updater& updater, Clock& clock, UpdateInfo info);
    // The offer open over anchor's window (not one closing), or null.
    [[nodiscard]] static UpdateDialog* openIn(const QWidget* anchor);
    ~UpdateDialog() override;

    [[nodiscard]] bool downloading() const { return _downloading; }
    // Downloaded and checked: the installer is about to start.
    [[nodiscard]] bool installing() const { return _installing; }
    [[nodiscard]] const UpdateInfo& info() const { return _info; }
    [[nodiscard]] qreal progress() const { return _progress; }
    [[nodiscard]] QString errorText() const { return _error; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] FilledButton* updateButton() const { return _update; }
    [[nodiscard]] TextButton* laterButton() const { return _later; }

private:
    UpdateDialog(QWidget* anchor, Updater& updater, Clock& clock, UpdateInfo info);
    QCoro::Task<void> _start();
    void _install(const QString& file);
    void _fail();
    [[nodiscard]] std::function<void(double)> _progressSink();
    void _redraw();

    Updater& _updater;
    Clock& _clock;
    UpdateInfo _info;
    qreal _progress = -1;
    QString _error;
    bool _downloading = false;
    bool _installing = false;
    bool _finished = false;
    std::unique_ptr<TimerHandle> _installTimer;
    QWidget* _progressBox;
    update_dialog::ProgressBar* _bar;
    QLabel* _status;
    QLabel* _errorLabel;
    QWidget* _actions;
    TextButton* _later;
    FilledButton* _update;
};
