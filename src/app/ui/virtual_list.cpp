/*
 * Turns keys, focus changes, scrolling and resizing into moves of a current item, which the hover
 * tracker holds along with the highlight. The geometry comes from the subclass: itemsBetween()
 * takes content coordinates, itemRect() gives viewport ones, and the scroll bar's value is the
 * offset between the two. The range is worked out from contentHeight() only in
 * updateScrollRange(), which a resize reaches through relayout(); a subclass whose content changes
 * height must call it too.
 */
#include "ui/virtual_list.h"

#include "ui/hoverable.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <cmath>

VirtualList::VirtualList(int highlightMs, QWidget* parent)
    : QAbstractScrollArea(parent), _tracker(new HoverTracker(this, viewport(), highlightMs))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tracker->indexAt = [this](const QPoint& pos) { return itemAt(pos); };
    _tracker->rectOf = [this](int index) { return highlightRect(index); };
    connect(_tracker, &HoverTracker::tapped, this, [this](int index) {
        // Current before the signal, so a slot that reads current() finds the clicked item. Going
        // to the tracker directly leaves the scroll position alone.
        _tracker->setCurrent(index);
        emit activated(index);
    });
    connect(_tracker, &HoverTracker::doubleTapped, this, &VirtualList::doubleActivated);
}

// The tracker asks this list about its items while it sees events; going
// first, it cannot ask a list that is half destroyed (the focus leaves the
// list while QWidget takes it down).
VirtualList::~VirtualList()
{
    delete _tracker;
}

std::pair<int, int> VirtualList::visibleRange() const
{
    // With the bar at 500 and a viewport 300 high, the band is [500, 800).
    const qreal top = verticalScrollBar()->value();
    return itemsBetween(top, top + viewport()->height());
}

int VirtualList::current() const
{
    return _tracker->current();
}

void VirtualList::setCurrent(int index)
{
    const int n = count();
    if (n == 0)
        return;
    index = qBound(0, index, n - 1);
    _tracker->setCurrent(index);
    // The item is already current here; one with an empty box just does not scroll.
    const QRect box = keepInViewRect(index);
    if (box.isNull())
        return;
    const int margin = keepInViewMargin();
    QScrollBar* bar = verticalScrollBar();
    // QRect::bottom() is the last row inside the box, hence the + 1. A box from 280 to 339 in a
    // viewport 300 high with margin 10 moves the bar by 340 - 300 + 10 = 50.
    if (box.top() < margin)
        bar->setValue(bar->value() + box.top() - margin);
    else if (box.bottom() + 1 > viewport()->height() - margin)
        bar->setValue(bar->value() + box.bottom() + 1 - viewport()->height() + margin);
}

void VirtualList::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

void VirtualList::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Rounded up so that a fractional last row can be reached; content shorter than the viewport
    // gives the range 0 to 0.
    bar->setRange(0, qMax(0, int(std::ceil(contentHeight())) - viewport()->height()));
    viewport()->update();
    viewMoved();
}

void VirtualList::setDoubleActivation(bool on)
{
    _tracker->setDoubleTaps(on);
}

// The items wholly in view, at least one.
int VirtualList::_itemsPerPage() const
{
    const auto [first, last] = visibleRange();
    int whole = 0;
    // The test for i >= 0 ends the loop at once when visibleRange() is (-1, -1).
    for (int i = first; i >= 0 && i <= last; ++i) {
        const QRect box = itemRect(i);
        if (box.top() >= 0 && box.bottom() < viewport()->height())
            ++whole;
    }
    return qMax(1, whole);
}

void VirtualList::keyPressEvent(QKeyEvent* event)
{
    const int n = count();
    const int now = current();
    const int across = columns();
    int next = now;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (across < 2) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        next = now + (event->key() == Qt::Key_Left ? -1 : 1);
        break;
    // These may overshoot either end; setCurrent() clamps. With 4 columns and 10 items, Down from
    // 8 asks for 12 and lands on 9.
    case Qt::Key_Up: next = now - across; break;
    case Qt::Key_Down: next = now + across; break;
    case Qt::Key_PageUp: next = now - _itemsPerPage(); break;
    case Qt::Key_PageDown: next = now + _itemsPerPage(); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = n - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
    // The first key takes the keyboard to the first item in view.
    if (now < 0)
        next = qMax(0, visibleRange().first);
    setCurrent(next);
}

void VirtualList::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A mouse press is left out because the click itself picks the item.
    if (current() < 0 && event->reason() != Qt::MouseFocusReason && count() > 0)
        _tracker->setCurrent(qMax(0, visibleRange().first));
}

void VirtualList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VirtualList::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    // The content moved under a pointer that may have stayed still, so no mouse event would report
    // the new item.
    _tracker->refreshHover();
    viewMoved();
}
