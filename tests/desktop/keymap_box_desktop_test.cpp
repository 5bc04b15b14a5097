// A faulty keymap file at the start, on a real X server: one message box, and it fits on the
// screen however long the faulty line is.
#include "desktop_session.h"

namespace {

class KeymapBoxDesktop : public KaveloWindowSession {
protected:
    KeymapBoxDesktop()
    {
        // A line of words pasted where a code belongs: too long for any screen unless cut.
        QByteArray words;
        for (int i = 0; i < 400; ++i)
            words += "pasted text ";
        keymap = "[Keymap]\r\n26=10012\r\n28=" + words + "\r\n";
    }
};

TEST_F(KeymapBoxDesktop, AFaultyKeymapShowsOneBoxThatFitsTheScreen)
{
    StartProgram(KaveloProgram(), QStringLiteral("Kavelo"), {});
    const QString box = WaitForWindow(QStringLiteral("^Kavelo$"));
    ASSERT_FALSE(box.isEmpty());
    const Geometry g = GeometryOf(box);
    const QImage screen = Screen();
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, screen.width()) << g.width;
    EXPECT_LE(g.y + g.height, screen.height()) << g.height;
    // A few lines of text, not a page of them.
    EXPECT_LT(g.height, screen.height() / 3) << g.height;
    Focus(box);
    DesktopSession::Keys({QStringLiteral("Return")});
    ASSERT_TRUE(
        WaitUntil([&] { return !Windows(QStringLiteral("^Kavelo$")).contains(box); }, kTimeoutMs));
    // The start goes on to the main window, unless another box stops it first.
    QStringList main;
    QStringList boxes;
    ASSERT_TRUE(WaitUntil(
        [&] {
            main = Windows(QStringLiteral("^Kavelo - V"));
            boxes = Windows(QStringLiteral("^Kavelo$"));
            return !main.isEmpty() || !boxes.isEmpty();
        },
        kTimeoutMs));
    EXPECT_TRUE(boxes.isEmpty()) << "a second box at the start";
    EXPECT_FALSE(main.isEmpty());
}

} // namespace
