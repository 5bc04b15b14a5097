// Kavelo's picture sizes and full screen on a real X server: where the PVR's picture lands on
// the screen, which keys a click on the remote picture presses, and what reaches pvrsim.
#include "desktop_session.h"
#include "qt_print.h"
#include "shown_picture.h"

#include <QSet>

namespace {

const QByteArray kKeymap = "[Keymap]\r\n26=10012\r\n28=1001D\r\n0D=1001E\r\n1B=10017\r\n";

constexpr QSize kPal{720, 576};
constexpr QSize kCentral{991, 808};
constexpr QPoint kPictureAt{9, 36};       // in the central widget
constexpr QPoint kMenuKey{755 + 37, 429}; // MENU on the TMS picture, in the central widget

class KaveloViewDesktop : public KaveloWindowSession {
protected:
    KaveloViewDesktop()
    {
        // Room for the window at 200 %, and a screen of another shape than the picture.
        screenSize = QStringLiteral("2048x1600x24");
        // A picture that stays the same while the test compares it.
        pvrsimOptions = {QStringLiteral("--fixed-clock")};
        keymap = kKeymap;
    }
    // The central widget's top left on the screen, for a picture larger by `extra`.
    QPoint CentralOrigin(QSize extra)
    {
        const Geometry g = GeometryOf(window);
        return {g.x, g.y + g.height - (kCentral.height() + extra.height())};
    }
    QImage ShownPicture(QSize shown)
    {
        return Screen().copy(QRect(CentralOrigin(shown - kPal) + kPictureAt, shown));
    }
    // The PVR's picture has arrived and stays: its on-screen display has many colours, and two
    // looks in a row see the same.
    QImage WaitForPicture()
    {
        QImage picture;
        const bool arrived = WaitUntil(
            [&] {
                const QImage before = picture;
                picture = ShownPicture(kPal);
                if (picture != before)
                    return false;
                QSet<QRgb> colours;
                for (int y = 0; y < picture.height(); y += 4) {
                    for (int x = 0; x < picture.width(); x += 4)
                        colours.insert(picture.pixel(x, y));
                }
                return colours.size() >= 64;
            },
            kTimeoutMs);
        EXPECT_TRUE(arrived);
        return picture;
    }
    // A size from the View menu, by the keyboard: its items from the top.
    void ChooseSize(int item)
    {
        QStringList keys{QStringLiteral("alt+v")};
        for (int i = 0; i < item; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        DesktopSession::Keys(keys);
    }
    QStringList Messages(qsizetype from) const { return LogSince(from); }
};

TEST_F(KaveloViewDesktop, PictureSizesShowTheBlocksInTheirPlacesAndTheRemoteKeysHit)
{
    Connect();
    const QImage reference = WaitForPicture();
    ASSERT_FALSE(HasFailure());
    const struct {
        int item;
        QSize shown;
    } cases[] = {{1, {1080, 864}}, {3, {768, 576}}, {0, {720, 576}}, {2, {1440, 1152}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const qsizetype from = PvrsimLog().size();
        ChooseSize(c.item);
        const QSize extra = c.shown - kPal;
        ASSERT_TRUE(
            WaitUntil([&] { return GeometryOf(window).width == kCentral.width() + extra.width(); },
                      kTimeoutMs))
            << GeometryOf(window).width;
        Comparison seen;
        const bool shown = WaitUntil(
            [&] {
                seen = Compare(reference, ShownPicture(c.shown));
                return seen.differing == 0;
            },
            kTimeoutMs / 3);
        EXPECT_TRUE(shown) << seen.differing << " of " << seen.compared << " points differ";
        EXPECT_GT(seen.compared, 2000);
        if (c.shown == QSize(1440, 1152)) {
            // Pixel for pixel: every picture pixel is a 2 x 2 block of its own colour.
            const QImage big = ShownPicture(c.shown);
            int differing = 0;
            for (int y = 0; y < kPal.height(); y += 2) {
                for (int x = 0; x < kPal.width(); x += 2) {
                    const QRgb colour = reference.pixel(x, y) & 0xFFFFFF;
                    for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                        differing += (big.pixel(QPoint(2 * x, 2 * y) + d) & 0xFFFFFF) != colour;
                }
            }
            EXPECT_EQ(differing, 0);
            // The remote picture beside it: a click on MENU presses MENU.
            const QPoint key = CentralOrigin(extra) + kMenuKey + QPoint(extra.width(), 0);
            Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(key.x()),
                 QString::number(key.y())});
            Xdo({QStringLiteral("click"), QStringLiteral("1")});
            EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001C"), from),
                      QStringList({"KEY 0x0001001C", "KEY 0x0201001C"}));
        } else {
            // The menu sends nothing to the PVR.
            EXPECT_EQ(Messages(from), QStringList());
        }
    }
}

