#pragma once

#include <QList>
#include <QSize>
#include <QString>

// The front panel as data: which bit of a display frame drives which element, where the
// element's bitmaps go on the panel picture, and the bitmaps' sizes.
namespace vfd {

constexpr int kFrameSize = 48;
constexpr int kPanelWidth = 820;
constexpr int kPanelHeight = 128;
constexpr int kElementCount = 244;

struct VfdElement {
    QString baseName; // "14SegA": bitmaps "14SegA_On", "14SegA_Off" and, if masked, "_Mask"
    bool masked = false;
    int byte = 0; // frame byte holding the element's bit
    int bit = 0;  // 0 the least significant
    int x = 0;    // top-left corner of the bitmaps on the panel picture
    int y = 0;
};

struct VfdBitmapInfo {
    QString baseName;
    bool masked = false;
    QSize size;
};

// The 244 elements in drawing order: the indicators, the four clock cells, the eight text cells,
// then the ring.
const QList<VfdElement>& Elements();

// Every base name once, with the size shared by all its bitmaps.
const QList<VfdBitmapInfo>& BitmapInfos();
const VfdBitmapInfo* FindBitmapInfo(const QString& baseName);

// The background picture with every element unlit.
inline QString BackgroundName()
{
    return QStringLiteral("VFD_Off");
}

// Indexes into Elements() of the clock and text cells, segment by segment in table order.
constexpr int kIndicatorCount = 39;
constexpr int k14SegCount = 14;
constexpr int k17SegCount = 17;
constexpr int kClockCells = 4;
constexpr int kTextCells = 8;
constexpr int kRingCount = 13;
constexpr int ClockSegmentIndex(int cell, int segment)
{
    return kIndicatorCount + cell * k14SegCount + segment;
}
constexpr int TextSegmentIndex(int cell, int segment)
{
    return kIndicatorCount + kClockCells * k14SegCount + cell * k17SegCount + segment;
}
constexpr int RingIndex(int wedge)
{
    return kIndicatorCount + kClockCells * k14SegCount + kTextCells * k17SegCount + wedge;
}

// The index of the element named so (the first one for shared names), or -1.
int FindElement(const QString& baseName);

} // namespace vfd
