#include "widgets/window_front.h"

#include <QApplication>
#include <QWidget>

bool BringWindowToFront(QWidget* window)
{
    if (window == nullptr)
        return false;
    // Clearing only the minimized flag restores a window that was maximized before it was
    // minimized to its maximized size, as the taskbar would.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
    return QApplication::activeWindow() == window || window->isActiveWindow();
}
