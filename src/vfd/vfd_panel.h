#pragma once

#include "protocol/vfd_elements.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <array>

class VfdBitmapSource;

// The panel picture and the last drawn frame. Each frame redraws only the elements whose bit
// changed, with the raster operations of the panel bitmaps: a masked element is cut out with
// its mask (AND) and its picture added (OR); any other element's picture replaces its rectangle.
class VfdPanel {
public:
    using Frame = std::array<quint8, vfd::kFrameSize>;

    explicit VfdPanel(VfdBitmapSource& bitmaps);

    // The panel picture := the background bitmap.
    void LoadBackground();
    void FillLastFrame(quint8 value) { lastFrame.fill(value); }

    // Each returns the rectangle of the picture it drew into (empty when nothing was drawn).
    QRect ShowFrame(const Frame& frame);
    QRect ShowFrame(const QByteArray& frame); // exactly kFrameSize bytes
    QRect ShowAllOff();
    QRect DrawElement(const vfd::VfdElement& element, quint8 newByte, quint8 lastByte);

    const QImage& Picture() const { return picture; }
    // Elements drawn since the panel was made.
    int DrawCount() const { return drawCount; }

    // The last frame given to ShowFrame, all of it.
    const Frame& LastFrame() const { return lastFrame; }

    // Raster operations of one bitmap onto the picture at (x, y), clipped to the picture;
    // both in Format_RGB32.
    static void CopyAnd(QImage& target, const QImage& source, int x, int y);
    static void CopyOr(QImage& target, const QImage& source, int x, int y);
    static void Copy(QImage& target, const QImage& source, int x, int y);

private:
    VfdBitmapSource& bitmaps;
    QImage picture;
    int drawCount = 0;
    Frame lastFrame{};
};
