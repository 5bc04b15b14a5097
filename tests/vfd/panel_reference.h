#pragma once

#include "protocol/vfd_elements.h"
#include "vfd/vfd_bitmap_source.h"

#include <QImage>
#include <array>

// The panel as a frame should show it, worked out pixel by pixel the slow way: the background,
// then every element lit or unlit in drawing order through its raster operation.
inline QImage ReferencePanel(VfdBitmapSource& bitmaps,
                             const std::array<quint8, vfd::kFrameSize>& frame)
{
    QImage picture = bitmaps.Bitmap(vfd::BackgroundName()).convertToFormat(QImage::Format_RGB32);
    for (const vfd::VfdElement& e : vfd::Elements()) {
        const bool lit = frame[e.byte] & (1 << e.bit);
        const QImage image = bitmaps.Bitmap(e.baseName + (lit ? "_On" : "_Off"));
        const QImage mask = e.masked ? bitmaps.Bitmap(e.baseName + "_Mask") : QImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QPoint at(e.x + x, e.y + y);
                if (!picture.rect().contains(at))
                    continue;
                QRgb pixel = image.pixel(x, y);
                if (e.masked)
                    pixel |= picture.pixel(at) & mask.pixel(x, y);
                picture.setPixel(at, pixel);
            }
    }
    return picture;
}
