/*
 * Tests how the display size of a picture is chosen, computed and drawn. The first tests turn
 * stored numbers into ViewSize values, disable or replace sizes whose window is larger than the
 * screen, and fit pictures into a window or a screen. The later ones drive a PictureView:
 * rectangles must map from picture to view and back without losing pixels, whole factors must be
 * drawn pixel for pixel, and a changed block must repaint just its scaled rectangle. Expected
 * values stand in tables, many of them for a 720 x 576 picture.
 */
#include "platform/view_size.h"
#include "widgets/picture_view.h"
#include "widgets/view_size_menu.h"

#include "qt_print.h"

#include <QAction>
#include <QApplication>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

// This printer and the next stand outside the unnamed namespace because gtest looks them up in the
// namespace of the printed type, which for QSize and QRect is the global one.
inline std::ostream& operator<<(std::ostream& out, const QSize& s)
{
    return out << s.width() << "x" << s.height();
}
inline std::ostream& operator<<(std::ostream& out, const QRect& r)
{
    return out << r.x() << "," << r.y() << " " << r.size();
}

namespace {

// The shape is 5:4, so showing it as 4:3 widens it at the same height: 576 * 4 / 3 = 768.
const QSize kPal(720, 576);

TEST(ViewSize, StoredValuesAndWhatUnknownOnesMean)
{
    struct Case {
        std::optional<qint32> stored;
        bool tvOffered;
        ViewSize expected;
    };
    // Any number that is not known means 100 %, and 43 is known only where the TV aspect is
    // offered. 0 is a choice of its own, so a missing value must not be read as 0.
    const Case cases[] = {
        {100, true, ViewSize::Percent100},  {150, true, ViewSize::Percent150},
        {200, true, ViewSize::Percent200},  {43, true, ViewSize::TvAspect},
        {43, false, ViewSize::Percent100},  {std::nullopt, true, ViewSize::Percent100},
        {0, true, ViewSize::FitToWindow},   {120, true, ViewSize::Percent100},
        {-200, true, ViewSize::Percent100}, {300, false, ViewSize::Percent100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewsize::FromStored(c.stored, c.tvOffered), c.expected)
            << c.stored.value_or(-1) << " tv " << c.tvOffered;
    }
    for (ViewSize size : {ViewSize::Percent100, ViewSize::Percent150, ViewSize::Percent200,
                          ViewSize::TvAspect, ViewSize::FitToWindow})
        EXPECT_EQ(viewsize::FromStored(viewsize::StoredValue(size), true), size);
    // The round trip above would also pass with other numbers; these two lines pin the stored
    // ones.
    EXPECT_EQ(viewsize::StoredValue(ViewSize::TvAspect), 43);
    EXPECT_EQ(viewsize::StoredValue(ViewSize::FitToWindow), 0);
}

// On a 1920 x 1080 screen, the most common one, Kavelo's window at 150 % is 1351 x 1115 and
// at 200 % 1711 x 1403 (with a menu bar of 19): neither is offered, and each says why.
TEST(ViewSize, SizesWhoseWindowDoesNotFitAreOfferedDisabledWithTheReason)
{
    // 991 x 827 is the window at 100 %, and it grows by as much as the picture does. At 150 % that
    // is 991 + 1080 - 720 = 1351 by 827 + 864 - 576 = 1115.
    const auto frame = [](ViewSize size) {
        return QSize(991, 827) + viewsize::ShownSize(size, kPal) - kPal;
    };
    QAction p100(QStringLiteral("100 %")), p150(QStringLiteral("150 %")),
        p200(QStringLiteral("200 %")), tv(QStringLiteral("TV aspect (4:3)")),
        fit(QStringLiteral("Fit to window"));
    const QList<std::pair<QAction*, ViewSize>> sizes = {{&p100, ViewSize::Percent100},
                                                        {&p150, ViewSize::Percent150},
                                                        {&p200, ViewSize::Percent200},
                                                        {&tv, ViewSize::TvAspect},
                                                        {&fit, ViewSize::FitToWindow}};
    struct Case {
        QRect area;
        std::vector<bool> enabled;
    };
    // The limit is inclusive: an area 1711 wide takes the window at 200 %, one of 1710 does not.
    // On 1366 x 744 even the window at 100 % is too tall with its 827, which leaves only the fit
    // to the window.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {true, false, false, true, true}},
        {{0, 0, 1920, 1200}, {true, true, false, true, true}},
        {{1920, 0, 1711, 1403}, {true, true, true, true, true}}, // exactly the room it needs
        {{0, 0, 1710, 1403}, {true, true, false, true, true}},
        {{0, 24, 1366, 744}, {false, false, false, false, true}}, // a small laptop with a panel
    };
    for (const Case& c : cases) {
        // The same actions pass through all cases, so a size that fits again must be enabled again
        // and lose the reason it was given before.
        viewsize::OfferSizesThatFit(sizes, frame, c.area);
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            QAction* action = sizes[i].first;
            EXPECT_EQ(action->isEnabled(), c.enabled[size_t(i)]) << c.area << " " << i;
            // QMenu shows a tooltip only where one is set.
            const QString expected = c.enabled[size_t(i)]
                                         ? action->text()
                                         : viewsize::DoesNotFitText(frame(sizes[i].second));
            // An action without a tooltip of its own returns its text from toolTip(), so equality
            // with the text means that no reason is set.
            EXPECT_EQ(action->toolTip(), expected) << c.area << " " << i;
        }
    }
    // The loop takes its expected text from DoesNotFitText itself, so the wording and the numbers
    // are checked here against literals.
    viewsize::OfferSizesThatFit(sizes, frame, {0, 0, 1920, 1080});
    EXPECT_EQ(p150.toolTip(), QStringLiteral("Does not fit on this screen (needs 1351 x 1115)"));
    EXPECT_EQ(p200.toolTip(), QStringLiteral("Does not fit on this screen (needs 1711 x 1403)"));
}

