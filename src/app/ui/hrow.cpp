/*
 * Builds a row's items on demand and turns arrow clicks, drags, wheel turns and keyboard focus
 * into one scroll offset. Arrow steps and focus reveals go through the shared animation, while
 * drags and scrollTo stop it; all of them end in _setOffset, which builds ahead, clamps, shifts
 * the viewport and has _update switch the arrows. _starts and _builtRight are content coordinates,
 * and an item's x in the viewport is its start less _shownOffset. The full width is an estimate
 * until the last item is built, so building comes before clamping to maxOffset.
 */
#include "ui/hrow.h"

#include "ui/common.h"
#include "ui/icons.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int moveMs = 350;
// The arrow step in pixels while the row has no width to take three quarters of.
constexpr qreal unknownWidthStep = 800;
// paintShadow's spread for a blur radius of 10.
constexpr qreal arrowShadowSpread = 17;
// One wheel notch moves three lines of 20 pixels, as lists elsewhere do.
constexpr qreal pixelsPerDegree = 60.0 / 15.0;

} // namespace

// ---- RowArrow

RowArrow::RowArrow(char16_t icon, qreal diameter, QWidget* parent) : Hoverable(parent), _icon(icon), _diameter(diameter)
{
    // The margin goes on both sides so the shadow is not clipped by the widget: a diameter of 38
    // gives a side of 38 + 2 * 26 = 90.
    const int side = qCeil(diameter) + 2 * shadowMargin;
    setFixedSize(side, side);
}

QRectF RowArrow::circle() const
{
    return QRectF(shadowMargin, shadowMargin, _diameter, _diameter);
}

// Compares squared distances from the centre, so the corners and the shadow's margin do not count
// as the arrow. For a diameter of 38 the limit is 1444 / 4 = 361, which is 19 squared.
bool RowArrow::hits(const QPointF& pos) const
{
    const QPointF d = pos - circle().center();
    return d.x() * d.x() + d.y() * d.y() <= _diameter * _diameter / 4;
}

