/*
 * Draws a row of joined segments and lets a click or the arrow keys choose one. No geometry is
 * stored: painting and hit testing both work out the segment rectangles from the label widths, so
 * they agree. User input goes through _choose(), which checks the index, changes _current and
 * emits chosen(), while setCurrent() changes _current without the signal. _current starts at 0, so
 * the first segment is chosen until something else is set.
 */
#include "ui/segmented_control.h"

#include "ui/brand_theme.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int segmentHeight = 40;
constexpr int padH = 18;
constexpr int checkPx = 18;
constexpr int checkGap = 6;

const QFont& segmentFont()
{
    // Built on first use and then shared by measuring and painting, so labels take up the width
    // that was reserved for them.
    static const QFont font = brandFont(Brand::TextPx::body, QFont::DemiBold);
    return font;
}

} // namespace

SegmentedControl::SegmentedControl(QList<Segment> segments, QWidget* parent)
    : QWidget(parent), _segments(std::move(segments))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends move events only while a button is held, and the hover colour
    // would not follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(segmentHeight);
}

void SegmentedControl::setCurrent(const QString& value)
{
    // A value that no segment has leaves the choice as it is, and the value already chosen causes
    // no repaint.
    for (int i = 0; i < _segments.size(); ++i)
        if (_segments[i].value == value && i != _current) {
            _current = i;
            update();
        }
}

QString SegmentedControl::current() const
{
    // QList::value() gives a default Segment when the index is out of range, so an empty list
    // answers with an empty string.
    return _segments.value(_current).value;
}

int SegmentedControl::_segmentWidth(int index) const
{
    // Every segment leaves room for the check, so the row does not shift when the choice moves.
    const QFontMetricsF m(segmentFont());
    // A label 59.3 pixels wide is rounded up to 60 and gets 36 of padding and 24 for the check and
    // its gap, 120 in all.
    return int(std::ceil(m.horizontalAdvance(_segments[index].label))) + 2 * padH + checkPx + checkGap;
}

QRect SegmentedControl::segmentRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += _segmentWidth(i);
    return {x, 0, _segmentWidth(index), segmentHeight};
}

QSize SegmentedControl::sizeHint() const
{
    int w = 0;
    for (int i = 0; i < _segments.size(); ++i)
        w += _segmentWidth(i);
    return {w, segmentHeight};
}

int SegmentedControl::_at(const QPoint& pos) const
{
    for (int i = 0; i < _segments.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

void SegmentedControl::_choose(int index)
{
    // This check lets callers pass what they have: -1 from _at() for a miss, or one step beyond
    // either end from the arrow keys. Such calls do nothing, so the choice does not wrap around.
    if (index < 0 || index >= _segments.size() || index == _current)
        return;
    // Set before the signal, so a slot that calls current() already sees the new choice.
    _current = index;
    update();
    emit chosen(_segments[index].value);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 pixel outline lies outside its path, and the inset keeps that half within
    // the widget.
    const QRectF outer = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const qreal r = outer.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(outer, r, r);
    p.save();
    // The fills are plain rectangles; the clip cuts the first and last to the rounded ends.
    p.setClipPath(shape);
    for (int i = 0; i < _segments.size(); ++i) {
        const QRectF box = segmentRect(i);
        if (i == _current)
            p.fillRect(box, Brand::color(Brand::accent));
        else if (i == _hovered)
            p.fillRect(box, Brand::color(Brand::surface));
        if (i > 0) {
            p.setPen(QPen(Brand::color(Brand::line), 1.5));
            p.drawLine(QPointF(box.left(), box.top()), QPointF(box.left(), box.bottom()));
        }
        const QFontMetricsF m(segmentFont());
        const qreal labelWidth = m.horizontalAdvance(_segments[i].label);
        const bool chosen = i == _current;
        // Centres the label, or the check and label together. In a segment 120 wide with a label
        // of 60, the label alone starts at 30, while with the check the pair starts at 18.
        qreal x = box.center().x() - (labelWidth + (chosen ? checkPx + checkGap : 0)) / 2;
        if (chosen) {
            Icon::paint(p, QRectF(x, box.center().y() - checkPx / 2.0, checkPx, checkPx), Icon::check,
                        Brand::color(Brand::text), checkPx);
            x += checkPx + checkGap;
        }
        p.setFont(segmentFont());
        p.setPen(Brand::color(chosen ? Brand::text : Brand::cardTitle));
        p.drawText(QRectF(x, box.top(), labelWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   _segments[i].label);
    }
    // Lifts the clip before the outline is drawn, which would otherwise lose its outer half.
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Brand::color(Brand::line), 1.5));
    p.drawPath(shape);
    if (hasFocus()) {
        p.setPen(QPen(Brand::color(Brand::cyan), 2));
        p.drawRoundedRect(outer.adjusted(-0.5, -0.5, 0.5, 0.5), r, r);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _choose(_at(event->position().toPoint()));
}

void SegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    const int at = _at(event->position().toPoint());
    // Repaints only when the mouse enters another segment, not on every move.
    if (at != _hovered) {
        _hovered = at;
        update();
    }
}

void SegmentedControl::leaveEvent(QEvent*)
{
    _hovered = -1;
    update();
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: _choose(_current - 1); break;
    case Qt::Key_Right: _choose(_current + 1); break;
    default: QWidget::keyPressEvent(event); return;
    }
    // Left and Right are accepted even at the ends of the row, so they do not go on to the parent;
    // other keys reach it through QWidget.
    event->accept();
}

void SegmentedControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus ring is part of paintEvent(), so gaining or losing focus needs a repaint.
    update();
}

void SegmentedControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
