#include "widgets/window_placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QRegion>
#include <QScreen>
#include <QWidget>

std::optional<QPoint> PlaceOnScreens(const QRect& frame, const QList<QRect>& screens)
{
    QRegion uncovered(frame);
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& screen : screens) {
        uncovered -= screen;
        const QRect shown = frame.intersected(screen);
        const qint64 area = qint64(shown.width()) * shown.height();
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;
    if (uncovered.isEmpty())
        return frame.topLeft();
    // A window larger than the screen keeps its top-left corner on it.
    const int left = qMax(best->left(), qMin(frame.left(), best->right() + 1 - frame.width()));
    const int top = qMax(best->top(), qMin(frame.top(), best->bottom() + 1 - frame.height()));
    return QPoint(left, top);
}

void RestoreWindowPosition(QWidget* window, const std::optional<QPoint>& stored)
{
    if (!stored)
        return;
    if (QLayout* layout = window->layout())
        layout->activate(); // the fixed size is known before the first show
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QSize frameSize = window->frameGeometry().size().expandedTo(window->size());
    if (const auto place = PlaceOnScreens(QRect(*stored, frameSize), screens))
        window->move(*place);
}

void KeepWindowOnArea(QWidget* window, const QRect& area)
{
    if (QLayout* layout = window->layout())
        layout->activate(); // a size just chosen is the one to keep on the screen
    // The frame is known once the window is shown; before, the window's own size counts.
    const QRect frame(window->frameGeometry().topLeft(),
                      window->frameGeometry().size().expandedTo(window->size()));
    const QPoint place = PlaceOnScreens(frame, {area}).value_or(area.topLeft());
    if (place != frame.topLeft())
        window->move(place);
}
