/*
 * Shows an update offer and takes it through download, notice and install, with a small progress
 * bar drawn here. The state lives in a few flags, the error text and the progress; each step
 * changes them and then calls _redraw(), which derives from them what is visible and whether
 * Escape works. _start() awaits the download, then either fails or sets a timer that runs
 * _install(). A failure at either stage ends in _fail(), which brings the buttons back so that
 * _start() can run again.
 */
#include "pages/update/update_dialog.h"

#include "core/clock.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <qcoro/qcorotask.h>

namespace update_dialog {

// 8 px high: the share received, or a sweep while the size is unknown.
class ProgressBar final : public QWidget {
public:
    static constexpr int thickness = 8;

    ProgressBar() : _sweep(new LinearSpinner(this))
    {
        setFixedHeight(thickness);
        _sweep->setColors(Brand::color(Brand::text, 0.12), Brand::color(Brand::accent));
        _sweep->setRadius(thickness / 2.0);
        setValue(-1);
    }

    // Any negative value means the size is unknown: the sweep child shows and paintEvent() draws
    // nothing. From 0 up the sweep hides and the bar paints itself.
    void setValue(qreal value)
    {
        _value = value;
        _sweep->setVisible(value < 0);
        update();
    }
    [[nodiscard]] bool indeterminate() const { return _value < 0; }

protected:
    // The sweep is in no layout, so it has to be given the bar's size by hand.
    void resizeEvent(QResizeEvent*) override { _sweep->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override
    {
        if (_value < 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track(rect());
        const qreal r = thickness / 2.0;
        p.setBrush(Brand::color(Brand::text, 0.12));
        p.drawRoundedRect(track, r, r);
        const qreal share = qBound<qreal>(0, _value, 1);
        if (share > 0) {
            p.setBrush(Brand::color(Brand::accent));
            // The fill is never narrower than its two round ends: on a 420 px track 1% would be
            // 4.2 px, so 8 px are drawn. At exactly 0 only the track shows.
            p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(track.width() * share, 2 * r), track.height()),
                              r, r);
        }
    }

private:
    LinearSpinner* _sweep;
    qreal _value = -1;
};

} // namespace update_dialog

using update_dialog::ProgressBar;

// Looks only at direct children of anchor's window and skips a dialog that has finished but is not
// deleted yet, so a new offer can open while the old one goes away.
UpdateDialog* UpdateDialog::openIn(const QWidget* anchor)
{
    if (!anchor)
        return nullptr;
    for (UpdateDialog* dialog : anchor->window()->findChildren<UpdateDialog*>(Qt::FindDirectChildrenOnly))
        if (!dialog->_finished)
            return dialog;
    return nullptr;
}

UpdateDialog* UpdateDialog::show(QWidget* anchor, Updater& updater, Clock& clock, UpdateInfo info)
{
    // With an offer already open, the info passed in is dropped and the open dialog keeps its own.
    if (UpdateDialog* open = openIn(anchor))
        return open;
    auto* dialog = new UpdateDialog(anchor, updater, clock, std::move(info));
    dialog->open();
    dialog->_update->setFocus(Qt::OtherFocusReason);
    return dialog;
}

