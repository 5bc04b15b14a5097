#pragma once

#include "osd_model.h"

#include <QFont>
#include <QImage>

class QPainter;
class QRect;

// Draws the simulated PVR's OSD: a 720 x 576 Format_RGB32 picture in which colour 0 (pixel &
// 0xFFFFFF == 0) is where the video shows through. The picture depends on the model alone, so two
// renders of the same state are identical.
class OsdRenderer {
public:
    OsdRenderer();

    QImage Render(const OsdModel& model) const;

private:
    void DrawBanner(QPainter& p, const OsdModel& model) const;
    void DrawPendingDigits(QPainter& p, const OsdModel& model) const;
    void DrawRecording(QPainter& p) const;
    void DrawInfoBox(QPainter& p, const OsdModel& model, const QRect& box) const;
    void DrawMenu(QPainter& p, const OsdModel& model) const;
    void DrawTextEntry(QPainter& p, const OsdModel& model) const;
    void DrawPanel(QPainter& p, const QRect& box, const QString& title) const;
    QFont Font(int pixelSize, bool bold) const;
};
