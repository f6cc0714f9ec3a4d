/*
 * Swaps one child view for another while a picture of the old one fades out above it. setView()
 * takes the picture before it hides the old view, shows the new view at once, and lays the overlay
 * on top; the overlay then runs its own animation and deletes itself. fading() lasts as long as
 * that overlay exists.
 */
#include "widgets/fade_switcher.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

class FadeOverlay final : public QWidget {
public:
    FadeOverlay(QPixmap picture, int ms, QWidget* parent) : QWidget(parent), _picture(std::move(picture))
    {
        // Clicks during the fade reach the new view underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(ms);
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        anim->setEasingCurve(QEasingCurve::InOutQuad);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _opacity = v.toReal();
            update();
        });
        // The animation is a child of the overlay and goes with it.
        connect(anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
        anim->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(_opacity);
        p.drawPixmap(0, 0, _picture);
    }

private:
    QPixmap _picture;
    qreal _opacity = 1.0;
};

} // namespace

FadeSwitcher::FadeSwitcher(QWidget* parent) : QWidget(parent) {}

bool FadeSwitcher::fading() const
{
    return !_overlay.isNull();
}

void FadeSwitcher::setView(QWidget* view, int fadeMs)
{
    QPixmap picture;
    const bool fade = fadeMs > 0 && _view && isVisible() && width() > 0 && height() > 0;
    if (fade)
        picture = grab(); // the old view, and any fade still running over it
    if (_overlay)
        _overlay->deleteLater();
    if (_view) {
        // Hidden now, because deleteLater() waits for the event loop and the old view would show
        // until then.
        _view->hide();
        _view->deleteLater();
    }
    _view = view;
    // A null view leaves the switcher empty, and the old picture fades out over nothing.
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
    if (fade) {
        _overlay = new FadeOverlay(picture, fadeMs, this);
        _overlay->setGeometry(rect());
        _overlay->show();
        _overlay->raise();
    }
}

void FadeSwitcher::resizeEvent(QResizeEvent*)
{
    if (_view)
        _view->setGeometry(rect());
    if (_overlay)
        _overlay->deleteLater(); // a stale picture would not fit any more
}
