#pragma once

#include "vfd/vfd_bitmap_source.h"

#include <unordered_map>

// The panel bitmaps embedded in the program (":/vfd/<NAME>.bmp", names in upper case), each
// decoded on first use and kept. References handed out stay valid for the store's lifetime.
class VfdBitmapStore : public VfdBitmapSource {
public:
    VfdBitmapStore();
    const QImage& Bitmap(const QString& name) override;

    static QString ResourcePath(const QString& name);

private:
    std::unordered_map<QString, QImage> cache;
};
