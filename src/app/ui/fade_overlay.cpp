/*
 * Paints a fixed picture at an opacity that one animation takes from 1 to 0, then deletes itself;
 * constructing it is all a caller has to do.
 */
#include "ui/fade_overlay.h"

#include <QPainter>
#include <QVariantAnimation>

FadeOverlay::FadeOverlay(QPixmap picture, int ms, QWidget* parent) : QWidget(parent), _picture(std::move(picture))
{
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
    connect(anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
    // Needs a non-null parent, whose size is read only once: later resizes are not followed.
    setGeometry(parent->rect());
    show();
    raise();
    anim->start();
}

void FadeOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(_opacity);
    p.drawPixmap(0, 0, _picture);
}
