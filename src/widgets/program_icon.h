#pragma once

#include <QIcon>
#include <QString>

// A program's icon ("kavelo", "kavelo-vfd") with every size it is drawn at, so that the window,
// the task bar and the tray each get a sharp picture. The same pictures are installed into the
// desktop's icon theme.
QIcon ProgramIcon(const QString& name);
