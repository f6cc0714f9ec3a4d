/*
 * Hosts a single view that fills the window and places the window on the screen when it is
 * prepared. The view is swapped through setContent() and follows the window's size from then on.
 */
#include "shell/main_window.h"

#include "frame/navigator.h"
#include "shell/root.h"
#include "shell/window_frame.h"
#include "ui/brand_theme.h"
#include "ui/theme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to clear the widget before painting, so paintEvent() has to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    fillWithBackground(this);
}

MainWindow::MainWindow(Services& services, QWidget* parent) : MainWindow(parent)
{
    setContent(new Navigator(new Root(services)));
}

void MainWindow::prepare()
{
    const Qt::WindowStates leave = Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized;
    if (windowState() & leave)
        setWindowState(windowState() & ~leave);

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QSize size = openingSize;
    QRect frame(QPoint(), size);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // A screen smaller than the opening size still gets the whole window on it.
        size = size.boundedTo(area.size()).expandedTo(smallestSize);
        frame = QRect(QPoint(), size);
        // With 1280 by 680 free, the 1360 by 820 opening size is cut to 1280 by 680 and centred
        // there.
        frame.moveCenter(area.center());
    }
    setMinimumSize(smallestSize);
    resize(size);
    move(frame.topLeft());
    setWindowTitle(QStringLiteral("Miral TV"));
    followSystemTitleBar(this);
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::setContent(QWidget* view)
{
    delete _content;
    _content = view;
    if (!view)
        return;
    // Changing the parent hides a widget, so show() must follow; the geometry is set between the
    // two so the view first appears at full size.
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    view->setFocus();
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::background));
}

void MainWindow::resizeEvent(QResizeEvent*)
{
    if (_content)
        _content->setGeometry(rect());
}
