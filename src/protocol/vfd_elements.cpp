/*
 * Turns compact constant tables of the panel's parts into two flat lists: the elements, with their
 * frame bit and position, and the bitmap sizes, one entry per base name. Both lists are built
 * together on the first call of an accessor and stay unchanged afterwards. An element's index
 * follows from its place in the tables and from the order in which the constructor appends them,
 * and the index functions in the header compute the same numbers. Reordering rows or appends
 * therefore shifts those indexes without a compile error.
 */
#include "protocol/vfd_elements.h"

#include <iterator>

namespace vfd {

namespace {

struct Indicator {
    const char* name;
    int byte, bit, x, y;
    // Masked elements may have rectangles that overlap a neighbour's: RepeatLeft covers x 623 to
    // 651, while RepeatRight starts at 638.
    bool masked;
    int width, height;
};

// The array size is fixed by kIndicatorCount. A surplus row does not compile, but a missing one
// leaves a zeroed entry at the end, so the constant and the rows must change together. The eight
// HDDDot rows are separate elements, each with its own bit, that share one bitmap name.
const Indicator kIndicators[kIndicatorCount] = {
    {"AC3", 27, 0, 63, 33, false, 41, 14},         {"AM", 39, 7, 286, 89, false, 28, 12},
    {"Attention", 11, 4, 693, 11, false, 28, 22},  {"Clock", 39, 6, 292, 69, false, 23, 19},
    {"Colon", 37, 7, 201, 79, true, 12, 27},       {"Dolby", 11, 3, 728, 10, false, 38, 22},
    {"Dollar", 11, 5, 671, 11, false, 16, 21},     {"FFWD", 10, 2, 533, 11, false, 37, 20},
    {"HDD", 29, 4, 16, 9, false, 46, 17},          {"HDDBar", 28, 5, 62, 10, true, 96, 16},
    {"HDDDot", 29, 5, 68, 13, false, 6, 9},        {"HDDDot", 29, 6, 79, 13, false, 6, 9},
    {"HDDDot", 29, 7, 91, 13, false, 6, 9},        {"HDDDot", 28, 0, 102, 13, false, 6, 9},
    {"HDDDot", 28, 1, 113, 13, false, 6, 9},       {"HDDDot", 28, 2, 124, 13, false, 6, 9},
    {"HDDDot", 28, 3, 135, 13, false, 6, 9},       {"HDDDot", 28, 4, 146, 13, false, 6, 9},
    {"HDDFull", 28, 6, 158, 9, false, 51, 18},     {"MP3", 28, 7, 13, 32, false, 38, 15},
    {"Mute", 10, 0, 597, 11, false, 23, 20},       {"Network", 11, 2, 769, 10, false, 30, 22},
    {"Next", 10, 3, 500, 10, false, 26, 21},       {"Pause", 10, 1, 575, 10, false, 15, 22},
    {"Play", 10, 4, 476, 11, false, 20, 20},       {"PM", 38, 0, 284, 103, false, 27, 12},
    {"Power", 33, 5, 110, 69, false, 21, 21},      {"Prev", 10, 5, 445, 11, false, 27, 20},
    {"Radio", 27, 3, 227, 31, false, 17, 16},      {"REC", 9, 1, 309, 12, false, 40, 14},
    {"RecSlot1", 9, 0, 353, 10, false, 23, 17},    {"RecSlot2", 10, 7, 377, 10, false, 23, 18},
    {"Remote", 33, 4, 111, 102, false, 14, 13},    {"RepeatLeft", 11, 7, 623, 11, true, 29, 20},
    {"RepeatRight", 11, 6, 638, 11, true, 29, 20}, {"RWD", 10, 6, 404, 11, false, 37, 20},
    {"Satellite", 27, 4, 247, 29, false, 25, 17},  {"TimeShift", 27, 1, 117, 33, false, 75, 14},
    {"TV", 27, 2, 204, 28, false, 19, 18},
};

// byte * 10 + bit, at x, y
struct Place {
    // The last decimal digit is the bit, so it must stay within 0 to 7: 356 means byte 35, bit 6.
    int byteBit, x, y;
};

// One segment across all cells of a display: its bitmap name and size hold for every cell, and
// only the bit and the position differ. The same name may stand in several rows when segments
// share a bitmap, as the four 17SegA1 rows do.
template <int Cells> struct SegmentRow {
    const char* name;
    bool masked;
    int width, height;
    Place cells[Cells];
};

// A row's position is the segment number that ClockSegmentIndex takes, and the column is the cell.
// ClockSegmentIndex(1, 0) is 39 + 14 + 0 = 53, the 14SegA entry {360, 180, 68}: byte 36, bit 0, at
// x 180, y 68.
const SegmentRow<kClockCells> k14Seg[k14SegCount] = {
    {"14SegA", true, 24, 5, {{356, 140, 68}, {360, 180, 68}, {381, 222, 68}, {400, 262, 68}}},
    {"14SegB", true, 11, 19, {{343, 156, 71}, {365, 196, 71}, {386, 238, 71}, {405, 278, 71}}},
    {"14SegC", true, 10, 19, {{331, 152, 93}, {353, 192, 93}, {374, 234, 93}, {393, 274, 93}}},
    {"14SegD", true, 26, 5, {{333, 129, 110}, {355, 170, 110}, {376, 211, 110}, {395, 251, 110}}},
    {"14SegE", true, 11, 19, {{332, 126, 93}, {354, 166, 93}, {375, 208, 93}, {394, 248, 93}}},
    {"14SegF", true, 8, 20, {{342, 132, 70}, {364, 172, 70}, {385, 214, 70}, {404, 254, 70}}},
    {"14SegG1", false, 7, 5, {{345, 136, 89}, {367, 176, 89}, {370, 218, 89}, {407, 259, 89}}},
    {"14SegG2", false, 10, 5, {{344, 147, 89}, {366, 187, 89}, {387, 229, 89}, {406, 270, 89}}},
    {"14SegH", false, 5, 13, {{340, 139, 74}, {362, 179, 74}, {383, 221, 74}, {402, 261, 74}}},
    {"14SegI", true, 8, 18, {{357, 144, 73}, {361, 184, 73}, {382, 226, 73}, {401, 266, 73}}},
    {"14SegJ", true, 10, 15, {{341, 150, 73}, {363, 190, 74}, {384, 232, 74}, {403, 272, 74}}},
    {"14SegK", true, 7, 14, {{346, 146, 96}, {350, 186, 96}, {371, 229, 96}, {390, 269, 96}}},
    {"14SegL", true, 9, 17, {{330, 138, 93}, {352, 178, 93}, {373, 220, 93}, {392, 260, 93}}},
    {"14SegM", true, 8, 13, {{347, 133, 96}, {351, 173, 96}, {372, 215, 96}, {391, 255, 96}}},
};

// clang-format off
const SegmentRow<kTextCells> k17Seg[k17SegCount] = {
    {"17SegA1", false, 17, 5, {{57, 342, 52}, {217, 401, 52}, {216, 460, 53}, {95, 521, 53},
                               {94, 580, 53}, {255, 640, 53}, {254, 700, 53}, {56, 760, 53}}},
    {"17SegA1", false, 17, 5, {{55, 361, 52}, {215, 420, 52}, {214, 479, 53}, {93, 540, 53},
                               {92, 599, 53}, {253, 660, 53}, {252, 719, 53}, {54, 779, 53}}},
    {"17SegB", true, 10, 23, {{31, 371, 58}, {191, 430, 58}, {190, 490, 58}, {87, 550, 59},
                              {86, 609, 59}, {247, 670, 59}, {246, 729, 59}, {30, 790, 59}}},
    {"17SegB", true, 10, 23, {{27, 365, 87}, {187, 424, 87}, {186, 484, 87}, {65, 543, 88},
                              {64, 603, 88}, {225, 664, 87}, {224, 723, 88}, {26, 784, 88}}},
    {"17SegA1", false, 17, 5, {{13, 348, 111}, {173, 408, 111}, {172, 467, 111}, {51, 528, 111},
                               {50, 587, 111}, {211, 647, 112}, {210, 707, 112}, {12, 768, 112}}},
    {"17SegA1", false, 17, 5, {{15, 329, 111}, {175, 389, 111}, {174, 448, 111}, {53, 508, 111},
                               {52, 568, 111}, {213, 628, 112}, {212, 688, 112}, {14, 749, 112}}},
    {"17SegB", true, 10, 23, {{11, 326, 87}, {171, 386, 87}, {170, 445, 87}, {67, 506, 88},
                              {66, 565, 88}, {227, 626, 88}, {226, 685, 87}, {10, 746, 88}}},
    {"17SegB", true, 10, 23, {{47, 332, 57}, {207, 393, 58}, {206, 452, 58}, {85, 512, 58},
                              {84, 571, 58}, {245, 631, 59}, {244, 691, 59}, {46, 751, 59}}},
    {"17SegG1", false, 14, 6, {{37, 335, 81}, {197, 395, 81}, {196, 454, 81}, {75, 515, 81},
                               {74, 574, 82}, {235, 634, 82}, {234, 694, 82}, {36, 754, 82}}},
    {"17SegG2", false, 6, 6, {{33, 351, 81}, {193, 411, 81}, {192, 470, 81}, {71, 531, 81},
                              {70, 590, 82}, {231, 650, 82}, {230, 710, 82}, {32, 770, 82}}},
    {"17SegG1", false, 14, 6, {{35, 358, 81}, {195, 418, 81}, {194, 478, 81}, {73, 538, 81},
                               {72, 597, 82}, {233, 657, 82}, {232, 717, 82}, {34, 777, 82}}},
    {"17SegI", true, 10, 22, {{41, 352, 58}, {201, 412, 58}, {200, 471, 58}, {97, 531, 59},
                              {96, 590, 59}, {257, 651, 59}, {256, 710, 59}, {40, 771, 59}}},
    {"17SegI", true, 10, 22, {{25, 345, 88}, {185, 406, 88}, {184, 464, 88}, {63, 525, 88},
                              {62, 585, 88}, {223, 645, 88}, {222, 704, 89}, {24, 765, 88}}},
    {"17SegH", false, 10, 15, {{43, 344, 59}, {203, 404, 59}, {202, 463, 59}, {81, 523, 59},
                               {80, 582, 59}, {241, 643, 60}, {240, 702, 60}, {42, 762, 60}}},
    {"17SegJ", true, 13, 15, {{45, 360, 60}, {205, 420, 60}, {204, 479, 60}, {83, 539, 60},
                              {82, 599, 60}, {243, 659, 61}, {242, 719, 61}, {44, 779, 61}}},
    {"17SegH", false, 10, 15, {{21, 355, 91}, {181, 416, 91}, {180, 475, 91}, {77, 535, 92},
                               {76, 594, 92}, {237, 655, 92}, {236, 714, 92}, {20, 775, 92}}},
    {"17SegJ", true, 13, 15, {{23, 334, 93}, {183, 394, 93}, {182, 454, 93}, {61, 514, 93},
                              {60, 573, 93}, {221, 633, 94}, {220, 693, 94}, {22, 754, 94}}},
};
// clang-format on

struct RingRow {
    const char* name;
    int byte, bit;
};

// Row order gives the wedge number for RingIndex. The ring starts at 39 + 56 + 136 = 231, so CDA
// is element 231 and CDCenter, wedge 12, is 243, the last one.
const RingRow kRing[kRingCount] = {
    {"CDA", 25, 0}, {"CDB", 26, 7}, {"CDC", 26, 6},      {"CDD", 26, 5}, {"CDE", 26, 4},
    {"CDF", 26, 3}, {"CDG", 26, 2}, {"CDH", 26, 1},      {"CDI", 26, 0}, {"CDJ", 27, 7},
    {"CDK", 27, 6}, {"CDL", 27, 5}, {"CDCenter", 25, 1},
};
// All ring elements have the same corner and size, so their rectangles coincide and x and y do not
// tell one from another.
constexpr int kRingX = 8;
constexpr int kRingY = 72;
constexpr int kRingWidth = 86;
constexpr int kRingHeight = 43;

struct Tables {
    QList<VfdElement> elements;
    QList<VfdBitmapInfo> infos;

