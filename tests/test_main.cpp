#include <QApplication>
#include <gtest/gtest.h>

// Shared entry of the test binaries: a QApplication (offscreen under CTest) so that widget,
// socket and timer code runs as it does in the programs. A test file with a main of its own
// takes precedence, since this one comes from a static library.
int main(int argc, char** argv)
{
    // Test discovery runs the binaries outside CTest's environment; never open a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
