#include "vfdwindow/vfd_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Qt's own dialogs look the same everywhere and can be driven by the tests.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KaveloVFD"));
    // Lets the desktop match the windows with the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kavelo-vfd"));
    VfdWindow window(VfdWindowEnvironment::ForThisProgram());
    if (const auto exitCode = window.FormCreate())
        return *exitCode;
    window.show();
    return app.exec();
}