    // Keeps the first entry for a name and ignores later ones, so rows that share a name must
    // agree on masked, width and height; a differing later row would be dropped silently. The
    // comparison is case-sensitive, unlike the lookups below.
    void AddInfo(const char* name, bool masked, int width, int height)
    {
        const QString baseName = QString::fromLatin1(name);
        for (const VfdBitmapInfo& info : infos)
            if (info.baseName == baseName)
                return;
        infos.append({baseName, masked, QSize(width, height)});
    }

    // Transposes the table: rows are segments, but the list needs all segments of cell 0, then all
    // of cell 1, and so on. The cell loop must stay the outer one, because ClockSegmentIndex and
    // TextSegmentIndex count cell * segments + segment.
    template <int Cells> void AddCells(const SegmentRow<Cells>* rows, int rowCount)
    {
        for (int cell = 0; cell < Cells; ++cell)
            for (int r = 0; r < rowCount; ++r) {
                const SegmentRow<Cells>& row = rows[r];
                const Place& p = row.cells[cell];
                // The values fill VfdElement in its declaration order, so reordering that struct's
                // fields would mix up byte, bit, x and y unnoticed.
                elements.append({QString::fromLatin1(row.name), row.masked, p.byteBit / 10,
                                 p.byteBit % 10, p.x, p.y});
                // Later cells repeat the same rows, so the first cell already supplies every name.
                if (cell == 0)
                    AddInfo(row.name, row.masked, row.width, row.height);
            }
    }

