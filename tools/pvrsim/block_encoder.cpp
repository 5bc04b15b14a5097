/*
 * Run-length encodes the 16 x 16 pixel blocks of a screen picture for the wire. EncodeAll is
 * EncodeChanges without a previous picture; AppendBlock and EncodeChanges both pass the picture
 * through Prepared, locate a block with BlockOrigin and let EncodeBlock write it. Nothing is kept
 * between calls, so the caller must remember what a client was last sent.
 */
#include "block_encoder.h"

#include "protocol/protocol.h"

#include <QtEndian>
#include <cstring>

using namespace kavelo;

namespace {

QImage Prepared(const QImage& picture)
{
    Q_ASSERT(picture.width() == kScreenWidth && picture.height() == kScreenHeight);
    if (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32)
        return picture;
    return picture.convertToFormat(QImage::Format_RGB32);
}

// With 45 blocks to a row, index 46 gives x = 16 and y = 16. The pointer is good only while the
// picture lives unchanged.
inline const quint32* BlockOrigin(const QImage& picture, int index)
{
    const int x = (index % kBlocksPerRow) * kBlockSize;
    const int y = (index / kBlocksPerRow) * kBlockSize;
    return reinterpret_cast<const quint32*>(picture.constScanLine(y)) + x;
}

inline char* Put(char* p, quint32 word)
{
    qToLittleEndian(word, p);
    return p + 4;
}

// Writes one block message at `out` and returns the end. `out` must have room for 1032 bytes.
char* EncodeBlock(const quint32* origin, qsizetype stride, qint32 id, char* out)
{
    char* words = out + 8;
    char* w = words;
    quint32 colour = origin[0] & 0xFFFFFF;
    quint32 run = 0;
    bool uniform = true;
    for (int y = 0; y < kBlockSize; ++y) {
        const quint32* line = origin + y * stride;
        for (int x = 0; x < kBlockSize; ++x) {
            const quint32 c = line[x] & 0xFFFFFF;
            // Runs continue across line ends but stop at 255 pixels (run byte 254), because 255 is
            // kept for the whole-block word. 16 red pixels followed by 240 blue ones give two
            // words with run bytes 15 and 239.
            if (c == colour && run < 255) {
                ++run;
                continue;
            }
            if (c != colour)
                uniform = false;
            w = Put(w, colour | ((run - 1) << 24));
            colour = c;
            run = 1;
        }
    }
    // In a block of one colour the loop has already written a word for the first 255 pixels; this
    // one overwrites it, so the count becomes 1.
    if (uniform) {
        w = Put(words, colour | (kRunWholeBlock << 24));
    } else {
        w = Put(w, colour | ((run - 1) << 24));
    }
    Put(out, quint32(id));
    Put(out + 4, quint32((w - words) / 4));
    return w;
}

} // namespace

void BlockEncoder::AppendBlock(const QImage& picture, int index, qint32 firstId, QByteArray* out)
{
    const QImage source = Prepared(picture);
    const qsizetype start = out->size();
    out->resize(start + kMaxBlockMessageBytes);
    char* end = EncodeBlock(BlockOrigin(source, index), source.bytesPerLine() / 4, firstId + index,
                            out->data() + start);
    out->resize(end - out->constData());
}

QByteArray BlockEncoder::EncodeAll(const QImage& picture, qint32 firstId)
{
    return EncodeChanges(QImage(), picture, firstId);
}

QByteArray BlockEncoder::EncodeChanges(const QImage& previous, const QImage& next, qint32 firstId)
{
    const QImage source = Prepared(next);
    // A null image would fail the size assertion in Prepared, so it is kept away from it.
    const QImage before = previous.isNull() ? QImage() : Prepared(previous);
    const qsizetype stride = source.bytesPerLine() / 4;
    // Worst case, 1620 x 1032 bytes: the loop never grows the array, so p stays valid.
    QByteArray out(qsizetype(kBlockCount) * kMaxBlockMessageBytes, Qt::Uninitialized);
    char* p = out.data();
    for (int i = 0; i < kBlockCount; ++i) {
        if (!before.isNull() && BlockEqual(before, source, i))
            continue;
        p = EncodeBlock(BlockOrigin(source, i), stride, firstId + i, p);
    }
    out.truncate(p - out.constData());
    if (out.size() < out.capacity() / 2)
        out.squeeze();
    return out;
}

// Both pictures must already have 32 bits a pixel; nothing is converted here.
bool BlockEncoder::BlockEqual(const QImage& a, const QImage& b, int index)
{
    const quint32* pa = BlockOrigin(a, index);
    const quint32* pb = BlockOrigin(b, index);
    const qsizetype strideA = a.bytesPerLine() / 4;
    const qsizetype strideB = b.bytesPerLine() / 4;
    for (int y = 0; y < kBlockSize; ++y) {
        if (std::memcmp(pa + y * strideA, pb + y * strideB, kBlockSize * 4) == 0)
            continue;
        // The alpha byte is not on the wire; only a colour difference counts.
        for (int x = 0; x < kBlockSize; ++x)
            if ((pa[y * strideA + x] ^ pb[y * strideB + x]) & 0xFFFFFF)
                return false;
    }
    return true;
}
