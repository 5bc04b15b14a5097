// The embedded panel bitmaps: every name the element table needs, at its size, and the mask
// rule that lets masked elements be drawn without touching their neighbours.
#include "panel_reference.h"
#include "protocol/vfd_elements.h"
#include "vfd/vfd_bitmap_store.h"
#include "vfd/vfd_panel.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vfd;

namespace {

// Alpha is part of both values, because QImage::pixel() returns opaque pixels for an image without
// an alpha channel.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

class VfdBitmaps : public ::testing::Test {
protected:
    VfdBitmapStore store;
};

TEST_F(VfdBitmaps, EveryNameIsThereAtItsSize)
{
    EXPECT_EQ(store.Bitmap(QStringLiteral("VFD_Off")).size(), QSize(kPanelWidth, kPanelHeight));
    for (const VfdBitmapInfo& info : BitmapInfos()) {
        SCOPED_TRACE(info.baseName.toStdString());
        EXPECT_EQ(store.Bitmap(info.baseName + "_On").size(), info.size);
        EXPECT_EQ(store.Bitmap(info.baseName + "_Off").size(), info.size);
        // An element drawn without a mask must have none in the store either; the lookup then
        // gives a null image.
        EXPECT_EQ(store.Bitmap(info.baseName + "_Mask").isNull(), !info.masked);
        if (info.masked) {
            EXPECT_EQ(store.Bitmap(info.baseName + "_Mask").size(), info.size);
        }
    }
    // An unknown name is answered with a null image, which callers can test for.
    EXPECT_TRUE(store.Bitmap(QStringLiteral("NoSuchElement_On")).isNull());
}

TEST_F(VfdBitmaps, NamesAreFoundWithoutRegardToCaseAndDecodedOnce)
{
    const QImage& first = store.Bitmap(QStringLiteral("14SegA_On"));
    const QImage& again = store.Bitmap(QStringLiteral("14sega_ON"));
    // Compares addresses, not pixels: both spellings must lead to the same stored image, so a
    // second lookup decodes nothing.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
}

TEST_F(VfdBitmaps, MasksAreBlackExactlyOnTheShapeAndPicturesBlackOutsideIt)
{
    for (const VfdBitmapInfo& info : BitmapInfos()) {
        if (!info.masked)
            continue;
        SCOPED_TRACE(info.baseName.toStdString());
        const QImage& mask = store.Bitmap(info.baseName + "_Mask");
        const QImage& on = store.Bitmap(info.baseName + "_On");
        const QImage& off = store.Bitmap(info.baseName + "_Off");
        int shape = 0, faults = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb m = mask.pixel(x, y);
                const bool inside = m == kBlack;
                shape += inside;
                faults += m != kBlack && m != kWhite;
                // A fault is a black pixel inside the shape or a coloured one outside it. Drawing
                // computes image | (panel & mask). Inside, the black mask clears the panel and the
                // image shows; outside, the white mask keeps the panel and a black image adds
                // nothing to it.
                faults += inside == (on.pixel(x, y) == kBlack);
                faults += inside == (off.pixel(x, y) == kBlack);
            }
        EXPECT_EQ(faults, 0);
        // An entirely white mask with black pictures would give no faults at all, so the shape
        // must also have some area.
        EXPECT_GT(shape, 10);
    }
}

TEST_F(VfdBitmaps, LitColoursAreCyanOrRedAndUnlitGrey)
{
    // The elements that light up red; the rest are expected in cyan.
    const QStringList red = {"REC", "RecSlot1", "RecSlot2", "HDDFull", "Attention", "CDB",
                             "CDD", "CDF",      "CDH",      "CDJ",     "CDL"};
    for (const VfdBitmapInfo& info : BitmapInfos()) {
        SCOPED_TRACE(info.baseName.toStdString());
        const QColor expected =
            red.contains(info.baseName) ? QColor(190, 5, 20) : QColor(180, 235, 235);
        // The brightest pixel is the colour itself; smoothed edges are darker.
        auto brightest = [](const QImage& image) {
            QRgb best = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) > qGray(best))
                        best = image.pixel(x, y);
            return QColor(best);
        };
        EXPECT_EQ(brightest(store.Bitmap(info.baseName + "_On")), expected);
        EXPECT_EQ(brightest(store.Bitmap(info.baseName + "_Off")), QColor(40, 40, 40));
    }
}

// The bitmaps keep out of each other's way, so that what the panel shows depends only on the
// last frame, never on the frames before it.
TEST_F(VfdBitmaps, ThePictureDependsOnlyOnTheLastFrame)
{
    VfdPanel panel(store);
    panel.LoadBackground();
    panel.FillLastFrame(0xFF);
    panel.ShowAllOff();
    // An empty initialiser is a frame of zeros, so the reference draws each element unlit.
    EXPECT_EQ(panel.Picture(), ReferencePanel(store, {}));

    // The fixed seed repeats the same frames on each run, so a failing step can be reproduced.
    QRandomGenerator random(8);
    VfdPanel::Frame frame{};
    for (int step = 0; step < 40; ++step) {
        // Mostly small changes, now and then a new frame altogether.
        if (step % 10 == 9) {
            for (quint8& b : frame)
                b = quint8(random.bounded(256));
        } else {
            // Six flips change at most six bits; two that hit the same bit cancel out.
            for (int flips = 0; flips < 6; ++flips)
                frame[random.bounded(kFrameSize)] ^= quint8(1u << random.bounded(8));
        }
        panel.ShowFrame(frame);
        // The reference is slow, so only steps 7, 15, 23, 31 and 39 are compared. Whatever an
        // earlier frame left behind would still be visible then. Step 39 also follows a completely
        // new frame.
        if (step % 8 == 7) {
            ASSERT_EQ(panel.Picture(), ReferencePanel(store, frame)) << "step " << step;
        }
    }
    VfdPanel::Frame all;
    all.fill(0xFF);
    panel.ShowFrame(all);
    EXPECT_EQ(panel.Picture(), ReferencePanel(store, all));
    panel.ShowAllOff();
    // The background already holds the unlit elements, so drawing them all unlit must give back
    // exactly that bitmap.
    EXPECT_EQ(panel.Picture(), store.Bitmap(QStringLiteral("VFD_Off")));
}

} // namespace
