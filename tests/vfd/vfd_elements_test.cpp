/*
 * Checks the element table against values written out by hand. The first test treats the frame as
 * one row of bits, numbered byte * 8 + bit, and shows that each is either used by one element or
 * listed as free. The others pick out rows by their index and compare the elements with the list
 * of bitmaps, which many of them share.
 */
#include "protocol/vfd_elements.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vfd;

namespace {

TEST(VfdElements, EveryBitThatDrivesNothingIsFreeAndNoBitIsShared)
{
    QSet<int> unused;
    // Sixteen bytes without any element, 128 bits in all.
    for (int byte : {0, 12, 13, 14, 15, 16, 30, 31, 32, 41, 42, 43, 44, 45, 46, 47})
        for (int bit = 0; bit < 8; ++bit)
            unused.insert(byte * 8 + bit);
    // Bits 6 and 7 of three bytes; for byte 1 these are numbers 14 and 15. With the 2 and 4 bits
    // added below, 140 bits are free.
    for (int byte : {1, 17, 33})
        unused << byte * 8 + 6 << byte * 8 + 7;
    unused << 11 * 8 + 0 << 11 * 8 + 1;
    for (int bit = 0; bit < 4; ++bit)
        unused.insert(29 * 8 + bit);

    ASSERT_EQ(Elements().size(), kElementCount);
    QSet<int> used;
    for (const VfdElement& e : Elements()) {
        const int bit = e.byte * 8 + e.bit;
        EXPECT_FALSE(used.contains(bit)) << "shared bit " << e.byte << "." << e.bit;
        EXPECT_FALSE(unused.contains(bit)) << e.baseName.toStdString();
        used.insert(bit);
    }
    // As the two sets do not overlap, the sum shows that no bit was forgotten: 384 bits less 140
    // free ones leave 244 for the elements.
    EXPECT_EQ(used.size() + unused.size(), kFrameSize * 8);
}

struct Row {
    int index;
    const char* name;
    bool masked;
    int byte, bit, x, y;
};

TEST(VfdElements, RowsInDrawingOrder)
{
    // The index is the place in the drawing order. The three ring rows share one position, so
    // their pictures overlap and need their masks.
    const Row rows[] = {
        {0, "AC3", false, 27, 0, 63, 33},
        {10, "HDDDot", false, 29, 5, 68, 13},
        {38, "TV", false, 27, 2, 204, 28},
        {ClockSegmentIndex(0, 0), "14SegA", true, 35, 6, 140, 68},
        {ClockSegmentIndex(2, 6), "14SegG1", false, 37, 0, 218, 89},
        {ClockSegmentIndex(3, 1), "14SegB", true, 40, 5, 278, 71},
        {ClockSegmentIndex(3, 2), "14SegC", true, 39, 3, 274, 93},
        {TextSegmentIndex(0, 0), "17SegA1", false, 5, 7, 342, 52},
        {TextSegmentIndex(1, 4), "17SegA1", false, 17, 3, 408, 111},
        {TextSegmentIndex(5, 11), "17SegI", true, 25, 7, 651, 59},
        {TextSegmentIndex(7, 16), "17SegJ", true, 2, 2, 754, 94},
        {RingIndex(0), "CDA", true, 25, 0, 8, 72},
        {RingIndex(1), "CDB", true, 26, 7, 8, 72},
        {RingIndex(12), "CDCenter", true, 25, 1, 8, 72},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        const VfdElement& e = Elements().at(r.index);
        EXPECT_EQ(e.baseName, QLatin1String(r.name));
        EXPECT_EQ(e.masked, r.masked);
        EXPECT_EQ(e.byte, r.byte);
        EXPECT_EQ(e.bit, r.bit);
        EXPECT_EQ(e.x, r.x);
        EXPECT_EQ(e.y, r.y);
    }
    // The centre of the ring is the last element drawn.
    EXPECT_EQ(RingIndex(12), kElementCount - 1);
}

TEST(VfdElements, BaseNamesShareOneSizeAndMaskKind)
{
    // Far fewer names than elements, because the same segment picture is used at many positions.
    EXPECT_EQ(BitmapInfos().size(), 66);
    for (const VfdElement& e : Elements()) {
        const VfdBitmapInfo* info = FindBitmapInfo(e.baseName);
        ASSERT_NE(info, nullptr) << e.baseName.toStdString();
        EXPECT_EQ(info->masked, e.masked) << e.baseName.toStdString();
    }
    // "hdddot" and "CDCENTER" are spelled unlike the table on purpose: the lookup ignores case.
    const struct {
        const char* name;
        int width, height;
    } sizes[] = {{"HDDBar", 96, 16}, {"hdddot", 6, 9},     {"14SegM", 8, 13},
                 {"17SegJ", 13, 15}, {"CDCENTER", 86, 43}, {"Attention", 28, 22}};
    for (const auto& s : sizes) {
        const VfdBitmapInfo* info = FindBitmapInfo(QLatin1String(s.name));
        ASSERT_NE(info, nullptr) << s.name;
        EXPECT_EQ(info->size, QSize(s.width, s.height)) << s.name;
    }
    // The beginning of a name is not enough for a match.
    EXPECT_EQ(FindBitmapInfo(QStringLiteral("VFD")), nullptr);
}

} // namespace