TEST(ViewSize, AStoredSizeThatDoesNotFitGivesWayToTheLargestSmallerOneThatDoes)
{
    struct Case {
        ViewSize stored;
        std::vector<ViewSize> fitting;
        ViewSize shown;
    };
    using V = ViewSize;
    // The TV aspect never serves as a replacement: where it fits beside 100 %, a stored 200 %
    // still becomes 100 %. Fit to window stays as it is, even though it is missing from the list
    // of fitting sizes.
    const Case cases[] = {
        {V::Percent200, {V::Percent100, V::Percent150, V::Percent200}, V::Percent200},
        {V::Percent200, {V::Percent100, V::Percent150, V::TvAspect}, V::Percent150},
        {V::Percent200, {V::Percent100, V::TvAspect}, V::Percent100},
        {V::Percent150, {V::Percent100, V::TvAspect}, V::Percent100},
        {V::TvAspect, {V::Percent100}, V::Percent100},
        // Nothing fits: the window fits the screen instead.
        {V::Percent100, {}, V::FitToWindow},
        {V::Percent200, {}, V::FitToWindow},
        {V::TvAspect, {}, V::FitToWindow},
        {V::FitToWindow, {}, V::FitToWindow},
    };
    for (const Case& c : cases) {
        const auto fits = [&](ViewSize size) {
            return std::find(c.fitting.begin(), c.fitting.end(), size) != c.fitting.end();
        };
        EXPECT_EQ(viewsize::ShownForStored(c.stored, fits), c.shown) << int(c.stored);
    }
}

