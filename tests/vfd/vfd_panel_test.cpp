// Frames drawn onto the panel picture: only elements whose bit changed are drawn, each with its
// raster operation, checked at pixels against the embedded bitmaps.
#include "panel_reference.h"
#include "protocol/vfd_elements.h"
#include "vfd/vfd_bitmap_store.h"
#include "vfd/vfd_panel.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vfd;

namespace {

// Feeds frames to a VfdPanel and compares the picture it keeps, pixel by pixel, with the bitmaps
// of a VfdBitmapStore. The fixture brings its panel to the all-off state before a test starts, so
// a test sets just the bits it is about. Show sends one frame and counts the elements it drew;
// ShowsLit, RectOf and DiffersOnlyInside then tell which elements changed and that nothing around
// them did. The raster operations are tested on their own, on small images without a panel.
class VfdPanelTest : public ::testing::Test {
protected:
    // The last frame is filled with ones so that all-off differs from it in every bit. An element
    // is drawn when its bit changes, so without that difference it would be missing from the
    // picture.
    void SetUp() override
    {
        panel.LoadBackground();
        panel.FillLastFrame(0xFF);
        panel.ShowAllOff();
    }

    // Elements drawn by one frame, and the rectangle it reported.
    int Show(const VfdPanel::Frame& frame, QRect* drawn = nullptr)
    {
        // The count runs on over the panel's life, SetUp included, so one frame's share is a
        // difference.
        const int before = panel.DrawCount();
        const QRect r = panel.ShowFrame(frame);
        if (drawn)
            *drawn = r;
        return panel.DrawCount() - before;
    }

    // Pixels of the element's rectangle that show its lit picture (masked: on its shape only).
    bool ShowsLit(int index)
    {
        const VfdElement& e = Elements()[index];
        const QImage& on = store.Bitmap(e.baseName + "_On");
        const QImage& mask = store.Bitmap(e.baseName + "_Mask");
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x) {
                // Black in the mask marks the element's shape. The rest of the rectangle may show
                // a neighbour and is not compared.
                if (e.masked && mask.pixel(x, y) != 0xFF000000)
                    continue;
                if (panel.Picture().pixel(e.x + x, e.y + y) != on.pixel(x, y))
                    return false;
            }
        return true;
    }

    // The place comes from the element table, the size from the bitmap found under the bare base
    // name, without "_On" or "_Mask".
    QRect RectOf(int index)
    {
        const VfdElement& e = Elements()[index];
        return QRect(QPoint(e.x, e.y), FindBitmapInfo(e.baseName)->size);
    }

    // The pixels where two pictures differ lie inside the region.
    static bool DiffersOnlyInside(const QImage& a, const QImage& b, const QRegion& region)
    {
        // The size of a bounds both loops, so b must be at least as large.
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y) && !region.contains(QPoint(x, y)))
                    return false;
        return true;
    }

    // Declared before panel, which is built from it: members are made in this order and destroyed
    // in reverse.
    VfdBitmapStore store;
    VfdPanel panel{store};
};

TEST_F(VfdPanelTest, StartDrawsEveryElementUnlitOverTheBackground)
{
    // A separate panel, so that the draw count holds nothing but this one start.
    VfdPanel fresh(store);
    fresh.LoadBackground();
    fresh.FillLastFrame(0xFF);
    fresh.ShowAllOff();
    EXPECT_EQ(fresh.DrawCount(), kElementCount);
    EXPECT_EQ(fresh.LastFrame(), VfdPanel::Frame{});
    EXPECT_EQ(fresh.Picture(), store.Bitmap(QStringLiteral("VFD_Off")));
}

TEST_F(VfdPanelTest, AZeroFrameAfterStartDrawsNothing)
{
    const QImage before = panel.Picture();
    QRect drawn;
    EXPECT_EQ(Show({}, &drawn), 0);
    EXPECT_TRUE(drawn.isEmpty());
    EXPECT_EQ(panel.Picture(), before);
}

TEST_F(VfdPanelTest, Byte10Is0x14LightsPlayAndFastForwardOnly)
{
    const QImage before = panel.Picture();
    VfdPanel::Frame frame{};
    // 0x14 is binary 0001 0100, bits 2 and 4, hence two elements drawn.
    frame[10] = 0x14;
    QRect drawn;
    EXPECT_EQ(Show(frame, &drawn), 2);
    const int play = FindElement(QStringLiteral("Play"));
    const int ffwd = FindElement(QStringLiteral("FFWD"));
    EXPECT_TRUE(ShowsLit(play));
    EXPECT_TRUE(ShowsLit(ffwd));
    // The reported rectangle is the bounding box of both elements. The region in the next check is
    // just their two rectangles, so a pixel changed in a gap between them would fail there.
    EXPECT_EQ(drawn, RectOf(play) | RectOf(ffwd));
    EXPECT_TRUE(DiffersOnlyInside(before, panel.Picture(), QRegion(RectOf(play)) + RectOf(ffwd)));
    EXPECT_NE(before, panel.Picture());
    // The same frame again changes nothing.
    EXPECT_EQ(Show(frame), 0);
}

TEST_F(VfdPanelTest, BitsThatDriveNothingAreKeptButDrawNothing)
{
    const QImage before = panel.Picture();
    VfdPanel::Frame frame{};
    frame[0] = 0xFF;
    frame[13] = 0x5A;
    frame[47] = 0x81;
    frame[1] = 0xC0;  // bits 6 and 7
    frame[11] = 0x03; // bits 0 and 1
    frame[29] = 0x0F; // bits 0 to 3
    EXPECT_EQ(Show(frame), 0);
    EXPECT_EQ(panel.LastFrame(), frame);
    EXPECT_EQ(panel.Picture(), before);
}

