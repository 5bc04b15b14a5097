#include "session/screen.h"
#include "wire.h"

#include <QFile>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace kavelo;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;

QRgb Live(const Screen& s, int x, int y)
{
    return s.LivePicture().pixel(x, y);
}

class ScreenTest : public ::testing::Test {
protected:
    void StoreAndRedraw(const QByteArray& message, QRect* touched = nullptr)
    {
        screen.BeginDataEvent();
        screen.StoreMacroBlock(message.constData());
        const QRect r = screen.RedrawMacroBlocks();
        if (touched)
            *touched = r;
    }
    Screen screen;
};

TEST_F(ScreenTest, WholeBlockWordFillsTheBlock)
{
    // 2E 00 00 00 01 00 00 00 00 00 FF FF: block 46 in red.
    const QByteArray bytes = QByteArray::fromHex("2E000000010000000000FFFF");
    QRect touched;
    StoreAndRedraw(bytes, &touched);
    EXPECT_EQ(touched, QRect(16, 16, 16, 16));
    for (auto [x, y] : {std::pair{16, 16}, {31, 31}, {16, 31}, {31, 16}})
        EXPECT_EQ(Live(screen, x, y), kRed) << x << "," << y;
    for (auto [x, y] : {std::pair{15, 16}, {32, 31}, {16, 15}, {31, 32}})
        EXPECT_EQ(Live(screen, x, y), Screen::kButtonFace) << x << "," << y;
}

TEST_F(ScreenTest, RunsFollowRowOrderAndContinueIntoTheNextRow)
{
    // Block 0: 10 blue pixels, then a run of 20 red ones from position 10.
    StoreAndRedraw(Words({0, 2, 0x090000FF, 0x13FF0000}));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(Live(screen, x, 0), kBlue) << x;
    for (int x = 10; x < 16; ++x)
        EXPECT_EQ(Live(screen, x, 0), kRed) << x;
    for (int x = 0; x < 14; ++x)
        EXPECT_EQ(Live(screen, x, 1), kRed) << x;
    EXPECT_EQ(Live(screen, 14, 1), Screen::kButtonFace); // not reached: kept, not cleared
    EXPECT_EQ(Live(screen, 16, 0), Screen::kButtonFace); // the run never crosses to the right
}

TEST_F(ScreenTest, SmallRunsDrawExactPixelCounts)
{
    // Run byte 2 draws three pixels; 255 with blue fills everything whatever the position.
    StoreAndRedraw(Words({1, 1, 0x02FF0000}));
    EXPECT_EQ(Live(screen, 18, 0), kRed);
    EXPECT_EQ(Live(screen, 19, 0), Screen::kButtonFace);
    StoreAndRedraw(Words({2, 2, 0x0400FF00, 0xFF0000FF}));
    EXPECT_EQ(Live(screen, 32, 0), kBlue);
    EXPECT_EQ(Live(screen, 47, 15), kBlue);
}

TEST_F(ScreenTest, TransparentPixelsShowTheFramePicture)
{
    screen.SetBGColor(0x0000FF00); // Windows colour value: green
    screen.ClearVideoFrame();
    // Six transparent pixels then two red ones; a whole transparent block elsewhere.
    StoreAndRedraw(Words({0, 2, 0x05000000, 0x01FF0000}));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(Live(screen, x, 0), kGreen) << x;
    EXPECT_EQ(Live(screen, 6, 0), kRed);
    StoreAndRedraw(Words({100, 1, 0xFF000000}));
    EXPECT_EQ(Live(screen, 16 * 10, 32), kGreen);
    EXPECT_EQ(Live(screen, 16 * 10 + 15, 47), kGreen);
}

