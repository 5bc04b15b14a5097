/*
 * Composes the panel picture by drawing bitmaps onto it for the bits of a frame that differ from
 * the previous one. ShowFrame goes through the element table, DrawElement picks the On or Off
 * bitmap, and the raster operations share ForEachRow for clipping. The picture and lastFrame have
 * to agree: after loading a background, the caller sets lastFrame with FillLastFrame so that the
 * next frame draws what it should.
 */
#include "vfd/vfd_panel.h"

#include "vfd/vfd_bitmap_source.h"

#include <cstring>

using namespace vfd;

namespace {

// Calls op(targetRow, sourceRow, count) for every row of the source that lands on the target.
template <typename Op> void ForEachRow(QImage& target, const QImage& source, int x, int y, Op op)
{
    const QRect area = QRect(x, y, source.width(), source.height()).intersected(target.rect());
    if (area.isEmpty())
        return;
    // Columns cut off at the left are skipped in the source too: with x = -3 the target starts at
    // column 0 and the source at column 3.
    const int sx = area.x() - x;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto* dst = reinterpret_cast<quint32*>(target.scanLine(row)) + area.x();
        const auto* src = reinterpret_cast<const quint32*>(source.constScanLine(row - y)) + sx;
        op(dst, src, area.width());
    }
}

} // namespace

VfdPanel::VfdPanel(VfdBitmapSource& bitmapSource)
    : bitmaps(bitmapSource), picture(kPanelWidth, kPanelHeight, QImage::Format_RGB32)
{
    picture.fill(Qt::black);
}

void VfdPanel::LoadBackground()
{
    const QImage& background = bitmaps.Bitmap(BackgroundName());
    picture.fill(Qt::black);
    // A missing background has no size, so nothing is copied and the panel stays black.
    Copy(picture, background, 0, 0);
}

void VfdPanel::CopyAnd(QImage& target, const QImage& source, int x, int y)
{
    ForEachRow(target, source, x, y, [](quint32* dst, const quint32* src, int count) {
        for (int i = 0; i < count; ++i)
            dst[i] &= src[i];
    });
}

void VfdPanel::CopyOr(QImage& target, const QImage& source, int x, int y)
{
    ForEachRow(target, source, x, y, [](quint32* dst, const quint32* src, int count) {
        for (int i = 0; i < count; ++i)
            dst[i] |= src[i];
    });
}

void VfdPanel::Copy(QImage& target, const QImage& source, int x, int y)
{
    ForEachRow(target, source, x, y, [](quint32* dst, const quint32* src, int count) {
        std::memcpy(dst, src, size_t(count) * sizeof(quint32));
    });
}

QRect VfdPanel::DrawElement(const VfdElement& element, quint8 newByte, quint8 lastByte)
{
    // For bit 3 the mask is 0x08: going from 0x0A to 0x08 leaves this element alone, while going
    // to 0x02 draws its Off picture.
    const quint8 m = quint8(1u << element.bit);
    if ((newByte & m) == (lastByte & m))
        return {};
    const bool lit = newByte & m;
    const QImage& image =
        bitmaps.Bitmap(element.baseName + (lit ? QStringLiteral("_On") : QStringLiteral("_Off")));
    if (image.isNull())
        return {};
    ++drawCount;
    if (element.masked) {
        // The image reference is used again after this second lookup, so a bitmap source must keep
        // earlier references valid.
        const QImage& mask = bitmaps.Bitmap(element.baseName + QStringLiteral("_Mask"));
        // The AND has to come first: it clears the element's shape, and the OR then fills it. In
        // the other order the mask would wipe out the new picture.
        CopyAnd(picture, mask, element.x, element.y);
        CopyOr(picture, image, element.x, element.y);
    } else {
        Copy(picture, image, element.x, element.y);
    }
    return QRect(element.x, element.y, image.width(), image.height()).intersected(picture.rect());
}

QRect VfdPanel::ShowFrame(const Frame& frame)
{
    QRect drawn;
    // The union is one bounding rectangle, so two elements far apart also include what lies
    // between them.
    for (const VfdElement& element : Elements())
        drawn |= DrawElement(element, frame[element.byte], lastFrame[element.byte]);
    // Stored after the loop, because elements that share a byte all compare with the old value.
    lastFrame = frame;
    return drawn;
}

QRect VfdPanel::ShowFrame(const QByteArray& frame)
{
    // The zeroed array makes missing bytes of a short frame read as off; bytes beyond the frame
    // size are ignored.
    Frame f{};
    std::memcpy(f.data(), frame.constData(), size_t(qMin<qsizetype>(frame.size(), kFrameSize)));
    return ShowFrame(f);
}

QRect VfdPanel::ShowAllOff()
{
    return ShowFrame(Frame{});
}