TEST_F(VfdPanelTest, OneRingWedgeChangesOnlyItsOwnShape)
{
    // Light every other part of the ring first, then add the red wedge "CDB".
    VfdPanel::Frame frame{};
    // 0x03, 0x55 and 0xA0 set 2 + 4 + 2 = 8 bits of the ring; 0x80 in byte 26 adds the ninth,
    // which makes the nine indexes in the set further down.
    frame[25] = 0x03;
    frame[26] = 0x55;
    frame[27] = 0xA0;
    Show(frame);
    const QImage before = panel.Picture();
    frame[26] |= 0x80;
    EXPECT_EQ(Show(frame), 1);
    EXPECT_TRUE(ShowsLit(RingIndex(1)));
    const QImage& mask = store.Bitmap(QStringLiteral("CDB_Mask"));
    // Inside the wedge's rectangle but outside its shape the picture must stay as it was, lit
    // neighbours included. The rectangle's top left corner is at 8, 72 on the panel.
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.pixel(x, y) != 0xFF000000) {
                ASSERT_EQ(panel.Picture().pixel(8 + x, 72 + y), before.pixel(8 + x, 72 + y))
                    << x << "," << y;
            }
    const QSet<int> lit = {0, 1, 2, 4, 6, 8, 9, 11, 12};
    for (int wedge = 0; wedge < kRingCount; ++wedge)
        EXPECT_EQ(ShowsLit(RingIndex(wedge)), lit.contains(wedge)) << wedge;
}

TEST_F(VfdPanelTest, TheFourthClockCellsRightVerticals)
{
    const QImage before = panel.Picture();
    VfdPanel::Frame frame{};
    frame[40] = 0x20;
    frame[39] = 0x08;
    EXPECT_EQ(Show(frame), 2);
    EXPECT_TRUE(ShowsLit(ClockSegmentIndex(3, 1)));
    EXPECT_TRUE(ShowsLit(ClockSegmentIndex(3, 2)));
    EXPECT_TRUE(DiffersOnlyInside(before, panel.Picture(),
                                  QRegion(RectOf(ClockSegmentIndex(3, 1))) +
                                      RectOf(ClockSegmentIndex(3, 2))));
    // The other segments of the same cell must stay dark, which also shows that neither bit is
    // tied to a second segment.
    for (int segment = 0; segment < k14SegCount; ++segment)
        if (segment != 1 && segment != 2) {
            EXPECT_FALSE(ShowsLit(ClockSegmentIndex(3, segment))) << segment;
        }
}

TEST_F(VfdPanelTest, AllBitsSetLightsEveryElement)
{
    VfdPanel::Frame all;
    all.fill(0xFF);
    EXPECT_EQ(Show(all), kElementCount);
    EXPECT_EQ(panel.Picture(), ReferencePanel(store, all));
    // The elements whose rectangles others overlap still show lit where nothing covers them.
    EXPECT_TRUE(ShowsLit(RingIndex(12)));
    EXPECT_TRUE(ShowsLit(FindElement(QStringLiteral("HDDBar"))));
}

TEST_F(VfdPanelTest, AllOffRedrawsOnlyWhatWasLit)
{
    VfdPanel::Frame frame{};
    frame[10] = 0x14;
    frame[26] = 0x80;
    frame[0] = 0xFF; // drives nothing
    Show(frame);
    const int before = panel.DrawCount();
    panel.ShowAllOff();
    // Bits 2 and 4 of byte 10 and bit 7 of byte 26 lit three elements, so three are redrawn. Byte
    // 0 goes back to zero without a draw.
    EXPECT_EQ(panel.DrawCount() - before, 3);
    EXPECT_EQ(panel.Picture(), store.Bitmap(QStringLiteral("VFD_Off")));
    EXPECT_EQ(panel.LastFrame(), VfdPanel::Frame{});
}

TEST(VfdRasterOps, CopiesAreClippedToThePicture)
{
    QImage target(4, 3, QImage::Format_RGB32);
    QImage source(3, 3, QImage::Format_RGB32);
    // 0x0F and 0xF0 have no bit in common, so the three operations give different results: a copy
    // 0x0F, AND 0x00, OR 0xFF. The alpha byte is 0xFF on both sides and stays so.
    source.fill(0xFF0F0F0F);
    // The target is 4 x 3 and the source 3 x 3. At -2, -2 the source covers -2 to 0 both ways and
    // leaves one pixel; at 3, 1 it leaves column 3 in rows 1 and 2. The last two lie wholly
    // outside, and an empty QRect contains no point.
    const struct {
        int x, y;
        QRect expected; // where the copy lands
    } cases[] = {
        {-2, -2, QRect(0, 0, 1, 1)},
        {3, 1, QRect(3, 1, 1, 2)},
        {1, 0, QRect(1, 0, 3, 3)},
        {4, 0, QRect()},
        {0, -3, QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        target.fill(0xFFF0F0F0);
        VfdPanel::Copy(target, source, c.x, c.y);
        QImage anded(target.size(), target.format());
        anded.fill(0xFFF0F0F0);
        VfdPanel::CopyAnd(anded, source, c.x, c.y);
        QImage ored(target.size(), target.format());
        ored.fill(0xFFF0F0F0);
        VfdPanel::CopyOr(ored, source, c.x, c.y);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool in = c.expected.contains(x, y);
                EXPECT_EQ(target.pixel(x, y), in ? 0xFF0F0F0Fu : 0xFFF0F0F0u) << x << "," << y;
                EXPECT_EQ(anded.pixel(x, y), in ? 0xFF000000u : 0xFFF0F0F0u) << x << "," << y;
                EXPECT_EQ(ored.pixel(x, y), in ? 0xFFFFFFFFu : 0xFFF0F0F0u) << x << "," << y;
            }
    }
}

} // namespace
