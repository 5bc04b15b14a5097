#include "mainwindow/kavelo_program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Qt's own dialogs look the same everywhere and can be driven by the tests.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavelo"));
    // Lets the desktop match the windows with the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kavelo"));
    return RunKaveloProgram(app);
}