void RowArrow::paint(QPainter& p, const QRectF& circle, char16_t icon, qreal highlight)
{
    const qreal r = circle.width() / 2;
    paintShadow(p, circle, r, arrowShadowSpread, Brand::withAlpha(Brand::black, qRound(0.54 * 255)), QPointF(0, 0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(mixColor(Brand::color(Brand::line), Brand::color(Brand::accent), highlight), 1));
    p.setBrush(mixColor(QColor::fromRgba(Brand::rowArrow), Brand::color(Brand::accent), highlight));
    // The one-pixel pen straddles the path, so half a pixel of inset keeps the outline within the
    // circle's box.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
    Icon::paint(p, circle, icon, Brand::color(Brand::text), circle.width() * 0.65);
}

void RowArrow::paintContent(QPainter& painter, qreal highlight)
{
    paint(painter, circle(), _icon, highlight);
}

// ---- HRow

HRow::HRow(const Style& style, int count, Builder builder, QWidget* parent)
    : QWidget(parent), _style(style), _viewport(new QWidget(this)),
      _left(new RowArrow(Icon::chevronLeft, style.arrowDiameter, this)),
      _right(new RowArrow(Icon::chevronRight, style.arrowDiameter, this)), _anim(new QVariantAnimation(this))
{
    connect(_left, &Hoverable::tapped, this, [this] { _move(-1); });
    connect(_right, &Hoverable::tapped, this, [this] { _move(1); });
    setFixedHeight(qCeil(style.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _left->hide();
    _right->hide();
    _viewport->installEventFilter(this);
    _anim->setDuration(moveMs);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _setOffset(v.toReal()); });
    setItems(count, std::move(builder));
}

HRow::~HRow() = default;

// Pointers obtained from item() end here, as the old items are deleted at once. The animation
// stops first, or its next value would scroll the new items.
void HRow::setItems(int count, Builder builder)
{
    _anim->stop();
    for (QWidget* w : _items)
        delete w;
    _items.clear();
    _starts.clear();
    _count = qMax(0, count);
    _builder = std::move(builder);
    // With nothing built, the content ends at the left inset; _shownOffset must be zero as well,
    // since new items are placed relative to it.
    _builtRight = _style.insetH;
    _offset = 0;
    _shownOffset = 0;
    if (width() > 0)
        _buildUntil(width() + 1.0);
    _scheduleUpdate();
}

// Null for an index out of range and for an item not built yet.
QWidget* HRow::item(int index) const
{
    return index >= 0 && index < int(_items.size()) ? _items[size_t(index)] : nullptr;
}

QSize HRow::sizeHint() const
{
    return {480, qCeil(_style.height)};
}

// Content width, taking unbuilt items to be as wide as the average built one. With insets of 4, a
// gap of 16 and 3 of 10 items built at 150 each, _builtRight is 486 and the result is 486 + 7 *
// 166 + 4 = 1652. Once all are built it is exact.
qreal HRow::_extent() const
{
    const int built = int(_items.size());
    if (built == 0)
        return 2 * _style.insetH;
    const qreal widths = _builtRight - _style.insetH - (built - 1) * _style.gap;
    const qreal average = widths / built;
    return _builtRight + (_count - built) * (average + _style.gap) + _style.insetH;
}

qreal HRow::maxOffset() const
{
    return qMax<qreal>(0, _extent() - width());
}

// Appends items until the built content reaches right, in content coordinates. At least one is
// built whenever there are any, which gives _extent a width to average.
void HRow::_buildUntil(qreal right)
{
    const qreal height = _style.height - 2 * _style.insetV;
    while (int(_items.size()) < _count && (_items.empty() || _builtRight < right)) {
        const int index = int(_items.size());
        QWidget* w = _builder ? _builder(index) : nullptr;
        // A blank widget stands in for a null result, so positions in _items keep matching the
        // builder's indexes.
        if (!w)
            w = new QWidget;
        w->setParent(_viewport);
        _watch(w);
        const qreal start = _items.empty() ? _style.insetH : _builtRight + _style.gap;
        const QSize hint = w->sizeHint();
        // A fixed width wins over the size hint, and the current width serves when there is no
        // valid hint.
        const int itemWidth = w->minimumWidth() == w->maximumWidth() ? w->minimumWidth()
                              : hint.isValid()                       ? hint.width()
                                                                     : w->width();
        const int itemHeight = qMin(qFloor(height), w->maximumHeight());
        w->setGeometry(qRound(start) - _shownOffset, qRound(_style.insetV), itemWidth, itemHeight);
        // Setting a parent hides a widget, so it has to be shown again.
        w->show();
        _items.push_back(w);
        _starts.push_back(start);
        _builtRight = start + itemWidth;
    }
}

void HRow::_setOffset(qreal offset)
{
    // Items built here are placed by the old _shownOffset, and the scroll below then moves them
    // along with the rest.
    _buildUntil(offset + 2.0 * qMax(width(), 1));
    _offset = qBound<qreal>(0, offset, maxOffset());
    const int shown = qRound(_offset);
    if (shown != _shownOffset) {
        // Scrolling a widget moves its children too. The shift is the difference of two rounded
        // offsets, so fractions do not add up over many small steps.
        _viewport->scroll(_shownOffset - shown, 0);
        _shownOffset = shown;
    }
    emit offsetChanged(_offset);
    _update();
}

void HRow::scrollTo(qreal offset)
{
    _anim->stop();
    _setOffset(offset);
}

void HRow::_update()
{
    if (!isVisible() || _count == 0) {
        if (_count == 0 && (_canLeft || _canRight)) {
            _canLeft = _canRight = false;
            _left->hide();
            _right->hide();
        }
        return;
    }
    const qreal max = maxOffset();
    // The one-pixel slack keeps an arrow from showing for a fractional remainder at either end.
    const bool left = _offset > 1;
    const bool right = _offset < max - 1;
    if (left == _canLeft && right == _canRight)
        return;
    _canLeft = left;
    _canRight = right;
    _left->setVisible(left);
    _right->setVisible(right);
    _left->raise();
    _right->raise();
}

// Gathers repeated requests into one pass of the event loop. The flag is cleared before the work,
// so a request made during it queues another pass.
void HRow::_scheduleUpdate()
{
    if (_updateQueued)
        return;
    _updateQueued = true;
    QTimer::singleShot(0, this, [this] {
        _updateQueued = false;
        // The content may have grown since, which can leave the offset past its end.
        if (_offset > maxOffset())
            _setOffset(_offset);
        _update();
    });
}

void HRow::_move(int direction)
{
    if (_count == 0)
        return;
    const qreal step = width() > 0 ? 0.75 * width() : unknownWidthStep;
    // Builds past the destination first, so the clamp below uses a better estimate of the end. At
    // offset 0 and width 800, a step right aims for 600 and builds to 2200.
    _buildUntil(_offset + direction * step + 2.0 * qMax(width(), 1));
    const qreal target = qBound<qreal>(0, _offset + direction * step, maxOffset());
    _anim->stop();
    _anim->setStartValue(_offset);
    _anim->setEndValue(target);
    _anim->start();
}

void HRow::_onWheel(QWheelEvent* e)
{
    // Wheel events arrive accepted; ignoring this one lets it travel on to the parent unless a
    // branch below takes it.
    e->ignore();
    const bool touchpad = e->phase() != Qt::NoScrollPhase ||
                          (e->pointingDevice() && e->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad);
    // Angle deltas are in eighths of a degree: a notch of 120 is 15 degrees, hence 60 pixels.
    const QPointF delta =
        !e->pixelDelta().isNull() ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) / 8.0 * pixelsPerDegree;
    if (maxOffset() <= 0)
        return;
    if (touchpad) {
        // A sideways swipe pans the row as a drag would; an upright one is the page's.
        if (std::abs(delta.x()) <= std::abs(delta.y()))
            return;
        e->accept();
        scrollTo(_offset - delta.x());
        return;
    }
    if (!_style.wheel)
        return;
    const qreal amount = delta.x() != 0 ? -delta.x() : -delta.y();
    // Taken even when the row is already at its end, so the page does not start moving there.
    e->accept();
    scrollTo(_offset + amount);
}

