/*
 * Turns a millisecond clock into two looping progress drawings and wraps each in a widget. The
 * paint functions keep nothing between frames: an indicator's whole shape follows from the ms they
 * are given. Each widget owns a ticker that asks for a repaint on every frame and runs only from
 * its show event to its hide event. The repaint then reads the shared clock, so a spinner shown
 * again joins the loop where the clock stands instead of starting over.
 */
#include "ui/spinner.h"

#include "ui/theme.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// A cubic-bezier easing through (0,0), (x1,y1), (x2,y2), (1,1).
double bezier(double x1, double y1, double x2, double y2, double t)
{
    // One coordinate of the curve at parameter m; the end values 0 and 1 are fixed, so only the
    // two control values enter.
    auto at = [](double a, double b, double m) {
        const double u = 1 - m;
        return 3 * a * u * u * m + 3 * b * u * m * m + m * m * m;
    };
    // The curve gives x and y by m, not y by x, so m is found by bisection until x meets t. This
    // needs x to rise with m, which holds for x1 and x2 within 0 to 1. After 24 halvings m is off
    // by less than 1e-7.
    double lo = 0, hi = 1, m = t;
    for (int i = 0; i < 24; ++i) {
        m = (lo + hi) / 2;
        if (at(x1, x2, m) < t)
            lo = m;
        else
            hi = m;
    }
    return at(y1, y2, m);
}

// The curve over [begin, end] of the unit interval, flat outside it.
double interval(double begin, double end, double t, double x1, double y1, double x2, double y2)
{
    // Needs end > begin. With 0 to 750 of 1800 ms, t = 0.25 gives 0.6 and any t past 0.417 gives
    // 1.
    const double local = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
    return bezier(x1, y1, x2, y2, local);
}

} // namespace

qint64 animationClockMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

FrameTicker::FrameTicker(std::function<void()> onFrame, QObject* parent)
    : QAbstractAnimation(parent), _onFrame(std::move(onFrame))
{}

void paintCircularProgress(QPainter& painter, const QRectF& box, qreal stroke, const QColor& color, qint64 ms)
{
    constexpr double pi = std::numbers::pi;
    constexpr double pathMs = 1333, rotationMs = 2222;
    const double path = std::fmod(double(ms), pathMs) / pathMs;
    const double rotation = std::fmod(double(ms), rotationMs) / rotationMs;
    // In the first half of the loop the head runs ahead and the arc grows to 270 degrees; in the
    // second the tail catches up.
    const double head = path < 0.5 ? bezier(0.4, 0, 0.2, 1, path * 2) : 1.0;
    const double tail = path < 0.5 ? 0.0 : bezier(0.4, 0, 0.2, 1, (path - 0.5) * 2);

    // -pi / 2 is twelve o'clock. By the loop's end tail and path have added 1.5 pi + 0.5 pi, a
    // whole turn, so their fall back to 0 does not show.
    const double start = -pi / 2 + tail * 1.5 * pi + rotation * 2 * pi + path * 0.5 * pi;
    // The floor keeps a dot on screen when head and tail meet.
    const double sweep = std::max((head - tail) * 1.5 * pi, 0.02);

    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // QPainter angles run counter-clockwise in 1/16 degree.
    painter.drawArc(arc, int(-start * 180 / pi * 16), int(-sweep * 180 / pi * 16));
    painter.restore();
}

void paintLinearProgress(QPainter& painter, const QRectF& box, qreal radius, const QColor& track, const QColor& bar,
                         qint64 ms)
{
    constexpr double periodMs = 1800;
    const double t = std::fmod(double(ms), periodMs) / periodMs;
    // Each head leaves before its tail, so a bar grows, crosses and shrinks. All four values are 0
    // at the start and 1 at the end: both bars are empty there and the loop closes without a jump.
    const double head1 = interval(0, 750 / periodMs, t, 0.2, 0, 0.8, 1);
    const double tail1 = interval(333 / periodMs, 1083 / periodMs, t, 0.4, 0, 1, 1);
    const double head2 = interval(1000 / periodMs, 1567 / periodMs, t, 0, 0, 0.65, 1);
    const double tail2 = interval(1267 / periodMs, 1800 / periodMs, t, 0.1, 0, 0.45, 1);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    painter.fillRect(box, track);
    auto segment = [&](double from, double to) {
        if (to - from <= 0)
            return;
        const QRectF r(box.left() + from * box.width(), box.top(), (to - from) * box.width(), box.height());
        QPainterPath p;
        p.addRoundedRect(r, radius, radius);
        painter.fillPath(p, bar);
    };
    segment(tail1, head1);
    segment(tail2, head2);
    painter.restore();
}

CircularSpinner::CircularSpinner(int diameter, qreal stroke, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _stroke(stroke), _color(Brand::color(Brand::accent)),
      _ticker(new FrameTicker([this] { update(); }, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(diameter, diameter);
}

void CircularSpinner::setColor(const QColor& color)
{
    _color = color;
    update();
}

void CircularSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCircularProgress(p, QRectF(rect()), _stroke, _color, animationClockMs());
}

void CircularSpinner::showEvent(QShowEvent*)
{
    _ticker->start();
}
void CircularSpinner::hideEvent(QHideEvent*)
{
    _ticker->stop();
}

LinearSpinner::LinearSpinner(QWidget* parent)
    : QWidget(parent), _track(Brand::color(Brand::surface)), _bar(Brand::color(Brand::accent)),
      _ticker(new FrameTicker([this] { update(); }, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearSpinner::setColors(const QColor& track, const QColor& bar)
{
    _track = track;
    _bar = bar;
    update();
}

void LinearSpinner::setRadius(qreal radius)
{
    _radius = radius;
    update();
}

void LinearSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintLinearProgress(p, QRectF(rect()), _radius, _track, _bar, animationClockMs());
}

void LinearSpinner::showEvent(QShowEvent*)
{
    _ticker->start();
}
void LinearSpinner::hideEvent(QHideEvent*)
{
    _ticker->stop();
}
