/*
 * Drives BringWindowToFront with real widgets: a null window gives false, and a window that starts
 * minimized, hidden or behind another must end visible, active and in its normal or maximized
 * state. A second window is activated first, so the active window has to change through the call
 * under test.
 */
#include "widgets/window_front.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowFrontTest, NoWindow)
{
    EXPECT_FALSE(BringWindowToFront(nullptr));
}

TEST(WindowFrontTest, RestoresShowsAndActivates)
{
    struct Case {
        const char* what;
        Qt::WindowStates before;
        bool shown;
        Qt::WindowStates after;
    };
    const Case cases[] = {
        {"minimized", Qt::WindowMinimized, true, Qt::WindowNoState},
        {"minimized from maximized", Qt::WindowMinimized | Qt::WindowMaximized, true,
         Qt::WindowMaximized},
        {"hidden", Qt::WindowNoState, false, Qt::WindowNoState},
        {"behind another window", Qt::WindowNoState, true, Qt::WindowNoState},
        {"maximized behind another window", Qt::WindowMaximized, true, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Kavelo"));
        window.resize(320, 200);
        QWidget other;
        other.setWindowTitle(QStringLiteral("Other"));
        other.resize(320, 200);
        // Set before show(), so the window first appears in the state of its case.
        window.setWindowState(c.before);
        if (c.shown)
            window.show();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other)) << c.what;

        BringWindowToFront(&window);

        EXPECT_TRUE(window.isVisible()) << c.what;
        EXPECT_FALSE(window.isMinimized()) << c.what;
        // WindowActive is masked out because it may not have arrived yet; "minimized from
        // maximized" must leave just WindowMaximized.
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, c.after) << c.what;
        // Activation reaches the window through the platform's event queue.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << c.what;
        EXPECT_EQ(QApplication::activeWindow(), &window) << c.what;
        // A window already in front still counts as success.
        EXPECT_TRUE(BringWindowToFront(&window)) << c.what;
    }
}

} // namespace