TEST_F(ScreenTest, VideoBlocksDrawIntoTheFrameAndTheOsdIsRedrawnOverThem)
{
    // A transparent OSD block 0 over a video block 0 that is half red, half "black" (colour 0).
    StoreAndRedraw(Words({0, 1, 0xFF000000}));
    screen.BeginDataEvent();
    const QByteArray video = Words({3000, 2, 0x7FFF0000, 0x7F000000});
    screen.StoreVideoMacroBlock(video.constData());
    EXPECT_TRUE(screen.VideoCaptured());
    EXPECT_EQ(screen.LowestDirtyBlock(), 0u);
    EXPECT_EQ(screen.CachedVideoBlock(0).index, 0); // identifier minus 3000
    screen.RedrawVideoMacroBlocks();
    const QRect touched = screen.RedrawMacroBlocks();
    EXPECT_EQ(touched, QRect(0, 0, 16, 16));
    EXPECT_EQ(Live(screen, 0, 0), kRed);
    // Colour 0 in a video block leaves the frame as it was: the background colour.
    EXPECT_EQ(screen.FramePicture().pixel(0, 15), 0xFF000000);
    EXPECT_EQ(Live(screen, 0, 15), 0xFF000000);

    screen.SetBGColor(0x000000FF); // red as a Windows colour value
    screen.ClearVideoFrame();
    EXPECT_FALSE(screen.VideoCaptured());
    screen.RedrawAllMacroBlocks();
    EXPECT_EQ(Live(screen, 0, 15), kRed);
}

// Colour 0 over a whole video block keeps the frame's pixels as they are at that point, so the
// runs of the same block drawn before it stay.
TEST_F(ScreenTest, ColourZeroOverAWholeVideoBlockKeepsTheRunsBeforeIt)
{
    screen.BeginDataEvent();
    const QByteArray runThenClear = Words({3000, 2, 0x0300FF00, 0xFF000000});
    const QByteArray fillThenClear = Words({3001, 2, 0xFF0000FF, 0xFF000000});
    screen.StoreVideoMacroBlock(runThenClear.constData());
    screen.StoreVideoMacroBlock(fillThenClear.constData());
    screen.RedrawVideoMacroBlocks();
    const QImage& frame = screen.FramePicture();
    EXPECT_EQ(frame.pixel(3, 0), kGreen);
    EXPECT_EQ(frame.pixel(4, 0), 0xFF000000u);
    EXPECT_EQ(frame.pixel(15, 15), 0xFF000000u);
    EXPECT_EQ(frame.pixel(16, 0), kBlue);
    EXPECT_EQ(frame.pixel(31, 15), kBlue);
}

TEST_F(ScreenTest, FrameClearedBeforeStoredVideoIsDrawnIsNotTakenForPlain)
{
    // A video block stored, then the frame cleared before the block is drawn: the block is drawn
    // over the cleared frame, and colour 0 of the OSD shows it, not the background colour.
    screen.SetBGColor(0x00FF0000); // blue as a Windows colour value
    screen.BeginDataEvent();
    const QByteArray video = Words({3005, 1, 0xFFFF0000});
    screen.StoreVideoMacroBlock(video.constData());
    screen.ClearVideoFrame();
    const QByteArray osd = Words({5, 2, 0x0000FF00, 0xFE000000});
    screen.StoreMacroBlock(osd.constData());
    screen.RedrawVideoMacroBlocks();
    screen.RedrawMacroBlocks();
    EXPECT_EQ(Live(screen, 5 * 16, 0), kGreen);
    EXPECT_EQ(Live(screen, 5 * 16 + 1, 0), kRed);
    EXPECT_EQ(Live(screen, 5 * 16 + 15, 15), kRed);
}

TEST_F(ScreenTest, OneWordPerPixelBlocksOverPlainAndCapturedFrames)
{
    // 256 one-pixel runs, every fourth transparent: over the background colour, then over a
    // captured frame whose pixels differ from one another.
    QList<quint32> words = {7, 256};
    for (int p = 0; p < 256; ++p)
        words << (p % 4 == 0 ? 0u : 0x00000100u * quint32(p));
    QByteArray block;
    for (quint32 w : words)
        block += Words({w});
    screen.SetBGColor(0x00FF0000); // blue as a Windows colour value
    screen.ClearVideoFrame();
    StoreAndRedraw(block);
    EXPECT_EQ(Live(screen, 7 * 16, 0), kBlue);
    EXPECT_EQ(Live(screen, 7 * 16 + 1, 0), 0xFF000100u);
    EXPECT_EQ(Live(screen, 7 * 16 + 15, 15), 0xFF00FF00u);

    const QByteArray video = Words({3007, 2, 0x7FFF0000, 0x7F00FF00}); // red rows, green rows
    screen.StoreVideoMacroBlock(video.constData());
    screen.RedrawVideoMacroBlocks();
    screen.RedrawMacroBlocks();
    EXPECT_EQ(Live(screen, 7 * 16, 0), kRed);
    EXPECT_EQ(Live(screen, 7 * 16 + 4, 12), kGreen);
    EXPECT_EQ(Live(screen, 7 * 16 + 5, 12), 0xFF00C500u); // 197 = 12 * 16 + 5
}

