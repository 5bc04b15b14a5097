#include "widgets/program_icon.h"

#include "wait_until.h"
#include "widgets/program_shell.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <algorithm>
#include <gtest/gtest.h>

// Each program's icon comes at every size the desktop's icon theme gets, so the window, the
// task bar and the tray never scale up a small picture.
TEST(ProgramIcon, EverySizeOfBothPrograms)
{
    const QList<QSize> sizes = {{16, 16}, {22, 22}, {24, 24},   {32, 32},
                                {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    for (const char* name : {"kavelo", "kavelo-vfd"}) {
        const QIcon icon = ProgramIcon(QString::fromLatin1(name));
        QList<QSize> available = icon.availableSizes();
        std::sort(available.begin(), available.end(),
                  [](QSize a, QSize b) { return a.width() < b.width(); });
        EXPECT_EQ(available, sizes) << name;
        EXPECT_EQ(icon.pixmap(QSize(48, 48)).size(), QSize(48, 48)) << name;
    }
    EXPECT_TRUE(ProgramIcon(QStringLiteral("missing")).isNull());
}

// The shell gives the window the small sizes at once and every size once the window has been
// painted, the tray icon included, so that the large ones never hold up the first sight of it.
TEST(ProgramIcon, TheShellAddsTheLargeSizesAfterTheFirstPaint)
{
    QMainWindow window;
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    QMenu viewMenu;
    ProgramShell::Parts parts;
    parts.window = &window;
    parts.viewMenu = &viewMenu;
    parts.fitArea = central;
    ProgramShell::Hooks hooks;
    hooks.shownSize = [] { return ViewSize::Percent100; };
    hooks.trayAvailable = [] { return false; };
    ProgramShell shell(parts, hooks);
    shell.SetProgramIcon(QStringLiteral("kavelo"));
    QSystemTrayIcon* tray = shell.MakeTrayIcon(
        QStringLiteral("hint"), [] {}, ProgramShell::TrayShown::WhereThereIsATray);
    auto largest = [](const QIcon& icon) {
        int pixels = 0;
        for (QSize size : icon.availableSizes())
            pixels = std::max(pixels, size.width());
        return pixels;
    };
    EXPECT_EQ(largest(window.windowIcon()), 48);
    EXPECT_EQ(largest(tray->icon()), 48);
    QCoreApplication::processEvents();
    EXPECT_EQ(largest(window.windowIcon()), 48) << "not before the window is painted";

    window.show();
    EXPECT_TRUE(WaitUntil([&] { return largest(window.windowIcon()) == 256; }));
    EXPECT_EQ(window.windowIcon().availableSizes().size(), 8);
    EXPECT_EQ(largest(tray->icon()), 256);
}
