// Kavelo on the most common screen, 1920 x 1080, with no window manager (the available area is
// the whole screen): the sizes whose window does not fit are not offered, and the picture fitted
// to the window follows the window's size with the remote beside it.
#include "desktop_session.h"
#include "shown_picture.h"

#include <QSet>

namespace {

const QByteArray kKeymap = "[Keymap]\r\n26=10012\r\n28=1001D\r\n0D=1001E\r\n1B=10017\r\n";

constexpr QSize kPal{720, 576};
constexpr QSize kCentral{991, 808};
// What the controls take beside and below the picture in the central widget.
// What the picture leaves of the window's room: the remote beside it, the controls above and
// the meters below (the remote is taller than the picture and scrolls, so it takes no height).
constexpr QSize kAround{kCentral.width() - kPal.width(), 145};
constexpr QPoint kPictureAt{9, 36};       // in the central widget
constexpr QPoint kMenuKey{755 + 37, 429}; // MENU on the TMS picture, at 100 %

class FitDesktop : public KaveloWindowSession {
protected:
    FitDesktop()
    {
        screenSize = QStringLiteral("1920x1080x24");
        // A picture that stays the same while the test compares it.
        pvrsimOptions = {QStringLiteral("--fixed-clock")};
        keymap = kKeymap;
    }

    // Kavelo connected, with the menu bar's height measured at the form's size.
    void ConnectAtFormSize()
    {
        Connect();
        ASSERT_TRUE(
            WaitUntil([&] { return GeometryOf(window).width == kCentral.width(); }, kTimeoutMs));
        menuHeight = GeometryOf(window).height - kCentral.height();
        ASSERT_GT(menuHeight, 0);
    }
    QPoint CentralOrigin()
    {
        const Geometry g = GeometryOf(window);
        return {g.x, g.y + menuHeight};
    }
    QImage ShownPicture(QSize shown)
    {
        return Screen().copy(QRect(CentralOrigin() + kPictureAt, shown));
    }
    // The PVR's picture at the form's size has arrived and stays: its on-screen display has many
    // colours, and two looks in a row see the same.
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
    // The window resized as a user would drag its border; the picture the test expects there.
    QSize ResizeTo(QSize windowSize)
    {
        Xdo({QStringLiteral("windowsize"), window, QString::number(windowSize.width()),
             QString::number(windowSize.height())});
        EXPECT_TRUE(WaitUntil(
            [&] {
                const Geometry g = GeometryOf(window);
                return QSize(g.width, g.height) == windowSize;
            },
            kTimeoutMs));
        const QSize room = windowSize - QSize(0, menuHeight) - kAround;
        return kPal.scaled(room, Qt::KeepAspectRatio);
    }
    // The whole picture shows at that size, smoothed or not: every uniform point in its colour.
    void ExpectPictureAt(const QImage& reference, QSize shown)
    {
        Comparison seen;
        const bool ok = WaitUntil(
            [&] {
                seen = Compare(reference, ShownPicture(shown));
                return seen.differing == 0;
            },
            kTimeoutMs / 3);
        EXPECT_TRUE(ok) << seen.differing << " of " << seen.compared << " points differ at "
                        << shown.width() << "x" << shown.height();
        EXPECT_GT(seen.compared, 2000);
    }
    QString StoredViewSize()
    {
        const QRegularExpression value(QStringLiteral("^ViewSize=(.*)$"),
                                       QRegularExpression::MultilineOption);
        return value.match(IniText().remove(u'\r')).captured(1);
    }
    // "Fit to window", the last size: from the menu's first item up past the last item (full
    // screen) and its separator.
    void ChooseFitToWindow()
    {
        Keys({QStringLiteral("alt+v"), QStringLiteral("Up"), QStringLiteral("Up"),
              QStringLiteral("Return")});
    }

    int menuHeight = 0;
};

TEST_F(FitDesktop, SizesWhoseWindowDoesNotFitTheScreenAreNotOffered)
{
    ConnectAtFormSize();
    ASSERT_FALSE(HasFailure());
    ProgramProcess& kavelo = *programs.back();
    // The menu offers what fits when it opens.
    Keys({QStringLiteral("alt+v")});
    EXPECT_TRUE(kavelo.Says(QStringLiteral("view sizes that do not fit the screen: 150 %, 200 %")))
        << kavelo.errors.toStdString();
    // The items that are offered are reached by the keyboard: the one below 100 % is the TV
    // aspect, 48 pixels wider.
    Keys({QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(
        WaitUntil([&] { return GeometryOf(window).width == kCentral.width() + 48; }, kTimeoutMs))
        << GeometryOf(window).width;
    EXPECT_TRUE(WaitUntil([&] { return StoredViewSize() == QStringLiteral("43"); }, kTimeoutMs))
        << StoredViewSize().toStdString();
    // The window stays on the screen at every size there is.
    const Geometry g = GeometryOf(window);
    EXPECT_LE(g.x + g.width, 1920);
    EXPECT_LE(g.y + g.height, 1080);
}

TEST_F(FitDesktop, FittedToTheWindowThePictureFollowsItsSizeAndIsKept)
{
    ConnectAtFormSize();
    ASSERT_FALSE(HasFailure());
    const QImage reference = WaitForPicture();
    ASSERT_FALSE(HasFailure());

    qsizetype from = PvrsimLog().size();
    ChooseFitToWindow();
    ASSERT_TRUE(WaitUntil([&] { return StoredViewSize() == QStringLiteral("0"); }, kTimeoutMs))
        << StoredViewSize().toStdString();
    // A window of 1500 x 1000: the height decides, and the remote comes right after the picture.
    const QSize shown = ResizeTo({1500, 1000});
    EXPECT_LT(shown.width(), 1500 - kAround.width());
    ExpectPictureAt(reference, shown);
    const int extraWidth = shown.width() - kPal.width();
    const QPoint key = CentralOrigin() + kMenuKey + QPoint(extraWidth, 0);
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(key.x()),
         QString::number(key.y())});
    Xdo({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001C"), from),
              QStringList({"KEY 0x0001001C", "KEY 0x0201001C"}));

    // The choice is kept: the next start fits the picture to the window again.
    Keys({QStringLiteral("alt+f"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitForNoWindow(QStringLiteral("^Simulator - Kavelo$")));
    EXPECT_EQ(StoredViewSize(), QStringLiteral("0"));
    programs.clear();
    Connect();
    ASSERT_FALSE(HasFailure());
    const QImage again = WaitForPicture();
    ASSERT_FALSE(HasFailure());
    from = PvrsimLog().size();
    const QSize wider = ResizeTo({1400, 1050});
    EXPECT_GT(wider.width(), kPal.width());
    ExpectPictureAt(again, wider);
    const QPoint moved = CentralOrigin() + kMenuKey + QPoint(wider.width() - kPal.width(), 0);
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(moved.x()),
         QString::number(moved.y())});
    Xdo({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001C"), from),
              QStringList({"KEY 0x0001001C", "KEY 0x0201001C"}));
}

} // namespace
