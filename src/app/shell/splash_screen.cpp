#include "shell/splash_screen.h"

#include "ui/brand_logo.h"
#include "ui/brand_theme.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>

#include <utility>

namespace {

constexpr qreal logoWidth = 220;
constexpr qreal gap = 40;
constexpr qreal barWidth = 220, barHeight = 4, barRadius = 4;
constexpr qreal glowReach = 1.1; // times the shorter side

// The last glow drawn, shared with the splash that drew it. The gate's splash
// follows the router's at the same size: filling a window with a radial
// gradient again took 7–19 ms in the very turn that starts the signed-in
// views. Never freed: the application outlives every splash.
QPixmap& lastGlow()
{
    static auto* glow = new QPixmap;
    return *glow;
}

} // namespace

SplashScreen::SplashScreen(bool intro, QWidget* parent)
    : QWidget(parent), _ticker(new FrameTicker(
                           [this] {
                               // Only the group moves (the intro scales it down from its
                               // full size, never past it): a full window a frame costs
                               // milliseconds of blending for pixels that stay the same.
                               update(_groupRect().toAlignedRect().adjusted(-2, -2, 2, 2));
                           },
                           this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (intro) {
        _intro = 0.0;
        _introAnim = new QVariantAnimation(this);
        _introAnim->setDuration(Brand::splashIntroMs);
        _introAnim->setStartValue(0.0);
        _introAnim->setEndValue(1.0);
        _introAnim->setEasingCurve(QEasingCurve::OutCubic);
        connect(_introAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _intro = v.toReal(); });
    }
}

QRectF SplashScreen::_groupRect() const
{
    const QSizeF logo = BrandLogo::sizeFor(logoWidth);
    const QSizeF group(qMax(logo.width(), barWidth), logo.height() + gap + barHeight);
    return QRectF(QPointF((width() - group.width()) / 2, (height() - group.height()) / 2), group);
}

void SplashScreen::resizeEvent(QResizeEvent*)
{
    const qreal dpr = devicePixelRatioF();
    QPixmap& shared = lastGlow();
    if (shared.size() == size() * dpr && qFuzzyCompare(shared.devicePixelRatio(), dpr)) {
        _background = shared;
        return;
    }
    _background = QPixmap(size() * dpr);
    _background.setDevicePixelRatio(dpr);
    QPainter p(&_background);
    const QPointF centre(width() / 2.0, height() / 2.0);
    QRadialGradient glow(centre, glowReach * qMin(width(), height()));
    glow.setColorAt(0, Brand::color(Brand::violetGlow));
    glow.setColorAt(1, Brand::color(Brand::background));
    p.fillRect(rect(), glow);
    p.end();
    shared = _background;
}

void SplashScreen::quickenIntro()
{
    if (!_introAnim || _introAnim->duration() <= quickIntroMs)
        return;
    // The same share of it played, so the eased value stays where it is.
    const double played = double(_introAnim->currentTime()) / _introAnim->duration();
    _introAnim->setDuration(quickIntroMs);
    if (_introAnim->state() != QAbstractAnimation::Stopped)
        _introAnim->setCurrentTime(int(played * quickIntroMs));
}

void SplashScreen::showEvent(QShowEvent*)
{
    _ticker->start();
}

void SplashScreen::hideEvent(QHideEvent*)
{
    _ticker->stop();
}

void SplashScreen::paintEvent(QPaintEvent*)
{
    // Once the first picture is out, the splash's idle time loads the fonts
    // the shell will paint with.
    static bool warming = false;
    if (!warming) {
        warming = true;
        QTimer::singleShot(0, qApp, [] { warmBrandFonts(qApp); });
    }
    // From the first picture, not the show: the window's first frame comes
    // tens of milliseconds after it, and the intro would be half over.
    if (_introAnim && _introAnim->state() == QAbstractAnimation::Stopped && _intro < 1.0) {
        _introAnim->start();
        emit introStarted();
    }
    QPainter p(this);
    if (_background.isNull())
        p.fillRect(rect(), Brand::color(Brand::background));
    else
        p.drawPixmap(0, 0, _background);
    _paintGroup(p);
}

QPixmap SplashScreen::takeSnapshot()
{
    // Moved out, so the painter below works on the only copy, in place.
    QPixmap picture = std::exchange(_background, QPixmap());
    // Let go of the shared glow too, or drawing on the picture would copy it.
    if (lastGlow().cacheKey() == picture.cacheKey())
        lastGlow() = QPixmap();
    if (!picture.isNull()) {
        QPainter p(&picture);
        _paintGroup(p);
    }
    return picture;
}

void SplashScreen::_paintGroup(QPainter& p) const
{
    if (_intro <= 0)
        return;
    const QRectF group = _groupRect();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setOpacity(_intro);
    const qreal scale = 0.85 + 0.15 * _intro;
    p.translate(group.center());
    p.scale(scale, scale);
    p.translate(-group.center());

    const QSizeF logo = BrandLogo::sizeFor(logoWidth);
    BrandLogo::paint(p, QRectF(QPointF(group.center().x() - logo.width() / 2, group.top()), logo));
    const QRectF bar(group.center().x() - barWidth / 2, group.top() + logo.height() + gap, barWidth, barHeight);
    paintLinearProgress(p, bar, barRadius, Brand::color(Brand::surface), Brand::color(Brand::accent),
                        animationClockMs());
}
