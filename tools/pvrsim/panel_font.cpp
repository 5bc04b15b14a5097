/*
 * Turns one character into a bit mask of lit segments for a 14-segment or a 17-segment display
 * cell. Both lookups first fold the character to an upper-case base letter and then take digits
 * from a table. For letters the 14-segment lookup has a switch with a handful of forms, while the
 * 17-segment one has a table from A to Z. Nothing is kept between calls, and a character without a
 * form gives 0, so a caller can pass any character and gets a blank cell at worst.
 */
#include "panel_font.h"

#include <QString>

namespace panelfont {

namespace {

// Canonical decomposition puts the base letter first and its marks after it, so taking the first
// character drops the marks: U+00E4 becomes U+0061 U+0308 and comes back as 'A'. A letter without
// a decomposition, such as U+00D8, keeps its own code and later shows blank.
QChar Fold(QChar c)
{
    // Umlauts and accents show as their base letter.
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    // The empty check keeps at(0) within bounds.
    return decomposed.isEmpty() ? c : decomposed.at(0).toUpper();
}

} // namespace

quint32 Segments14(QChar c)
{
    // Indexed by digit value, so the order of the rows matters. The two diagonals in 0 tell it
    // apart from the letter O below, which has the same outline without them.
    constexpr quint32 digits[] = {
        S14_A | S14_B | S14_C | S14_D | S14_E | S14_F | S14_J | S14_M,   // 0
        S14_B | S14_C | S14_J,                                           // 1
        S14_A | S14_B | S14_G1 | S14_G2 | S14_E | S14_D,                 // 2
        S14_A | S14_B | S14_C | S14_D | S14_G2,                          // 3
        S14_F | S14_G1 | S14_G2 | S14_B | S14_C,                         // 4
        S14_A | S14_F | S14_G1 | S14_G2 | S14_C | S14_D,                 // 5
        S14_A | S14_F | S14_E | S14_D | S14_C | S14_G1 | S14_G2,         // 6
        S14_A | S14_B | S14_C,                                           // 7
        S14_A | S14_B | S14_C | S14_D | S14_E | S14_F | S14_G1 | S14_G2, // 8
        S14_A | S14_B | S14_C | S14_D | S14_F | S14_G1 | S14_G2,         // 9
    };
    const QChar f = Fold(c);
    // The range check must come before the subtraction, which then yields 0 to 9: '7' is 0x37, and
    // 0x37 - 0x30 picks row 7.
    if (f >= QLatin1Char('0') && f <= QLatin1Char('9'))
        return digits[f.unicode() - '0'];
    // Only these characters have a form here; 'B' or a space, for instance, reaches the default
    // and stays dark. 'A' sets bits 0, 1, 2, 4, 5, 6 and 7, which makes 0xF7.
    switch (f.unicode()) {
    case '-':
        return S14_G1 | S14_G2;
    case 'A':
        return S14_A | S14_B | S14_C | S14_E | S14_F | S14_G1 | S14_G2;
    case 'E':
        return S14_A | S14_D | S14_E | S14_F | S14_G1 | S14_G2;
    case 'F':
        return S14_A | S14_E | S14_F | S14_G1;
    case 'H':
        return S14_B | S14_C | S14_E | S14_F | S14_G1 | S14_G2;
    case 'L':
        return S14_D | S14_E | S14_F;
    case 'N':
        return S14_B | S14_C | S14_E | S14_F | S14_H | S14_K;
    case 'O':
        return S14_A | S14_B | S14_C | S14_D | S14_E | S14_F;
    case 'P':
        return S14_A | S14_B | S14_E | S14_F | S14_G1 | S14_G2;
    default:
        return 0;
    }
}

quint32 Segments17(QChar c)
{
    // Strokes that this cell splits into parts are grouped here, so that the tables read as
    // shapes. As masks, top is 0x3, right 0xC, bottom 0x30, left 0xC0 and middle 0x700; digit 8
    // joins them all to 0x7FF.
    constexpr quint32 top = S17_A1 | S17_A2;
    constexpr quint32 bottom = S17_D1 | S17_D2;
    constexpr quint32 middle = S17_G1 | S17_G2 | S17_G3;
    constexpr quint32 left = S17_E | S17_F;
    constexpr quint32 right = S17_B | S17_C;
    constexpr quint32 centre = S17_I | S17_L;
    constexpr quint32 digits[] = {
        top | right | bottom | left | S17_J | S17_M, // 0
        right | S17_J,                               // 1
        top | S17_B | middle | S17_E | bottom,       // 2
        top | right | bottom | S17_G2 | S17_G3,      // 3
        S17_F | middle | right,                      // 4
        top | S17_F | middle | S17_C | bottom,       // 5
        top | left | bottom | S17_C | middle,        // 6
        top | right,                                 // 7
        top | right | bottom | left | middle,        // 8
        top | right | bottom | S17_F | middle,       // 9
    };
    // Needs exactly 26 rows in alphabetical order, because the row is found by distance from 'A':
    // 'C' takes row 2, top, left and bottom, which is 0xF3.
    constexpr quint32 letters[] = {
        top | right | left | middle,                     // A
        top | right | bottom | centre | S17_G2 | S17_G3, // B
        top | left | bottom,                             // C
        top | right | bottom | centre,                   // D
        top | left | bottom | S17_G1 | S17_G2,           // E
        top | left | S17_G1 | S17_G2,                    // F
        top | left | bottom | S17_C | S17_G2 | S17_G3,   // G
        left | right | middle,                           // H
        top | bottom | centre,                           // I
        right | bottom | S17_E,                          // J
        left | S17_G1 | S17_G2 | S17_J | S17_K,          // K
        left | bottom,                                   // L
        left | right | S17_H | S17_J,                    // M
        left | right | S17_H | S17_K,                    // N
        top | right | bottom | left,                     // O
        top | S17_B | left | middle,                     // P
        top | right | bottom | left | S17_K,             // Q
        top | S17_B | left | middle | S17_K,             // R
        top | S17_F | middle | S17_C | bottom,           // S
        top | centre,                                    // T
        left | right | bottom,                           // U
        left | S17_M | S17_J,                            // V
        left | right | S17_M | S17_K,                    // W
        S17_H | S17_J | S17_K | S17_M,                   // X
        S17_H | S17_J | S17_L,                           // Y
        top | S17_J | S17_M | bottom,                    // Z
    };
    const QChar f = Fold(c);
    if (f >= QLatin1Char('0') && f <= QLatin1Char('9'))
        return digits[f.unicode() - '0'];
    // Letters of other scripts fall outside this range even after folding and end in the default
    // below.
    if (f >= QLatin1Char('A') && f <= QLatin1Char('Z'))
        return letters[f.unicode() - 'A'];
    // Space has no case of its own: the default gives 0, which is what blanks the padding after a
    // short text.
    switch (f.unicode()) {
    case '-':
        return middle;
    case '+':
        return middle | centre;
    case '/':
        return S17_J | S17_M;
    case '&':
        return S17_H | S17_J | S17_K | S17_M | S17_G2 | bottom;
    case '*':
        return S17_H | S17_J | S17_K | S17_M | middle | centre;
    case '_':
        return bottom;
    default:
        return 0;
    }
}

} // namespace panelfont
