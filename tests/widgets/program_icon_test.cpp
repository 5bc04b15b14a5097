#include "widgets/program_icon.h"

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