TEST(ViewSize, FittedToTheWindowThePictureKeepsItsAspectAndItsMinimum)
{
    // The minimum applies to the room, not to the picture, which may end up narrower than 600. A
    // room of 300 x 200 is raised to 600 x 360; the height then limits the picture, and 360 * 720
    // / 576 = 450 is its width.
    const QSize minimum(600, 360);
    struct Case {
        QSize room;
        QSize shown;
    };
    const Case cases[] = {
        {{1440, 1152}, {1440, 1152}}, // twice its size exactly: pixel for pixel
        {{1500, 1152}, {1440, 1152}}, // wider than the picture's shape
        {{1440, 1200}, {1440, 1152}}, // taller
        {{1649, 914}, {1142, 914}},   // maximised on 1920 x 1080
        {{720, 576}, {720, 576}},     {{300, 200}, {450, 360}}, // never below the minimum room
        {{1000, 100}, {450, 360}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewsize::FitSize(kPal, c.room, minimum), c.shown) << c.room;
}

TEST(ViewSize, ShownSizesAndTheFullScreenFit)
{
    EXPECT_EQ(viewsize::ShownSize(ViewSize::Percent100, kPal), kPal);
    EXPECT_EQ(viewsize::ShownSize(ViewSize::Percent150, kPal), QSize(1080, 864));
    EXPECT_EQ(viewsize::ShownSize(ViewSize::Percent200, kPal), QSize(1440, 1152));
    EXPECT_EQ(viewsize::ShownSize(ViewSize::TvAspect, kPal), QSize(768, 576));
    // The panel of the viewer.
    EXPECT_EQ(viewsize::ShownSize(ViewSize::Percent150, QSize(820, 128)), QSize(1230, 192));

    struct Case {
        QSize aspect;
        QRect screen;
        QRect expected;
    };
    // The shorter fit decides and the rest is split evenly. For 5:4 on 1920 x 1080 the width is
    // 1080 * 5 / 4 = 1350, which leaves (1920 - 1350) / 2 = 285 on each side. The screen's origin
    // is added, so the second screen gives 1920 + 32 = 1952. A screen without area gives an empty
    // rectangle.
    const Case cases[] = {
        {kPal, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},     // the same shape: all of it
        {{4, 3}, {0, 0, 1280, 1024}, {0, 32, 1280, 960}},   // bars above and below
        {kPal, {0, 0, 1920, 1080}, {285, 0, 1350, 1080}},   // bars left and right
        {{4, 3}, {0, 0, 1920, 1080}, {240, 0, 1440, 1080}}, //
        {kPal, {1920, 0, 1024, 768}, {1952, 0, 960, 768}},  // a second screen
        {kPal, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewsize::FitCentred(c.aspect, c.screen), c.expected) << c.screen;
}

// A picture whose every pixel differs from its neighbours.
QImage Pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Blue switches between 0 and 255 like a chessboard, so smoothing shows up as values in
    // between. Red depends on the column and green on the row, which reveals a shifted picture.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 2 ? 255 : 0));
    }
    return image;
}

TEST(PictureViewScaling, ChangedBlocksMapToTheViewPixelsTheyReach)
{
    const QImage picture(kPal, QImage::Format_RGB32);
    PictureView view;
    view.SetPicture(&picture);
    struct Case {
        QSize shown;
        QRect block;
        QRect expected;
    };
    // An unset size means unscaled, and a whole factor multiplies the block with no margin. At 150
    // % the block from 16 to 32 lies exactly at 24 to 48, and the expected 22 to 50 adds two
    // pixels on each side for the smoothing. In the last case the right edge would pass 1080 and
    // is cut there: 1054 + 26 = 1080.
    const Case cases[] = {
        {{}, {16, 32, 16, 16}, {16, 32, 16, 16}},
        {{1440, 1152}, {16, 32, 16, 16}, {32, 64, 32, 32}},
        {{1440, 1152}, {704, 560, 16, 16}, {1408, 1120, 32, 32}},
        // Smoothed sizes take in the neighbours' pixels that the block tints.
        {{1080, 864}, {16, 32, 16, 16}, {22, 46, 28, 28}},
        {{768, 576}, {16, 32, 16, 16}, {16, 31, 20, 18}},
        // Clipped to the view at the edges.
        {{1080, 864}, {704, 560, 16, 16}, {1054, 838, 26, 26}},
    };
    for (const Case& c : cases) {
        view.SetShownSize(c.shown);
        EXPECT_EQ(view.ViewRect(c.block), c.expected) << c.shown;
    }

    // Whatever the size, the view rectangle covers the block's exact image, and the picture
    // pixels under it cover the block.
    QRandomGenerator random(15);
    for (const QSize shown : {QSize(1440, 1152), QSize(1080, 864), QSize(768, 576),
                              QSize(1350, 1080), QSize(1280, 960)}) {
        view.SetShownSize(shown);
        const double sx = shown.width() / 720.0;
        const double sy = shown.height() / 576.0;
        for (int i = 0; i < 200; ++i) {
            // bounded() excludes its limit, so a block starts at 699 at most, is at most 20 wide
            // and ends inside the picture; the height works the same way. Adding 1 keeps blocks
            // from being empty, and the fixed seed makes a failure repeatable.
            const QRect block(random.bounded(700), random.bounded(560), 1 + random.bounded(20),
                              1 + random.bounded(16));
            const QRect inPicture = block & picture.rect();
            const QRect mapped = view.ViewRect(inPicture);
            const QRectF exact(inPicture.x() * sx, inPicture.y() * sy, inPicture.width() * sx,
                               inPicture.height() * sy);
            EXPECT_TRUE(QRectF(mapped).contains(exact)) << shown << inPicture << mapped;
            // The way back may take in more pixels than the block but not fewer, or a repaint of
            // the mapped area would miss part of the change.
            EXPECT_TRUE(view.PictureRect(mapped).contains(inPicture)) << shown << inPicture;
        }
    }
}

