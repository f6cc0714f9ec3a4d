#include "ui/brand_logo.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <vector>

#ifdef MIRAL_LOGO_PICTURES
#include <QDir>
#else
#include <QSvgRenderer>
#endif

namespace {

#ifdef MIRAL_LOGO_PICTURES
// Without Qt SVG (the Windows build) the artwork comes as pictures drawn on
// the build machine at every width and display scale it is shown at, named
// by their width in pixels; another size is scaled down from the next wider.
const std::vector<int>& pictureWidths()
{
    static const std::vector<int> widths = [] {
        std::vector<int> out;
        for (const QString& name : QDir(QStringLiteral(":/logo")).entryList({QStringLiteral("*.png")}))
            out.push_back(name.chopped(4).toInt());
        std::sort(out.begin(), out.end());
        return out;
    }();
    return widths;
}

QPixmap picture(int width)
{
    const std::vector<int>& widths = pictureWidths();
    if (widths.empty())
        return {};
    const auto wider = std::lower_bound(widths.begin(), widths.end(), width);
    const int source = wider == widths.end() ? widths.back() : *wider;
    return QPixmap(QStringLiteral(":/logo/%1.png").arg(source));
}

void draw(QPainter& painter, const QRectF& box)
{
    const QPixmap largest = picture(pictureWidths().empty() ? 0 : pictureWidths().back());
    painter.drawPixmap(box, largest, QRectF(largest.rect()));
}
#else
QSvgRenderer& renderer()
{
    static QSvgRenderer svg(QStringLiteral(":/assets/logo_wide.svg"));
    return svg;
}

void draw(QPainter& painter, const QRectF& box)
{
    renderer().render(&painter, box);
}
#endif

} // namespace

QIcon BrandLogo::windowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icon/%1.png").arg(size), QSize(size, size));
    return icon;
}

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
#ifdef MIRAL_LOGO_PICTURES
    return qreal(MIRAL_LOGO_HEIGHT) / MIRAL_LOGO_WIDTH;
#else
    const QSizeF size = renderer().viewBoxF().size();
    return size.width() > 0 ? size.height() / size.width() : 0.28;
#endif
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
        draw(painter, box);
        painter.restore();
        return;
    }
    static QPixmap cached;
    if (cached.size() != pixels || !qFuzzyCompare(cached.devicePixelRatio(), ratio)) {
        QPixmap drawn(pixels);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
#ifdef MIRAL_LOGO_PICTURES
            const QPixmap source = picture(pixels.width());
            p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(pixels)), source, QRectF(source.rect()));
#else
            renderer().render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
#endif
        }
        drawn.setDevicePixelRatio(ratio);
        cached = drawn;
    }
    painter.drawPixmap(box.topLeft(), cached);
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()));
}
