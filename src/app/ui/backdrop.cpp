/*
 * Paints a dimmed picture under two gradients of the page colour. The work happens in paintEvent,
 * which asks the slot for an image that fits the current size and pixel ratio, draws what the slot
 * holds and lays the gradients on top. The callback given to the slot schedules another paint, so
 * setUrl only has to store the address and update.
 */
#include "ui/backdrop.h"

#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// Pictures wider than this gain nothing behind a 45 % veil.
constexpr int maxDecodeWidth = 1920;

} // namespace

Backdrop::Backdrop(ImageCache* cache, const QString& url, QWidget* parent)
    : QWidget(parent), _url(url), _slot(cache, [this] { update(); })
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Backdrop::~Backdrop() = default;

void Backdrop::setUrl(const QString& url)
{
    if (url == _url)
        return;
    _url = url;
    update();
}

bool Backdrop::showsImage() const
{
    return ImageCache::isNetworkUrl(_url) && !_slot.image().isNull();
}

void Backdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF area = rect();
    if (area.isEmpty())
        return;
    const QColor page = Brand::color(Brand::background);
    if (ImageCache::isNetworkUrl(_url)) {
        const qreal dpr = devicePixelRatioF();
        // 800 wide at a ratio of 1.5 asks for 1200 pixels; 1280 at a ratio of 2 would be 2560 and
        // is capped at 1920.
        const int decode = qMin(maxDecodeWidth, qRound(area.width() * dpr));
        _slot.show(imageSpecFor(_url, decode, area.size(), dpr, ImageSpec::Fit::Cover, 0));
        if (!_slot.image().isNull()) {
            p.setOpacity(opacity);
            paintImage(p, area, _slot.image(), ImageSpec::Fit::Cover, 0);
            // Back to full opacity, or the gradients below would be dimmed as well.
            p.setOpacity(1);
        }
    } else {
        _slot.clear();
    }

    QLinearGradient fromLeft(area.topLeft(), area.topRight());
    fromLeft.setColorAt(0, page);
    fromLeft.setColorAt(0.45, Brand::color(Brand::background, 0.7));
    fromLeft.setColorAt(1, Brand::color(Brand::background, 0.15));
    p.fillRect(area, fromLeft);

    // Starts fully transparent at half height, so the lower fill has no visible upper edge.
    QLinearGradient downwards(QPointF(0, area.height() / 2), area.bottomLeft());
    downwards.setColorAt(0, Brand::color(Brand::background, 0));
    downwards.setColorAt(1, page);
    p.fillRect(QRectF(0, area.height() / 2, area.width(), area.height() / 2), downwards);
}
