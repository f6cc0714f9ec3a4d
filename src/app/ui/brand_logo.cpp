#include "ui/brand_logo.h"

#include <QPainter>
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
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    renderer().render(&painter, box);
    painter.restore();
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()));
}
