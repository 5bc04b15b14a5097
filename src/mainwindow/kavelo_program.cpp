#include "kavelo_program.h"

#include "main_window.h"

#include <QApplication>

int RunKaveloProgram(QApplication& app)
{
    MainWindow window(MainWindowEnvironment::ForThisProgram());
    if (const auto exitCode = window.FormCreate())
        return *exitCode;
    // The AutoConnector and the profiles dialog are created here once they exist.
    window.show();
    return app.exec();
}
