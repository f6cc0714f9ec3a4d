/*
 * Places items in rows with a single walk in _arrange, which both setGeometry and heightForWidth
 * use, so the height promised for a width matches the rows placed later. The layout owns its items
 * until takeAt hands them out.
 */
#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), _hSpacing(hSpacing), _vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

QSize FlowLayout::sizeHint() const
{
    // One line of everything, so a parent that offers room gets a single row.
    int w = 0, h = 0;
    for (QLayoutItem* item : _items) {
        const QSize s = item->sizeHint();
        w += s.width() + (w > 0 ? _hSpacing : 0);
        h = qMax(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

// The largest single minimum in each direction, since at worst every item gets a row of its own.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // QRect::right() is one less than the true edge, hence the + 1: in a 100 wide area with
        // spacing 10, two items of 45 end exactly at 100 and share a row. The first item of a row
        // never wraps, however wide.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + _vSpacing;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + _hSpacing;
        lineHeight = qMax(lineHeight, s.height());
    }
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}
