#include <QGuiApplication>
#include <gtest/gtest.h>

// Entry of the tests of the core with no window: a QGuiApplication on the offscreen platform,
// never a QApplication, so that nothing can reach for a widget.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
