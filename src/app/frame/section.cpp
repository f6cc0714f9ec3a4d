#include "frame/section.h"

Section::Section(QWidget* parent) : QWidget(parent) {}

void Section::entered()
{
    _current = true;
    onEntered();
    _refreshIfStale();
}

void Section::left()
{
    _current = false;
    onLeft();
}

void Section::refreshWhenInView()
{
    _stale = true;
    _refreshIfStale();
}

void Section::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Back from under a page, or the window restored.
    _refreshIfStale();
}

void Section::_refreshIfStale()
{
    if (!_stale || !inView())
        return;
    _stale = false;
    refresh();
}
