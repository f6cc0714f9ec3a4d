/*
 * Shows one view at a time and fades from the old to the new by laying a picture of the old one on
 * top.
 */
#include "ui/fade_switcher.h"

#include "ui/fade_overlay.h"

FadeSwitcher::FadeSwitcher(QWidget* parent) : QWidget(parent) {}

QPixmap FadeSwitcher::_picture()
{
    // A fade still running shows over the view: only a grab has both.
    if (auto* source = dynamic_cast<SnapshotSource*>(_view.data()); source && !_overlay) {
        QPixmap own = source->takeSnapshot();
        if (!own.isNull() && own.deviceIndependentSize().toSize() == size() && _view->geometry() == rect())
            return own;
    }
    return grab();
}

bool FadeSwitcher::fading() const
{
    return !_overlay.isNull();
}

FadeSwitcher* FadeSwitcher::fadingAbove(const QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* switcher = qobject_cast<FadeSwitcher*>(w); switcher && switcher->fading())
            return switcher;
    return nullptr;
}

void FadeSwitcher::setView(QWidget* view, int fadeMs)
{
    // The picture must be taken before the old view is hidden. Deletion is deferred, so a view may
    // ask for its own replacement.
    QPixmap picture;
    const bool fade = fadeMs > 0 && _view && isVisible() && width() > 0 && height() > 0;
    if (fade)
        picture = _picture();
    if (_overlay)
        _overlay->deleteLater();
    if (_view) {
        _view->hide();
        _view->deleteLater();
    }
    _view = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
    if (fade) {
        auto* overlay = new FadeOverlay(picture, fadeMs, this);
        _overlay = overlay;
        // If a second fade replaces a first, the first one's end finds the newer overlay in
        // _overlay and stays silent; only the last emits settled.
        connect(overlay, &QObject::destroyed, this, [this, overlay] {
            if (_overlay.isNull() || _overlay.data() == overlay)
                emit settled();
        });
    }
}

void FadeSwitcher::resizeEvent(QResizeEvent*)
{
    if (_view)
        _view->setGeometry(rect());
    if (_overlay)
        _overlay->deleteLater(); // a stale picture would not fit any more
}