    // The append order is the drawing order and the base of the index functions: indicators from
    // 0, clock cells from 39, text cells from 95, the ring from 231.
    Tables()
    {
        for (const Indicator& i : kIndicators) {
            elements.append({QString::fromLatin1(i.name), i.masked, i.byte, i.bit, i.x, i.y});
            AddInfo(i.name, i.masked, i.width, i.height);
        }
        AddCells<kClockCells>(k14Seg, k14SegCount);
        AddCells<kTextCells>(k17Seg, k17SegCount);
        for (const RingRow& r : kRing) {
            elements.append({QString::fromLatin1(r.name), true, r.byte, r.bit, kRingX, kRingY});
            AddInfo(r.name, true, kRingWidth, kRingHeight);
        }
    }
};

const Tables& TheTables()
{
    // A function-local static is built once, on first use, even if several threads arrive
    // together. References and pointers into its lists stay valid until static objects are
    // destroyed at exit.
    static const Tables tables;
    return tables;
}

} // namespace

const QList<VfdElement>& Elements()
{
    return TheTables().elements;
}

const QList<VfdBitmapInfo>& BitmapInfos()
{
    return TheTables().infos;
}

// Ignores case and returns null for an unknown name. The pointer leads into the shared list, so
// the caller must not delete it.
const VfdBitmapInfo* FindBitmapInfo(const QString& baseName)
{
    for (const VfdBitmapInfo& info : BitmapInfos())
        if (info.baseName.compare(baseName, Qt::CaseInsensitive) == 0)
            return &info;
    return nullptr;
}

// Scans from the front, so a shared name gives its lowest index: "HDDDot" yields 10 and "17SegA1"
// yields 95. The other elements of that name are reached only by index.
int FindElement(const QString& baseName)
{
    const QList<VfdElement>& all = Elements();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].baseName.compare(baseName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace vfd
