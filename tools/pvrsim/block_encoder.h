#pragma once

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

// Turns 720 x 576 pictures into the server's macro-block messages: identifier, count and pixel
// words (colour in the low 24 bits, run byte = run length - 1, 255 for a block of one colour).
// Pictures should be Format_RGB32 or Format_ARGB32; other formats are converted first.
class BlockEncoder {
public:
    static constexpr qint32 kOsdFirstId = 0;
    static constexpr qint32 kVideoFirstId = 3000;

    // Appends the message of block `index` of the picture, identified as firstId + index.
    static void AppendBlock(const QImage& picture, int index, qint32 firstId, QByteArray* out);
    // All 1620 blocks in index order.
    static QByteArray EncodeAll(const QImage& picture, qint32 firstId = kOsdFirstId);
    // Only the blocks whose pixels differ; all of them when `previous` is a null image.
    static QByteArray EncodeChanges(const QImage& previous, const QImage& next,
                                    qint32 firstId = kOsdFirstId);
    static bool BlockEqual(const QImage& a, const QImage& b, int index);
};
