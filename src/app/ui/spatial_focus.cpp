/*
 * Picks the widget an arrow key leads to by where widgets lie on the screen. plainArrow() reduces
 * an event to an arrow's key code or 0, builtItems() collects widgets from rows, and
 * nearestInDirection() scores a list of candidates for such a key. Nothing here moves the focus
 * itself.
 */
#include "ui/spatial_focus.h"

#include "ui/hrow.h"

#include <QKeyEvent>
#include <QRect>
#include <QWidget>

#include <limits>

QWidget* nearestInDirection(const QWidget* from, const QList<QWidget*>& candidates, int key)
{
    if (!from)
        return nullptr;
    // Global coordinates make widgets with different parents comparable.
    const QRect origin(from->mapToGlobal(QPoint(0, 0)), from->size());
    QWidget* best = nullptr;
    qint64 bestScore = std::numeric_limits<qint64>::max();
    for (QWidget* c : candidates) {
        if (!c || c == from || c->isHidden() || !c->isEnabled())
            continue;
        const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
        qint64 along = 0; // how far in the arrow's direction
        qint64 across = 0; // how far off its line
        switch (key) {
        case Qt::Key_Right:
            // QRect::right() is the last pixel inside, so a widget that touches the origin is 1
            // away, and one overlapping it by more than a pixel is negative and skipped below.
            along = r.left() - origin.right();
            across = qAbs(r.center().y() - origin.center().y());
            break;
        case Qt::Key_Left:
            along = origin.left() - r.right();
            across = qAbs(r.center().y() - origin.center().y());
            break;
        case Qt::Key_Down:
            along = r.top() - origin.bottom();
            across = qAbs(r.center().x() - origin.center().x());
            break;
        case Qt::Key_Up:
            along = origin.top() - r.bottom();
            across = qAbs(r.center().x() - origin.center().x());
            break;
        default: return nullptr;
        }
        if (along < 0)
            continue;
        // Staying on the same line or column weighs more than being close.
        const qint64 score = along + 4 * across;
        if (score < bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

int plainArrow(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return 0;
    const auto* e = static_cast<const QKeyEvent*>(event);
    const int key = e->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // An arrow held with Shift, Ctrl or another modifier gives 0, like any other key.
    return arrow && e->modifiers() == Qt::NoModifier ? key : 0;
}

QList<QWidget*> builtItems(const QList<HRow*>& rows)
{
    QList<QWidget*> out;
    // Null rows and null items are skipped; the order is row by row, which decides ties in
    // nearestInDirection().
    for (const HRow* row : rows)
        for (int i = 0; row && i < row->builtCount(); ++i)
            if (QWidget* w = row->item(i))
                out << w;
    return out;
}
