#include "kavelo_program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Qt's own dialogs look the same everywhere and can be driven by the tests.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavelo"));
    return RunKaveloProgram(app);
}
