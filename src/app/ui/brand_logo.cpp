#include "ui/brand_logo.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

QSvgRenderer& renderer()
{
    static QSvgRenderer svg(QStringLiteral(":/assets/logo_wide.svg"));
    return svg;
}

} // namespace

BrandLogo::BrandLogo(qreal width, QWidget* parent) : QWidget(parent), _width(width)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize BrandLogo::sizeHint() const
{
    return sizeFor(_width).toSize();
}

qreal BrandLogo::aspect()
{
    const QSizeF size = renderer().viewBoxF().size();
    return size.width() > 0 ? size.height() / size.width() : 0.28;
}

void BrandLogo::paint(QPainter& painter, const QRectF& box)
{
    // Rendering the vector artwork costs milliseconds a frame, and the splash
    // paints it on every frame of its bar and of its fades: keep the last
    // size drawn as a picture. A scaled or rotated painter gets the vectors.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (box.size() * ratio).toSize();
    if (painter.transform().type() > QTransform::TxTranslate || pixels.isEmpty()) {
        painter.save();
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        renderer().render(&painter, box);
        painter.restore();
        return;
    }
    static QPixmap cached;
    if (cached.size() != pixels || !qFuzzyCompare(cached.devicePixelRatio(), ratio)) {
        QPixmap picture(pixels);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
            renderer().render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        picture.setDevicePixelRatio(ratio);
        cached = picture;
    }
    painter.drawPixmap(box.topLeft(), cached);
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()));
}