// Keyboard focus moving onto an item brings all of it into view.
void HRow::_reveal(QWidget* widget)
{
    // Focus may land deep inside an item; climb to the ancestor that sits directly in the
    // viewport.
    while (widget && widget->parentWidget() != _viewport)
        widget = widget->parentWidget();
    const auto it = std::find(_items.begin(), _items.end(), widget);
    if (it == _items.end())
        return;
    const size_t index = size_t(it - _items.begin());
    // The insets are part of the span, so revealing the first item scrolls fully to 0. The left
    // edge is tested first and wins when an item is wider than the row.
    const qreal start = _starts[index] - _style.insetH;
    const qreal end = _starts[index] + widget->width() + _style.insetH;
    qreal target = _offset;
    if (start < _offset)
        target = start;
    else if (end > _offset + width())
        target = end - width();
    if (target == _offset)
        return;
    _anim->stop();
    _anim->setStartValue(_offset);
    _anim->setEndValue(qBound<qreal>(0, target, maxOffset()));
    _anim->start();
}

void HRow::wheelEvent(QWheelEvent* e)
{
    _onWheel(e);
}

void HRow::_placeArrows()
{
    // Shifting by the margin puts the circle, not its shadow, flush with the row's edge. With
    // height 300, bottom inset 30 and diameter 38, the centre is at 135 and the top at 135 - 19 -
    // 26 = 90.
    const int m = RowArrow::shadowMargin;
    const qreal d = _style.arrowDiameter;
    const qreal centerY = (height() - _style.arrowBottomInset) / 2;
    const int top = qRound(centerY - d / 2) - m;
    _left->move(-m, top);
    _right->move(width() - qCeil(d) - m, top);
}

void HRow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _viewport->setGeometry(rect());
    _placeArrows();
    // What shows, and the item cut at the edge; the rest as the row moves.
    _buildUntil(_offset + width() + 1.0);
    if (_offset > maxOffset())
        _setOffset(_offset);
    _scheduleUpdate();
}

void HRow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    _scheduleUpdate();
}

// Filters the widget and all its descendants, since a press or focus change goes to the innermost
// one. Installing the same filter again does not double it.
void HRow::_watch(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool HRow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        auto* child = static_cast<QChildEvent*>(event)->child();
        // Children added to an item later are watched too; the viewport's own children are left to
        // _buildUntil.
        if (child->isWidgetType() && watched != _viewport)
            _watch(static_cast<QWidget*>(child));
        break;
    }
    case QEvent::FocusIn:
        if (watched->isWidgetType())
            _reveal(static_cast<QWidget*>(watched));
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            _pressing = true;
            _dragging = false;
            // Global coordinates, because the items move under the pointer during a drag. The
            // press still reaches the item.
            _pressAt = e->globalPosition();
            _pressOffset = _offset;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!_pressing || !(e->buttons() & Qt::LeftButton))
            break;
        const qreal dx = e->globalPosition().x() - _pressAt.x();
        if (!_dragging && std::abs(dx) >= QApplication::startDragDistance()) {
            _dragging = true;
            _anim->stop();
        }
        if (_dragging) {
            // Measured from the press, not the last move: pressed at x 500 with offset 200, a
            // pointer at 440 gives 260.
            _setOffset(_pressOffset - dx);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        _pressing = false;
        if (_dragging) {
            _dragging = false;
            // A drag is not a click on the item it started on.
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
