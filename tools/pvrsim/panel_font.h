#pragma once

#include <QChar>
#include <QtGlobal>

// The simulated PVR's character sets for its front panel: which segments of a 14-segment clock
// cell and of a 17-segment text cell make each character. Bit n is segment n in the order of the
// viewer's element table. Characters without a form show blank; lower case shows as upper case.
namespace panelfont {

// 14-segment cell: top, upper right, lower right, bottom, lower left, upper left, middle left,
// middle right, upper left diagonal, upper centre, upper right diagonal, lower right diagonal,
// lower centre, lower left diagonal.
enum Segment14 : quint32 {
    S14_A = 1u << 0,
    S14_B = 1u << 1,
    S14_C = 1u << 2,
    S14_D = 1u << 3,
    S14_E = 1u << 4,
    S14_F = 1u << 5,
    S14_G1 = 1u << 6,
    S14_G2 = 1u << 7,
    S14_H = 1u << 8,
    S14_I = 1u << 9,
    S14_J = 1u << 10,
    S14_K = 1u << 11,
    S14_L = 1u << 12,
    S14_M = 1u << 13,
};

// 17-segment cell: top left and right halves, upper and lower right verticals, bottom right
// and left halves, lower and upper left verticals, middle left, centre and right, upper and
// lower centre verticals, then the diagonals upper left, upper right, lower right, lower left.
enum Segment17 : quint32 {
    S17_A1 = 1u << 0,
    S17_A2 = 1u << 1,
    S17_B = 1u << 2,
    S17_C = 1u << 3,
    S17_D2 = 1u << 4,
    S17_D1 = 1u << 5,
    S17_E = 1u << 6,
    S17_F = 1u << 7,
    S17_G1 = 1u << 8,
    S17_G2 = 1u << 9,
    S17_G3 = 1u << 10,
    S17_I = 1u << 11,
    S17_L = 1u << 12,
    S17_H = 1u << 13,
    S17_J = 1u << 14,
    S17_K = 1u << 15,
    S17_M = 1u << 16,
};

quint32 Segments14(QChar c);
quint32 Segments17(QChar c);

} // namespace panelfont
