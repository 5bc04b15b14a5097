#pragma once

#include <QImage>
#include <QString>

// Synthetic pictures that stand in for video: the test card a frame capture returns, and the
// full-screen pictures of a flood of updates.
class TestCard {
public:
    // A 720 x 576 Format_RGB32 test card (colour bars, a grey ramp, a circle and a caption). It
    // contains pure black, as real video does.
    static QImage Render(int channel, const QString& caption);

    // A full-screen picture in which every block differs from the picture of frame - 1.
    static QImage FloodFrame(int frame);
};
