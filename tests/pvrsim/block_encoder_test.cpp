/*
 * Checks BlockEncoder in two ways: by the exact words it writes and by decoding them again. A
 * parameterised test paints one pattern into a single block and compares the run words; the other
 * tests use whole pictures, pairs of pictures and a recorded stream. Where a StreamDecoder is
 * used, it applies the bytes to its own pictures and notes block ids and skipped bytes, and its
 * picture must then match the one encoded. Each test builds its pictures and its decoder afresh,
 * so no state passes between them.
 */
#include "block_encoder.h"
#include "osd_model.h"
#include "osd_renderer.h"
#include "recorded_stream.h"
#include "stream_decoder.h"
#include "test_card.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace kavelo;

namespace {

// The top byte is the alpha of a QRgb. In a run word the same byte holds the run length minus one,
// so 20 pixels of kRed become 0x13FF0000.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kClear = 0xFF000000;

QImage Blank()
{
    QImage picture(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, and the round trip compares the whole picture, not
    // just the painted block.
    picture.fill(0);
    return picture;
}

// Paints the 256 pixels of block 46 (16..31, 16..31) in row order.
QImage WithBlock46(const std::function<QRgb(int)>& pixel)
{
    QImage picture = Blank();
    for (int k = 0; k < 256; ++k)
        picture.setPixel(16 + k % 16, 16 + k / 16, pixel(k));
    return picture;
}

// Returns the run words that follow the 8-byte header of block id and word count. A tail shorter
// than four bytes is ignored.
std::vector<quint32> Words(const QByteArray& message)
{
    std::vector<quint32> words;
    for (qsizetype i = 8; i + 4 <= message.size(); i += 4)
        words.push_back(GetWord(message.constData() + i));
    return words;
}

struct BlockCase {
    const char* name;
    std::function<QRgb(int)> pixel;
    std::vector<quint32> words;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a case instead of its
// raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockEncoding : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockEncoding, WordsAndRoundTrip)
{
    const BlockCase& c = GetParam();
    const QImage picture = WithBlock46(c.pixel);
    QByteArray message;
    BlockEncoder::AppendBlock(picture, 46, 0, &message);

    // The header must be there before the words at offsets 0 and 4 are read.
    ASSERT_GE(message.size(), 8);
    EXPECT_EQ(GetWord(message.constData()), 46u);
    EXPECT_EQ(GetWord(message.constData() + 4), c.words.size());
    EXPECT_EQ(Words(message), c.words);

    StreamDecoder decoder;
    decoder.Feed(message);
    EXPECT_FALSE(decoder.overrun);
    // Only block 46 was fed, so this also needs the decoder's other blocks to be black from the
    // start.
    EXPECT_TRUE(SamePicture(picture, decoder.osd));
}

// The longest a block can get: no two neighbours match, so each pixel takes a word of its own with
// length byte 0.
std::vector<quint32> Alternating()
{
    std::vector<quint32> words;
    for (int k = 0; k < 256; ++k)
        words.push_back(k % 2 ? 0x000000FF : 0x00FF0000);
    return words;
}

// The lengths of a block add up to 256, and a run may pass the end of a row. TransparentRuns has
// length bytes 0x05, 0x09 and 0xEF, which is 6 + 10 + 240 pixels.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockEncoding,
    ::testing::Values(BlockCase{"OneColour", [](int) { return kRed; }, {0xFFFF0000}},
                      BlockCase{"Transparent", [](int) { return kClear; }, {0xFF000000}},
                      BlockCase{"RunCrossingRows",
                                [](int k) { return k < 20 ? kRed : kBlue; },
                                {0x13FF0000, 0xEB0000FF}},
                      BlockCase{"TransparentRuns",
                                [](int k) { return k >= 6 && k < 16 ? kGreen : kClear; },
                                {0x05000000, 0x0900FF00, 0xEF000000}},
                      BlockCase{"LongestRunThenOnePixel",
                                [](int k) { return k < 255 ? kBlue : kRed; },
                                {0xFE0000FF, 0x00FF0000}},
                      BlockCase{"OnePixelThenLongestRun",
                                [](int k) { return k == 0 ? kRed : kBlue; },
                                {0x00FF0000, 0xFE0000FF}},
                      BlockCase{"TwoHundredFiftySixOnePixelRuns",
                                [](int k) { return k % 2 ? kBlue : kRed; }, Alternating()}),
    [](const auto& c) { return std::string(c.param.name); });

// Pins the byte order: 46, the count 1 and the word 0xFFFF0000 are each written with the low byte
// first.
TEST(BlockEncoder, OneColourBlockIsTheWireExample)
{
    QByteArray message;
    BlockEncoder::AppendBlock(WithBlock46([](int) { return kRed; }), 46, 0, &message);
    EXPECT_EQ(message.toHex(' '), QByteArray("2e 00 00 00 01 00 00 00 00 00 ff ff"));
}

TEST(BlockEncoder, AlphaByteDoesNotSplitRuns)
{
    QImage picture(kScreenWidth, kScreenHeight, QImage::Format_ARGB32);
    picture.fill(0x80102030);
    picture.setPixel(3, 0, 0xFF102030);
    QByteArray message;
    BlockEncoder::AppendBlock(picture, 0, 0, &message);
    // One run of 256 pixels: here 0xFF is the length byte, not the alpha of the odd pixel.
    EXPECT_EQ(Words(message), std::vector<quint32>{0xFF102030});
}

// Whole pictures as the server draws them: every pixel comes back, every block in order.
TEST(BlockEncoder, WholePicturesRoundTrip)
{
    OsdModel model;
    model.PressKey(pvrkey::kRecord);
    model.PressKey(pvrkey::kInfo);
    const OsdRenderer renderer;
    const QImage osd = renderer.Render(model);
    const QImage card = TestCard::Render(3, QStringLiteral("3  Test"));

    StreamDecoder decoder;
    // Both pictures go through one decoder, which can tell them apart only by the range of the
    // ids.
    decoder.Feed(BlockEncoder::EncodeAll(osd) +
                 BlockEncoder::EncodeAll(card, BlockEncoder::kVideoFirstId));

    EXPECT_FALSE(decoder.overrun);
    EXPECT_EQ(decoder.skipped, 0);
    ASSERT_EQ(decoder.ids.size(), 2 * kBlockCount);
    for (int i = 0; i < kBlockCount; ++i) {
        ASSERT_EQ(decoder.ids[i], i);
        ASSERT_EQ(decoder.ids[kBlockCount + i], kFirstVideoBlockId + i);
    }
    EXPECT_TRUE(SamePicture(osd, decoder.osd));
    EXPECT_TRUE(SamePicture(card, decoder.video));
}

TEST(BlockEncoder, ChangesCarryOnlyTheBlocksThatDiffer)
{
    QImage before = TestCard::FloodFrame(0);
    QImage after = before.copy();
    // A row holds 45 blocks, so pixel (400, 300) lies in column 25 of block row 18, and 18 * 45 +
    // 25 = 835.
    after.setPixel(0, 0, 0xFF123456);                           // block 0
    after.setPixel(31, 31, 0xFF123456);                         // block 46, its last pixel
    after.setPixel(719, 575, 0xFF123456);                       // block 1619
    after.setPixel(400, 300, after.pixel(400, 300) ^ 0x000100); // one bit of green, block 835

    StreamDecoder decoder;
    decoder.Feed(BlockEncoder::EncodeAll(before));
    // Forgets the ids of the full picture, so that the list below holds the changes alone.
    decoder.ids.clear();
    decoder.Feed(BlockEncoder::EncodeChanges(before, after));

    EXPECT_EQ(decoder.ids, (QList<qint32>{0, 46, 835, 1619}));
    EXPECT_TRUE(SamePicture(after, decoder.osd));
    EXPECT_TRUE(BlockEncoder::EncodeChanges(after, after).isEmpty());
    // With no earlier picture to compare against, every block counts as changed.
    EXPECT_EQ(BlockEncoder::EncodeChanges(QImage(), after), BlockEncoder::EncodeAll(after));
}

TEST(BlockEncoder, VideoChangesUseVideoIdentifiers)
{
    QImage before = Blank();
    QImage after = Blank();
    after.setPixel(16, 16, kGreen);
    const QByteArray stream =
        BlockEncoder::EncodeChanges(before, after, BlockEncoder::kVideoFirstId);
    ASSERT_GE(stream.size(), 8);
    // Block 46 counted from the first video id, 3000.
    EXPECT_EQ(GetWord(stream.constData()), 3046u);
}

// The recorded stream is what a client of the server would get for the same keys.
TEST(RecordedStream, EndsWithThePictureOfTheLastKey)
{
    const QList<quint32> keys = SampleKeys();
    OsdModel model;
    for (quint32 key : keys)
        model.PressKey(key);

    StreamDecoder decoder;
    decoder.Feed(RecordStream(keys));
    EXPECT_EQ(decoder.skipped, 0);
    EXPECT_TRUE(decoder.buffer.isEmpty());
    // More blocks than one picture has, so the recording must go on after a first full screen.
    EXPECT_GT(decoder.ids.size(), kBlockCount);
    EXPECT_TRUE(SamePicture(OsdRenderer().Render(model), decoder.osd));
}

} // namespace
