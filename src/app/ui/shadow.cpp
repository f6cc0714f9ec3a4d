/*
 * Renders the blurred shadow of a rounded box once and draws it from a cache after that. On a
 * miss, renderShadow() fills the shape in an image with a margin around it and softens it with
 * repeated boxBlur() passes. The cache key holds whatever changes the pixels: size, radius, blur,
 * colour and pixel ratio. Position and offset are not in it, so boxes of the same size share one
 * image wherever they stand.
 */
#include "ui/shadow.h"

#include <QCache>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace {

// One box-blur pass along rows (or columns when vertical) of a premultiplied image.
void boxBlur(QImage& image, int radius, bool vertical)
{
    if (radius < 1)
        return;
    const int w = image.width(), h = image.height();
    const int lines = vertical ? w : h;
    const int length = vertical ? h : w;
    const int window = 2 * radius + 1;
    // Results go to a separate buffer because the sliding sum still has to subtract original
    // pixels behind the current one.
    std::vector<quint32> out(length);
    for (int line = 0; line < lines; ++line) {
        auto px = [&](int i) -> quint32& {
            return vertical ? reinterpret_cast<quint32*>(image.scanLine(i))[line]
                            : reinterpret_cast<quint32*>(image.scanLine(line))[i];
        };
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels beyond the ends add nothing, yet the sum is still divided by the full window,
            // so they act as transparent ones.
            if (i < 0 || i >= length)
                return;
            const quint32 v = px(i);
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * int((v >> (8 * c)) & 0xFF);
        };
        // Fills the window for pixel 0; from then on each step only drops one pixel and adds one,
        // so the cost does not grow with the radius. With radius 2, pixel 5 averages 3 to 7, then
        // 3 leaves and 8 enters for pixel 6.
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            quint32 v = 0;
            for (int c = 0; c < 4; ++c)
                v |= quint32(sum[c] / window) << (8 * c);
            out[i] = v;
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
        for (int i = 0; i < length; ++i)
            px(i) = out[i];
    }
}

QImage renderShadow(QSizeF size, qreal radius, qreal blur, const QColor& color, qreal dpr)
{
    // Must stay equal to the margin in paintShadow(), which uses it to line the image up with the
    // box.
    const qreal margin = blur * 1.5;
    const QSize pixels = ((size + QSizeF(2 * margin, 2 * margin)) * dpr).toSize();
    // A wide blur is worked out at a quarter of the size and scaled up: the
    // result is as soft, and a dialog's shadow costs a few milliseconds
    // instead of tens.
    const qreal scale = blur * dpr >= 16 ? 0.25 : 1.0;
    QImage image((QSizeF(pixels) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before boxBlur() writes to the pixels directly.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr * scale, dpr * scale);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
        p.fillPath(path, color);
    }
    // Three box passes approximate a gaussian of the same spread.
    const int r = qMax(1, qRound(blur * dpr * scale / 3));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, r, false);
        boxBlur(image, r, true);
    }
    if (scale < 1.0)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, drawImage() lays the image out in logical pixels, the unit of the box
    // and margin.
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace

void paintShadow(QPainter& painter, const QRectF& box, qreal radius, qreal blur, const QColor& color,
                 const QPointF& offset)
{
    static QCache<QString, QImage> cache(24 * 1024); // cost in KiB
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius)
                            .arg(blur)
                            .arg(color.rgba())
                            .arg(dpr);
    QImage* image = cache.object(key);
    if (!image) {
        image = new QImage(renderShadow(box.size(), radius, blur, color, dpr));
        cache.insert(key, image, qMax<qsizetype>(1, image->sizeInBytes() / 1024));
    }
    const qreal margin = blur * 1.5;
    painter.drawImage(box.topLeft() + offset - QPointF(margin, margin), *image);
}
