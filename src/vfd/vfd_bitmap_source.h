#pragma once

#include <QImage>
#include <QString>

// Where the panel's bitmaps come from: the program's embedded resources, or the generator's
// pictures while it composes the background. Names compare without regard to case.
class VfdBitmapSource {
public:
    virtual ~VfdBitmapSource() = default;
    // A Format_RGB32 picture, or a null image when there is none of that name.
    virtual const QImage& Bitmap(const QString& name) = 0;
};
