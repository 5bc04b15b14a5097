#include "mainwindow/kavelo_program.h"

#include "mainwindow/main_window.h"

#include <QApplication>

int RunKaveloProgram(QApplication& app)
{
    MainWindow window(MainWindowEnvironment::ForThisProgram());
    if (const auto exitCode = window.FormCreate())
        return *exitCode;
    // The AutoConnector, the profiles dialog, the keyboard help and the remote pictures other
    // than the selected one are made when first needed and then kept: the window comes sooner.
    window.show();
    return app.exec();
}
