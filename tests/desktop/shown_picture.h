#pragma once

// How the PVR's 720 x 576 picture compares with the same picture shown at any size on the
// screen.
#include <QImage>

// Whether the reference pixel's 3 x 3 neighbourhood is of one colour: smoothing keeps it.
inline bool Uniform(const QImage& image, int x, int y)
{
    const QRgb colour = image.pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (image.pixel(x + dx, y + dy) != colour)
                return false;
        }
    }
    return true;
}

struct Comparison {
    int compared = 0;
    int differing = 0;
};

// The 720 x 576 reference against the picture as shown at any size: every uniform point of the
// reference must show in its colour at the centre of its scaled place.
inline Comparison Compare(const QImage& reference, const QImage& shown)
{
    Comparison c;
    const double sx = double(shown.width()) / reference.width();
    const double sy = double(shown.height()) / reference.height();
    for (int y = 1; y < reference.height() - 1; y += 3) {
        for (int x = 1; x < reference.width() - 1; x += 3) {
            if (!Uniform(reference, x, y))
                continue;
            ++c.compared;
            const QPoint at(int((x + 0.5) * sx), int((y + 0.5) * sy));
            c.differing += (shown.pixel(at) & 0xFFFFFF) != (reference.pixel(x, y) & 0xFFFFFF);
        }
    }
    return c;
}