TEST_F(ScreenTest, CountZeroEmptiesTheEntryAndDrawsNothing)
{
    StoreAndRedraw(Words({5, 1, 0xFFFF0000}));
    QRect touched;
    StoreAndRedraw(Words({5, 0}), &touched);
    EXPECT_TRUE(touched.isEmpty());
    EXPECT_EQ(screen.CachedBlock(5).count, 0u);
    screen.ShowStatusText(QStringLiteral("x"), Qt::black);
    screen.RedrawAllMacroBlocks();
    EXPECT_EQ(Live(screen, 5 * 16, 0), Screen::kButtonFace);
}

TEST_F(ScreenTest, RunsPastTheBlockFallIntoTheRowsBelowAndAreClipped)
{
    // A whole-block word fills its own block whatever the position, then moves the position on
    // by 256; runs after that land in the rows below the block and are clipped at the bottom.
    QByteArray last = Words({45 * 35, 3, 0xFFFF0000, 0xFF00FF00, 0x1F0000FF});
    QRect touched;
    StoreAndRedraw(last, &touched);
    EXPECT_EQ(touched.bottom(), kScreenHeight - 1);
    EXPECT_EQ(Live(screen, 0, 575), kGreen); // second whole-block word, position 256 onward

    StoreAndRedraw(Words({1, 2, 0xFFFF0000, 0x1F0000FF}), &touched);
    EXPECT_EQ(Live(screen, 16, 16), kBlue); // position 256: first row of the block below
    EXPECT_EQ(Live(screen, 31, 17), kBlue);
    EXPECT_EQ(Live(screen, 16, 18), Screen::kButtonFace);
    EXPECT_EQ(touched, QRect(QPoint(16, 0), QPoint(31, 17)));
}

TEST_F(ScreenTest, RedrawStartsAtTheLowestDirtyBlockAndDrawsEachOnce)
{
    screen.BeginDataEvent();
    const QByteArray a = Words({700, 1, 0xFFFF0000});
    const QByteArray b = Words({300, 1, 0xFF0000FF});
    screen.StoreMacroBlock(a.constData());
    screen.StoreMacroBlock(b.constData());
    EXPECT_EQ(screen.LowestDirtyBlock(), 300u);
    const QRect touched = screen.RedrawMacroBlocks();
    // Block 300 is at (480, 96), block 700 at (400, 240).
    EXPECT_EQ(touched, QRect(480, 96, 16, 16).united(QRect(400, 240, 16, 16)));
    EXPECT_FALSE(screen.CachedBlock(300).dirty);
    EXPECT_FALSE(screen.CachedBlock(700).dirty);
    EXPECT_TRUE(screen.RedrawMacroBlocks().isEmpty());
}

TEST_F(ScreenTest, StatusTextIsCentredAndLongTextsStartAtTheLeftEdge)
{
    auto inkColumns = [&](int* first, int* last) {
        *first = -1;
        *last = -1;
        for (int x = 0; x < kScreenWidth; ++x) {
            for (int y = 0; y < kScreenHeight; ++y) {
                if (Live(screen, x, y) != Screen::kButtonFace) {
                    if (*first < 0)
                        *first = x;
                    *last = x;
                    break;
                }
            }
        }
    };
    int first = 0, last = 0;
    screen.ShowStatusText(QStringLiteral("Disconnected"), Qt::red);
    inkColumns(&first, &last);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(first + last, kScreenWidth, 12);
    for (int y = 0; y < 288; ++y)
        ASSERT_EQ(Live(screen, first, y) == Screen::kButtonFace, true) << "ink above the middle";

    screen.ShowStatusText(
        QStringLiteral("Trying to connect to '%1'").arg(QString(80, QLatin1Char('W'))), Qt::black);
    inkColumns(&first, &last);
    EXPECT_LE(first, 4);
    EXPECT_EQ(last, kScreenWidth - 1);
}

