#pragma once

#include <QIcon>
#include <QString>

// A program's icon ("kavelo", "kavelo-vfd") with every size it is drawn at, so that the window,
// the task bar and the tray each get a sharp picture. The same pictures are installed into the
// desktop's icon theme. With largest set, only the sizes up to that many pixels: the small ones
// decode in no time, the large ones are worth leaving until the window has been painted.
QIcon ProgramIcon(const QString& name, int largest = 0);