UpdateDialog::UpdateDialog(QWidget* anchor, Updater& updater, Clock& clock, UpdateInfo info)
    : Dialog(anchor), _updater(updater), _clock(clock), _info(std::move(info)), _bar(new ProgressBar)
{
    setObjectName(QStringLiteral("updateDialog"));
    // 420 px of content plus the 24 px margin on each side.
    setBoxWidth(420 + 2 * 24);
    setDismissOnScrim(false);

    QVBoxLayout* body = this->body();
    body->setContentsMargins(24, 24, 24, 20);
    body->setSpacing(0);
    QLabel* title = brandLabel(QStringLiteral("Nueva versión %1").arg(_info.versionName),
                               brandFont(Brand::TextPx::dialogTitle, QFont::ExtraBold), Brand::text);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setWordWrap(true);
    body->addWidget(title);
    body->addSpacing(16);
    const QString notes = _info.notes.trimmed().isEmpty()
                              ? QStringLiteral("Hay una actualización de Miral TV disponible.")
                              : _info.notes;
    QLabel* notesLabel = brandLabel(notes, brandFont(Brand::TextPx::field), Brand::text);
    notesLabel->setObjectName(QStringLiteral("updateNotes"));
    notesLabel->setWordWrap(true);
    body->addWidget(notesLabel);

    // Hidden with its gaps, so the buttons sit right under the notes.
    _progressBox = new QWidget;
    auto* progress = new QVBoxLayout(_progressBox);
    progress->setContentsMargins(0, 18, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(_bar);
    _status = brandLabel(QString(), brandFont(Brand::TextPx::small), Brand::muted);
    _status->setObjectName(QStringLiteral("updateStatus"));
    progress->addWidget(_status);
    body->addWidget(_progressBox);
    _errorLabel = brandLabel(QString::fromUtf8(failedText), brandFont(Brand::TextPx::body, QFont::DemiBold),
                             Brand::error);
    _errorLabel->setObjectName(QStringLiteral("updateError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(0, 14, 0, 0);
    body->addWidget(_errorLabel);

    _actions = new QWidget;
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 22, 0, 0);
    actions->setSpacing(12);
    actions->addStretch(1);
    _later = new TextButton(QStringLiteral("Más tarde"));
    _later->setObjectName(QStringLiteral("laterButton"));
    _update = new FilledButton(QStringLiteral("Actualizar ahora"));
    _update->setObjectName(QStringLiteral("updateNowButton"));
    actions->addWidget(_later);
    actions->addWidget(_update);
    body->addWidget(_actions);

    connect(_later, &QAbstractButton::clicked, this, &Dialog::reject);
    connect(_update, &QAbstractButton::clicked, this, [this] { _start(); });
    // _finished is set for every result, as openIn() relies on it; only a rejection declines the
    // build.
    connect(this, &Dialog::finished, this, [this](int result) {
        _finished = true;
        if (result == Dialog::Rejected)
            _updater.decline(_info);
    });
    // Last, because _redraw() touches the widgets made above.
    _redraw();
}

// Defined here because the header only forward declares TimerHandle, and unique_ptr needs the
// whole type to delete it.
UpdateDialog::~UpdateDialog() = default;

QString UpdateDialog::statusText() const
{
    if (_installing)
        return QString::fromUtf8(installingText);
    if (_progress < 0)
        return QStringLiteral("Descargando...");
    // Progress is a share from 0 to 1: 0.426 reads as 43%.
    return QStringLiteral("Descargando... %1%").arg(qRound(_progress * 100));
}

void UpdateDialog::_redraw()
{
    // _downloading stays true after a failure, so it is the error text that ends the busy state.
    const bool busy = _downloading && _error.isEmpty();
    _progressBox->setVisible(busy);
    // A full bar while installing, even if the size was never known and _progress is still -1.
    _bar->setValue(_installing ? 1.0 : _progress);
    _status->setText(statusText());
    _errorLabel->setVisible(!_error.isEmpty());
    _actions->setVisible(!busy);
    // Nothing closes it halfway: the app is about to be replaced.
    setDismissOnEscape(!busy);
    // The buttons were hidden during the download and lost the focus, so after a failure it
    // returns to the update button. The isVisible() test keeps the constructor's call from moving
    // the focus.
    if (!busy && isVisible() && !_update->hasFocus() && !_later->hasFocus())
        _update->setFocus(Qt::OtherFocusReason);
}

// Made outside the coroutine: GCC 12 mishandles lambda captures inside one.
std::function<void(double)> UpdateDialog::_progressSink()
{
    // The download may report after the dialog is deleted; the QPointer is null by then and the
    // report is ignored.
    return [self = QPointer(this)](double progress) {
        if (!self)
            return;
        self->_progress = progress;
        self->_redraw();
    };
}

QCoro::Task<void> UpdateDialog::_start()
{
    // A second call during a download does nothing; after a failure _error is set, so the retry
    // gets through.
    if (_downloading && _error.isEmpty())
        co_return;
    _downloading = true;
    _error.clear();
    _progress = -1;
    _redraw();
    // The bar's own focus is gone with the buttons; keep Tab inside the box.
    setFocus(Qt::OtherFocusReason);
    // The dialog can be deleted while the download is awaited, so no member may be touched after
    // co_await until self has been checked.
    QPointer self(this);
    Updater& updater = _updater;
    QCoro::Task<UpdateDownload> download = updater.download(_info, _progressSink());
    const UpdateDownload result = co_await std::move(download);
    if (!self)
        co_return;
    if (!result.ok()) {
        _fail();
        co_return;
    }
    // Said before it happens: once the installer starts, the window is gone.
    _installing = true;
    _redraw();
    // The lambda takes its own copy of the path, since result goes away with the coroutine, well
    // before the timer fires.
    const QString file = result.file;
    _installTimer = _clock.start(installNoticeMs, /*repeat=*/false, [this, file] { _install(file); });
}

// An empty answer from install() means the installer started. Any other text is a failure; it is
// not shown, the fixed failedText is.
void UpdateDialog::_install(const QString& file)
{
    // Ends the app when the installer starts.
    if (_updater.install(file).isEmpty())
        return;
    // Reset before _fail() redraws; left true, a retry would show the installing text and a full
    // bar while it downloads.
    _installing = false;
    _fail();
}

// Setting _error is enough to leave the busy state: _redraw() then hides the progress, shows the
// text and the buttons, and lets Escape close the dialog again.
void UpdateDialog::_fail()
{
    _error = QString::fromUtf8(failedText);
    _redraw();
}