TEST_F(ScreenTest, StatusTextGoesOnLinesBelowAtLineBreaksAndWhereASentenceIsTooWide)
{
    // The rows with ink, as bands of touching rows: {first row, first column, last column}.
    auto inkBands = [&] {
        std::vector<std::array<int, 3>> bands;
        int lastInkRow = -2;
        for (int y = 0; y < kScreenHeight; ++y) {
            int first = -1, last = -1;
            for (int x = 0; x < kScreenWidth; ++x) {
                if (Live(screen, x, y) != Screen::kButtonFace) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            if (first < 0)
                continue;
            if (y != lastInkRow + 1)
                bands.push_back({y, first, last});
            auto& band = bands.back();
            band[1] = std::min(band[1], first);
            band[2] = std::max(band[2], last);
            lastInkRow = y;
        }
        return bands;
    };
    screen.ShowStatusText(QStringLiteral("Disconnected"), Qt::red);
    const auto single = inkBands();
    ASSERT_EQ(single.size(), 1u);

    // A line break: the first line where a single line is, the second below it, both centred.
    screen.ShowStatusText(QStringLiteral("Disconnected\nReconnecting in 8 s"), Qt::red);
    auto bands = inkBands();
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0], single[0]);
    EXPECT_GT(bands[1][0], single[0][0] + 20);
    EXPECT_NEAR(bands[1][1] + bands[1][2], kScreenWidth, 12);

    // A sentence wider than the picture is broken at a space, not cut at the right edge.
    screen.ShowStatusText(
        QStringLiteral("Toppy is not reachable (powered off or Kavelo is not responding)"),
        Qt::black);
    bands = inkBands();
    ASSERT_EQ(bands.size(), 2u);
    for (const auto& band : bands) {
        EXPECT_GT(band[1], 4);
        EXPECT_LT(band[2], kScreenWidth - 5);
        EXPECT_NEAR(band[1] + band[2], kScreenWidth, 12);
    }
}

// The window's Screen is made before its first paint, and a session fills it only later: until
// then neither block cache (3.3 MB) nor either picture (1.6 MB each) may cost a written page.
TEST(ScreenMemoryTest, ANewScreenWritesNoneOfItsBuffersUntilTheyAreUsed)
{
    auto residentBytes = [] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return qint64(-1);
        return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    };
    const qint64 before = residentBytes();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/statm";
    auto screen = std::make_unique<Screen>();
    EXPECT_LT(residentBytes() - before, 512 * 1024);

    // What a new Screen shows is as if it had all been written.
    EXPECT_EQ(screen->CachedBlock(kBlockCount - 1).count, 0u);
    EXPECT_FALSE(screen->CachedVideoBlock(0).dirty);
    EXPECT_EQ(Live(*screen, kScreenWidth - 1, kScreenHeight - 1), Screen::kButtonFace);
    EXPECT_EQ(screen->FramePicture().pixel(0, 0), 0xFF000000u);
}

// A clear before the first look leaves the colour of the last clear; once a picture has been
// looked at, a clear shows at once through what was handed out.
TEST_F(ScreenTest, PicturesShowTheirLastClearBeforeAndAfterTheyAreFirstUsed)
{
    screen.SetBGColor(0x000000FF);
    screen.ClearVideoFrame();
    screen.SetBGColor(0x00FF0000);
    screen.ClearVideoFrame();
    screen.SetButtonFace(kGreen);
    screen.ClearLivePicture();
    const QImage& frame = screen.FramePicture();
    const QImage& live = screen.LivePicture();
    EXPECT_EQ(frame.pixel(5, 5), kBlue);
    EXPECT_EQ(live.pixel(5, 5), kGreen);

    screen.SetBGColor(0x0000FF00);
    screen.ClearVideoFrame();
    screen.SetButtonFace(kRed);
    screen.ClearLivePicture();
    EXPECT_EQ(frame.pixel(5, 5), kGreen);
    EXPECT_EQ(live.pixel(5, 5), kRed);
}

} // namespace
