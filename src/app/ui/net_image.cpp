/*
 * Shows cached network pictures at the size and pixel density of the box they fill. On each paint,
 * NetImage turns its settings into an ImageSpec and hands it to its ImageSlot, which asks the
 * cache only when the spec differs from the last one. A picture that arrives later triggers a
 * repaint through the slot's callback. Then paintImage either copies it pixel for pixel or scales
 * it, and a null picture gives the placeholder.
 */
#include "ui/net_image.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

void paintImagePlaceholder(QPainter& painter, const QRectF& box, qreal radius)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::color(Brand::surface));
    if (radius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(box, radius, radius);
    } else {
        painter.drawRect(box);
    }
    painter.restore();
    Icon::paint(painter, box, Icon::movie, Brand::color(Brand::line), 36);
}

ImageSpec imageSpecFor(const QString& url, int decodeWidth, const QSizeF& box, qreal dpr, ImageSpec::Fit fit,
                       qreal radius)
{
    ImageSpec spec;
    spec.url = url;
    spec.decodeWidth = decodeWidth;
    // Box and radius are turned into device pixels, while decodeWidth is passed on as given. A box
    // of 100 by 150.4 at a ratio of 1.5 becomes 150 by 226; the minimum of 1 keeps an empty box
    // from giving a zero size.
    spec.box = QSize(qMax(1, qRound(box.width() * dpr)), qMax(1, qRound(box.height() * dpr)));
    spec.fit = fit;
    spec.radius = radius * dpr;
    return spec;
}

void paintImage(QPainter& painter, const QRectF& box, const QImage& image, ImageSpec::Fit fit, qreal radius)
{
    if (image.isNull() || box.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize device(qRound(box.width() * dpr), qRound(box.height() * dpr));
    // Under scaling or rotation, equal sizes no longer mean that pixels line up, so only a shift
    // qualifies for the direct copy.
    const bool plain = painter.transform().type() <= QTransform::TxTranslate;
    if (image.size() == device && plain) {
        // Made for this box: a straight copy, which is what keeps big grids cheap.
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The target is the rounded device size, not box, so nothing is resampled: 100.3 wide at
        // 1.5 is 150 pixels, drawn 100 wide.
        painter.drawImage(QRectF(box.topLeft(), QSizeF(device) / dpr), image, QRectF(image.rect()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        return;
    }
    const QSizeF src = image.size();
    QRectF target = box;
    QRectF source(QPointF(0, 0), src);
    if (fit == ImageSpec::Fit::Cover) {
        // Fills the box and crops the excess evenly. A 200 by 300 image in a 100 by 100 box has
        // scale 0.5 and keeps the 200 by 200 part starting at y 50.
        const qreal scale = qMax(box.width() / src.width(), box.height() / src.height());
        const QSizeF keep = box.size() / scale;
        source = QRectF(QPointF((src.width() - keep.width()) / 2, (src.height() - keep.height()) / 2), keep);
    } else {
        // Fits the whole image inside instead: the same one shrinks to about 67 by 100, centred.
        const qreal scale = qMin(box.width() / src.width(), box.height() / src.height());
        const QSizeF size = src * scale;
        target = QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        // Intersecting keeps a clip the caller has already set.
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.drawImage(target, image, source);
    painter.restore();
}

// ---- ImageSlot

ImageSlot::ImageSlot(ImageCache* cache, std::function<void()> arrived) : _cache(cache), _arrived(std::move(arrived)) {}

void ImageSlot::show(const ImageSpec& spec)
{
    // Repaints with the same spec stop here, so a failed load is not requested again until the
    // spec changes or clear is called.
    if (_asked && spec == _spec)
        return;
    _spec = spec;
    _asked = true;
    // The earlier request is given up first, since its answer would be for the old spec.
    _ticket.cancel();
    if (!_cache || !ImageCache::isNetworkUrl(spec.url)) {
        _image = {};
        return;
    }
    // A hit does not call _arrived: the caller reads image() right after show, so no further
    // repaint is needed.
    if (QImage hit = _cache->find(spec); !hit.isNull()) {
        _image = std::move(hit);
        return;
    }
    // Whatever was shown stays up until the new picture is ready.
    _ticket = _cache->fetch(spec, [this](const QImage& image) {
        _image = image;
        if (_arrived)
            _arrived();
    });
}

// Resetting _asked makes the next show ask again, even for the same spec.
void ImageSlot::clear()
{
    _ticket.cancel();
    _image = {};
    _asked = false;
    _spec = {};
}

// ---- NetImage

NetImage::NetImage(ImageCache* cache, const QString& url, QWidget* parent)
    : QWidget(parent), _url(url), _slot(cache, [this] { update(); })
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

NetImage::~NetImage() = default;

void NetImage::setUrl(const QString& url)
{
    if (url == _url)
        return;
    _url = url;
    // Only a repaint is needed, as the request is made in paintEvent; a widget that is not painted
    // loads nothing.
    update();
}

void NetImage::setFit(ImageSpec::Fit fit)
{
    _fit = fit;
    update();
}

void NetImage::setDecodeWidth(int pixels)
{
    _decodeWidth = pixels;
    update();
}

void NetImage::setCornerRadius(qreal radius)
{
    _radius = radius;
    update();
}

void NetImage::setPlaceholder(PlaceholderPainter painter)
{
    _placeholder = std::move(painter);
    update();
}

bool NetImage::showsImage() const
{
    return !_slot.image().isNull();
}

void NetImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // Built from the current size and pixel ratio, so a resize or a move to a denser screen asks
    // for a fitting picture.
    _slot.show(imageSpecFor(_url, _decodeWidth, box.size(), devicePixelRatioF(), _fit, _radius));
    if (_slot.image().isNull()) {
        if (_placeholder)
            _placeholder(p, box);
        else
            paintImagePlaceholder(p, box, _radius);
        return;
    }
    paintImage(p, box, _slot.image(), _fit, _radius);
}
