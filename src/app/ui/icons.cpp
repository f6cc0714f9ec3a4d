/*
 * Draws icons either as text in the icon font or, for one mark, as a vector path. The pixmap and
 * icon helpers render through the same glyph painting, so a glyph is centred alike on a widget and
 * in a QIcon. Both painting functions restore the painter's state afterwards.
 */
#include "ui/icons.h"

#include "ui/theme.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Icon {

QFont font(qreal pixelSize)
{
    QFont f(QString::fromLatin1(Brand::iconFamily));
    // Qt accepts only pixel sizes above zero, so tiny values are raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void paint(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, qreal pixelSize)
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

void paintWhatsApp(QPainter& painter, const QRectF& box, const QColor& color)
{
    // Designed on a 24-unit grid, then scaled into the box.
    const qreal s = qMin(box.width(), box.height()) / 24.0;
    // The position of grid point (0, 0). In a 48 by 24 box, s is 1 and the drawing sits centred
    // with 12 pixels free on either side.
    const QPointF o = box.center() - QPointF(12 * s, 12 * s);
    auto pt = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };

    QPainterPath bubble;
    bubble.addEllipse(pt(12, 11.6), 9.2 * s, 9.2 * s);
    QPainterPath tail;
    tail.moveTo(pt(5.2, 16.4));
    tail.lineTo(pt(3.0, 21.2));
    tail.lineTo(pt(8.3, 19.6));
    tail.closeSubpath();
    // Joining the tail before the inner circle is cut out leaves a single outline, with a ring 1.8
    // units thick.
    QPainterPath outer = bubble.united(tail);

    QPainterPath inner;
    inner.addEllipse(pt(12, 11.6), 7.4 * s, 7.4 * s);
    QPainterPath ring = outer.subtracted(inner);

    // The handset: a thick arc with rounded ends, tilted like a receiver.
    QPainterPath handset;
    handset.moveTo(pt(9.0, 8.0));
    handset.cubicTo(pt(8.1, 9.9), pt(9.4, 12.6), pt(11.2, 14.2));
    handset.cubicTo(pt(12.6, 15.5), pt(14.6, 16.2), pt(16.0, 15.3));
    QPainterPathStroker stroker;
    stroker.setWidth(1.9 * s);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath receiver = stroker.createStroke(handset);
    QPainterPath ear;
    ear.addEllipse(pt(9.1, 8.1), 1.55 * s, 1.55 * s);
    QPainterPath mouth;
    mouth.addEllipse(pt(15.9, 15.2), 1.55 * s, 1.55 * s);
    receiver = receiver.united(ear).united(mouth);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Filled as one path, so a translucent colour does not darken where the parts overlap.
    painter.drawPath(ring.united(receiver));
    painter.restore();
}

QPixmap pixmap(char16_t glyph, const QColor& color, int size, qreal devicePixelRatio)
{
    // Allocated in device pixels but painted in logical ones: size 24 at a ratio of 1.5 gives 36
    // pixels a side.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, QRectF(0, 0, size, size), glyph, color, size);
    return pm;
}

QIcon icon(char16_t glyph, const QColor& color, int size)
{
    QIcon result;
    // Several densities let QIcon pick a close match for the screen instead of stretching one
    // bitmap.
    for (qreal dpr : {1.0, 1.5, 2.0, 3.0})
        result.addPixmap(pixmap(glyph, color, size, dpr));
    return result;
}

} // namespace Icon
