#pragma once
// Arrow keys over laid-out items (chips that wrap, rows of posters): the
// item nearest in the arrow's direction, by where they are on screen.
#include <QList>

class HRow;
class QEvent;
class QWidget;

// The arrow key of a key press without modifiers; 0 for any other event.
[[nodiscard]] int plainArrow(const QEvent* event);
// The items the rows have built so far, row after row.
[[nodiscard]] QList<QWidget*> builtItems(const QList<HRow*>& rows);

// One of Qt::Key_Left, Key_Right, Key_Up, Key_Down; null when nothing lies that way.
[[nodiscard]] QWidget* nearestInDirection(const QWidget* from, const QList<QWidget*>& candidates, int key);
