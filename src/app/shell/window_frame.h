#pragma once
// The top-level window's frame where the platform leaves it to the app: on
// Windows the title bar follows the user's light or dark choice, at once and
// whenever the setting changes. Elsewhere the window manager draws the frame
// and this does nothing.
class QWidget;

void followSystemTitleBar(QWidget* window);