TEST_F(KaveloViewDesktop, FullScreenCoversTheScreenAndComesAndGoesWithoutAMessage)
{
    Connect();
    QImage reference = WaitForPicture();
    ASSERT_FALSE(HasFailure());
    const qsizetype from = PvrsimLog().size();
    const QRgb black = 0x000000;

    // 720:576 on 2048 x 1600: 2000 x 1600, with black bars of 24 left and right.
    const auto fullScreenShows = [&](const QRect& picture, const QList<QPoint>& bars) {
        Comparison seen;
        QImage screen;
        const bool ok = WaitUntil(
            [&] {
                screen = Screen();
                seen = Compare(reference, screen.copy(picture));
                bool barsBlack = true;
                for (const QPoint& p : bars)
                    barsBlack = barsBlack && (screen.pixel(p) & 0xFFFFFF) == black;
                return barsBlack && seen.differing == 0 && seen.compared > 2000;
            },
            kTimeoutMs);
        EXPECT_TRUE(ok) << seen.differing << " of " << seen.compared << " points differ";
        return ok;
    };
    DesktopSession::Keys({QStringLiteral("alt+Return")});
    EXPECT_TRUE(
        fullScreenShows(QRect(24, 0, 2000, 1600), {{0, 0}, {23, 800}, {2024, 800}, {2047, 1599}}));
    SaveScreen(Path(QStringLiteral("out/fullscreen.png")));

    // The keyboard goes on to the PVR (which shows another channel then).
    DesktopSession::Keys({QStringLiteral("Down")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001D"), from),
              QStringList({"KEY 0x0001001D", "KEY 0x0201001D"}));

    // A double-click on the picture leaves.
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("1000"),
         QStringLiteral("800")});
    Xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
         QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil(
        [&] { return Windows(QStringLiteral("^Simulator - Kavelo$")).size() == 1; }, kTimeoutMs));
    EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == window; }, kTimeoutMs));
    reference = WaitForPicture();

    // TV aspect: 4:3 on 2048 x 1600 is 2048 x 1536, with bars of 32 above and below. The
    // shortcut enters and leaves.
    ChooseSize(3);
    ASSERT_TRUE(
        WaitUntil([&] { return GeometryOf(window).width == kCentral.width() + 48; }, kTimeoutMs));
    DesktopSession::Keys({QStringLiteral("alt+Return")});
    EXPECT_TRUE(fullScreenShows(QRect(0, 32, 2048, 1536),
                                {{0, 0}, {1000, 31}, {1000, 1568}, {2047, 1599}}));
    DesktopSession::Keys({QStringLiteral("alt+Return")});
    EXPECT_TRUE(WaitUntil(
        [&] { return Windows(QStringLiteral("^Simulator - Kavelo$")).size() == 1; }, kTimeoutMs));

    // Nothing but the Down key went out all the while.
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001D"), from),
              QStringList({"KEY 0x0001001D", "KEY 0x0201001D"}));
}

} // namespace
