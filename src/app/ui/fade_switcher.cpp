#include "ui/fade_switcher.h"

#include "ui/fade_overlay.h"
#include "ui/paint_warmup.h"

#include <QTimer>

namespace {

// Per turn of staging: well inside a frame, with the splash's own frames
// still running between turns.
constexpr double stagingTurnMs = 5;

bool paintsOpaquely(const QWidget* w)
{
    return w && w->isVisible() && w->geometry() == w->parentWidget()->rect() &&
           (w->testAttribute(Qt::WA_OpaquePaintEvent) || w->testAttribute(Qt::WA_NoSystemBackground));
}

} // namespace

FadeSwitcher::FadeSwitcher(QWidget* parent) : QWidget(parent) {}

FadeSwitcher::~FadeSwitcher()
{
    _dropStaged();
    // The overlays go with the children, once this is only a QWidget: their
    // end must not reach settled() any more.
    for (auto* overlay : findChildren<FadeOverlay*>(Qt::FindDirectChildrenOnly))
        disconnect(overlay, nullptr, this, nullptr);
}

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
    return !_overlay.isNull() || !_staged.isNull();
}

FadeSwitcher* FadeSwitcher::fadingAbove(const QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* switcher = qobject_cast<FadeSwitcher*>(w); switcher && switcher->fading())
            return switcher;
    return nullptr;
}

void FadeSwitcher::_dropStaged()
{
    // Not yet shown, or shown beneath the view: never seen either way.
    delete _staged.data();
}

void FadeSwitcher::stage(QWidget* view, int fadeMs)
{
    _dropStaged();
    _staged = view;
    if (!view)
        return;
    // Made on the caller's turn, laid out on the next: making a view and
    // showing it are each a few frames' work. A timer, not a queued call:
    // a chain of queued calls keeps timers (animation frames among them)
    // waiting until it ends, so the two would still be one long turn.
    QTimer::singleShot(1, this, [this, view = QPointer(view), fadeMs] {
        if (view && view == _staged)
            _stageNow(view, fadeMs);
    });
}

void FadeSwitcher::_stageNow(QWidget* view, int fadeMs)
{
    if (!paintsOpaquely(_view) || !isVisible() || fadeMs <= 0) {
        setView(view, fadeMs);
        return;
    }
    view->setParent(this);
    view->setGeometry(rect());
    view->stackUnder(_view);
    view->show();
    paint_warmup::run(view, stagingTurnMs, [this, view = QPointer(view), fadeMs] {
        if (view && view == _staged)
            setView(view, fadeMs);
    });
}

void FadeSwitcher::setView(QWidget* view, int fadeMs)
{
    // The staged view itself comes in here once it is ready.
    if (view != _staged)
        _dropStaged();
    _staged = nullptr;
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
    if (_staged && _staged->parentWidget() == this)
        _staged->setGeometry(rect());
    if (_overlay)
        _overlay->deleteLater(); // a stale picture would not fit any more
}
