// The baseline of the start-up measurement: the least a Qt Widgets program does to show one
// main window, built with the same flags as the programs it is measured against.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setCentralWidget(new QLabel(QStringLiteral("Minimal")));
    window.show();
    return app.exec();
}