TEST(PictureViewScaling, WholeSizesAreDrawnPixelForPixelOthersSmoothly)
{
    const QImage picture = Pattern(QSize(48, 32));
    PictureView view;
    view.SetPicture(&picture);

    // Into a pixmap, and into a picture as into a window's store (straight into one of 32-bit
    // pixels, through an enlarged copy into others), at an offset and through a region cut at
    // odd places.
    for (const auto& [factor, format] :
         {std::pair{2, QImage::Format_RGB32}, std::pair{3, QImage::Format_RGB32},
          std::pair{2, QImage::Format_RGB888}}) {
        // The hole starts at 13, 7, multiples of neither 2 nor 3, so its edges cut through the
        // middle of enlarged pixels.
        const QRegion region = QRegion(0, 0, 48 * factor, 32 * factor) - QRegion(13, 7, 31, 21);
        view.SetShownSize(QSize(48, 32) * factor);
        EXPECT_TRUE(view.PixelExact());
        QImage store(QSize(100, 100) * factor, format);
        // White marks what the view must leave alone, in the hole as well as around the picture.
        store.fill(Qt::white);
        view.render(&store, QPoint(5, 3), region);
        const QImage grabbed = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(grabbed.size(), QSize(48, 32) * factor);
        int differing = 0;
        for (int y = 0; y < 32 * factor; ++y) {
            for (int x = 0; x < 48 * factor; ++x) {
                // Integer division finds the source pixel: with factor 3, view columns 3 to 5 all
                // show picture column 1.
                const QRgb expected = picture.pixel(x / factor, y / factor);
                // Differences are added up, so a failure gives one message for a format instead of
                // one for each pixel.
                differing += grabbed.pixel(x, y) != expected;
                const QRgb inStore = store.pixel(x + 5, y + 3);
                differing += (region).contains(QPoint(x, y)) ? inStore != expected
                                                             : inStore != qRgb(255, 255, 255);
            }
        }
        EXPECT_EQ(differing, 0) << factor << " " << format;
    }

    // At 150 % the blue channel, which alternates from pixel to pixel, shows blends.
    view.SetShownSize(QSize(72, 48));
    EXPECT_FALSE(view.PixelExact());
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(72, 48));
    int blended = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 72; ++x) {
            const int blue = qBlue(shown.pixel(x, y));
            // Scaling without smoothing would leave blue at 0 or 255 and count nothing. More than
            // 864 of the 3456 pixels have to lie clearly in between.
            blended += blue > 20 && blue < 235;
        }
    }
    EXPECT_GT(blended, 72 * 48 / 4);
}

// Records the region of every paint event of a widget.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Regions are united across paint events, so the result does not depend on how Qt
            // groups the updates.
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        // The event passes on to the widget, which still paints itself.
        return false;
    }
};

TEST(PictureViewScaling, AChangedBlockRepaintsOnlyItsScaledRectangle)
{
    const QImage picture = Pattern(kPal);
    PictureView view;
    view.SetPicture(&picture);
    view.SetShownSize(QSize(1440, 1152));
    view.show();
    // Lets the paints caused by showing the view pass before the recorder is installed; a full
    // repaint recorded later would hide which parts the blocks touched.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    view.PictureChanged(QRect(16, 32, 16, 16));
    view.PictureChanged(QRect(400, 300, 8, 4));
    QApplication::processEvents();
    ASSERT_GE(recorder.paints, 1);
    // Both blocks are doubled in position and size: 400, 300 with 8 x 4 becomes 800, 600 with 16 x
    // 8. Comparing regions instead of bounding rectangles also catches a repaint of the space
    // between the two.
    EXPECT_EQ(recorder.painted, QRegion(32, 64, 32, 32) + QRegion(800, 600, 16, 8));
}

} // namespace
