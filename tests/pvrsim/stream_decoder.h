#pragma once

#include "protocol/protocol.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <gtest/gtest.h>

// A reference reader of the server's stream, written from the wire rules rather than from the
// encoder: it cuts messages, skips a byte at a time where no valid message starts, and paints
// each block into its own picture.
class StreamDecoder {
public:
    StreamDecoder()
        : osd(kavelo::kScreenWidth, kavelo::kScreenHeight, QImage::Format_RGB32),
          video(kavelo::kScreenWidth, kavelo::kScreenHeight, QImage::Format_RGB32)
    {
        osd.fill(0);
        video.fill(0);
    }

    void Feed(const QByteArray& bytes)
    {
        buffer.append(bytes);
        qsizetype pos = 0;
        while (buffer.size() - pos >= 8) {
            const qint32 id = qint32(kavelo::GetWord(buffer.constData() + pos));
            const quint32 count = kavelo::GetWord(buffer.constData() + pos + 4);
            const bool known =
                (id >= 0 && id < kavelo::kBlockCount) ||
                (id >= kavelo::kFirstVideoBlockId && id <= kavelo::kLastVideoBlockId) ||
                id == kavelo::MSG_Notice;
            if (!known || count > 256) {
                ++pos;
                ++skipped;
                continue;
            }
            const qsizetype length = 8 + 4 * qsizetype(count);
            if (buffer.size() - pos < length)
                break;
            const char* words = buffer.constData() + pos + 8;
            if (id == kavelo::MSG_Notice)
                notices.append(quint8(words[0]));
            else if (id < kavelo::kBlockCount)
                Paint(&osd, id, words, count);
            else
                Paint(&video, id - kavelo::kFirstVideoBlockId, words, count);
            if (id != kavelo::MSG_Notice)
                ids.append(id);
            pos += length;
        }
        buffer.remove(0, pos);
    }

    QImage osd;
    QImage video;
    QList<qint32> ids;     // block identifiers in the order they arrived
    QList<quint8> notices; // notice codes in the order they arrived
    qsizetype skipped = 0; // bytes skipped while looking for a message
    bool overrun = false;  // a block's runs covered more than its 256 pixels
    QByteArray buffer;     // bytes of an incomplete message

private:
    void Paint(QImage* picture, int index, const char* words, quint32 count)
    {
        const int x0 = (index % kavelo::kBlocksPerRow) * kavelo::kBlockSize;
        const int y0 = (index / kavelo::kBlocksPerRow) * kavelo::kBlockSize;
        int position = 0;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 word = kavelo::GetWord(words + 4 * i);
            const QRgb colour = 0xFF000000 | (word & 0xFFFFFF);
            const int run = int(word >> 24);
            if (run == 255) {
                for (int k = 0; k < 256; ++k)
                    picture->setPixel(x0 + k % 16, y0 + k / 16, colour);
                position += 256;
                continue;
            }
            for (int k = 0; k <= run; ++k, ++position) {
                if (position >= 256) {
                    overrun = true;
                    break;
                }
                picture->setPixel(x0 + position % 16, y0 + position / 16, colour);
            }
        }
    }
};

// Compares the colours (the alpha byte never travels) of every pixel.
inline ::testing::AssertionResult SamePicture(const QImage& expected, const QImage& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y) & 0xFFFFFF;
            const QRgb a = actual.pixel(x, y) & 0xFFFFFF;
            if (e != a)
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): expected 0x" << std::hex
                       << e << ", got 0x" << a;
        }
    return ::testing::AssertionSuccess();
}
