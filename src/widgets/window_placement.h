#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <optional>

class QWidget;

// Where a window comes back at start. `frame` is the window at its stored place, `screens` the
// screens there are now. Unset when the window would be on none of them (a monitor since
// removed): the program then places it as it always did. A window the screens cover stays where
// it is; one partly off them is moved, as little as it takes, fully onto the screen that shows
// most of it.
std::optional<QPoint> PlaceOnScreens(const QRect& frame, const QList<QRect>& screens);

// Moves the window to its stored position where PlaceOnScreens allows it.
void RestoreWindowPosition(QWidget* window, const std::optional<QPoint>& stored);

// Moves the window, as little as it takes, fully onto `area` (its screen's available area);
// one larger than the area keeps its top-left corner on it. A window outside the area goes to
// its top-left corner.
void KeepWindowOnArea(QWidget* window, const QRect& area);
