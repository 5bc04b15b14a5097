#include "screen.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cstring>

using namespace kavelo;

Screen::Screen()
    : MacroBlockCache(kBlockCount), MacroBlockCacheVideo(kBlockCount),
      live(kScreenWidth, kScreenHeight, QImage::Format_RGB32),
      frame(kScreenWidth, kScreenHeight, QImage::Format_RGB32)
{
    ClearVideoFrame();
    ClearLivePicture();
}

QRgb Screen::ColorRefToRgb(quint32 colorRef)
{
    return qRgb(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

void Screen::Store(tMacroBlock& entry, qint32 index, const char* message)
{
    const quint32 count = std::min<quint32>(GetWord(message + 4), kPixelsPerBlock);
    entry.Index = index;
    entry.Count = count;
    if (count > 0)
        std::memcpy(entry.Pixels.data(), message + 8, count * 4);
    entry.Dirty = true;
    // Pixel words are little-endian on the wire; swap them once here on big-endian hosts.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (quint32 i = 0; i < count; ++i)
            entry.Pixels[i] = qFromLittleEndian(entry.Pixels[i]);
    }
}

void Screen::StoreMacroBlock(const char* message)
{
    const qint32 index = static_cast<qint32>(GetWord(message));
    if (index < 0 || index >= kBlockCount)
        return;
    Store(MacroBlockCache[index], index, message);
    CachePtr = std::min<quint32>(CachePtr, index);
}

void Screen::StoreVideoMacroBlock(const char* message)
{
    const qint32 index = static_cast<qint32>(GetWord(message)) - kFirstVideoBlockId;
    if (index < 0 || index >= kBlockCount)
        return;
    Store(MacroBlockCacheVideo[index], index, message);
    // The OSD block over it has to be drawn again over the new frame content.
    MacroBlockCache[index].Dirty = true;
    CachePtr = std::min<quint32>(CachePtr, index);
    VideoCaptured = true;
}

QRect Screen::RedrawVideoMacroBlocks()
{
    QRect touched;
    for (int i = 0; i < kBlockCount; ++i) {
        tMacroBlock& entry = MacroBlockCacheVideo[i];
        if (!entry.Dirty)
            continue;
        if (RedrawProgress)
            RedrawProgress(i * 100 / (kBlockCount - 1));
        touched |= DrawMacroBlock(entry, frame);
        entry.Dirty = false;
    }
    return touched;
}

QRect Screen::RedrawMacroBlocks()
{
    QRect touched;
    for (quint32 i = CachePtr; i < quint32(kBlockCount); ++i) {
        tMacroBlock& entry = MacroBlockCache[i];
        if (!entry.Dirty)
            continue;
        if (RedrawProgress)
            RedrawProgress(int(i) * 100 / (kBlockCount - 1));
        touched |= DrawMacroBlock(entry, live);
        entry.Dirty = false;
    }
    return touched;
}

QRect Screen::RedrawAllMacroBlocks()
{
    CachePtr = 0;
    for (tMacroBlock& entry : MacroBlockCache)
        entry.Dirty = true;
    return RedrawMacroBlocks();
}

QRect Screen::DrawMacroBlock(const tMacroBlock& entry, QImage& target)
{
    if (entry.Count == 0 || entry.Index < 0 || entry.Index >= kBlockCount)
        return {};
    const int x0 = kBlockSize * (entry.Index % kBlocksPerRow);
    const int y0 = kBlockSize * (entry.Index / kBlocksPerRow);
    const bool intoFrame = &target == &frame;
    const qsizetype stride = target.bytesPerLine() / 4;
    QRgb* const dst = reinterpret_cast<QRgb*>(target.bits());
    const QRgb* const src = reinterpret_cast<const QRgb*>(frame.constBits());

    // Position p in the block, kept as row and column; rows past the block's last row fall over
    // the blocks below and are clipped at the bottom edge of the picture.
    int row = 0;
    int col = 0;
    int lastRow = -1;
    for (quint32 w = 0; w < entry.Count; ++w) {
        const quint32 word = entry.Pixels[w];
        const quint32 run = word >> 24;
        const quint32 rgb = word & 0x00FFFFFF;
        const bool transparent = rgb == 0;
        const QRgb colour = rgb | 0xFF000000;

        if (run == kRunWholeBlock) {
            const int rows = std::min(kBlockSize, kScreenHeight - y0);
            if (!(transparent && intoFrame)) {
                for (int y = y0; y < y0 + rows; ++y) {
                    QRgb* line = dst + y * stride + x0;
                    if (transparent)
                        std::memcpy(line, src + y * stride + x0, kBlockSize * sizeof(QRgb));
                    else
                        std::fill_n(line, kBlockSize, colour);
                }
            }
            lastRow = std::max(lastRow, kBlockSize - 1);
            row += kBlockSize; // the position advances by 256
            continue;
        }

        int left = int(run) + 1;
        while (left > 0) {
            const int n = std::min(left, kBlockSize - col);
            const int y = y0 + row;
            if (y >= kScreenHeight) {
                // Everything further lies below the picture.
                row += (col + left) / kBlockSize;
                col = (col + left) % kBlockSize;
                break;
            }
            if (!(transparent && intoFrame)) {
                QRgb* line = dst + y * stride + x0 + col;
                if (transparent)
                    std::memcpy(line, src + y * stride + x0 + col, n * sizeof(QRgb));
                else if (n == 1)
                    *line = colour;
                else
                    std::fill_n(line, n, colour);
            }
            lastRow = std::max(lastRow, row);
            left -= n;
            col += n;
            if (col == kBlockSize) {
                col = 0;
                ++row;
            }
        }
    }
    if (lastRow < 0)
        return {};
    const int bottom = std::min(y0 + lastRow, kScreenHeight - 1);
    return QRect(QPoint(x0, y0), QPoint(x0 + kBlockSize - 1, bottom));
}

void Screen::ClearVideoFrame()
{
    frame.fill(ColorRefToRgb(BGColor));
    VideoCaptured = false;
}

void Screen::ClearLivePicture()
{
    live.fill(kButtonFace);
}

void Screen::ShowStatusText(const QString& text, const QColor& colour)
{
    ClearLivePicture();
    // Calibri 24 pt at 96 dpi; Carlito has the same metrics.
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(32);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    // A text wider than the picture starts at its left edge rather than outside it.
    const int x = width < kScreenWidth ? (kScreenWidth - width) / 2 : 0;
    QPainter painter(&live);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPoint(x, kScreenHeight / 2 + metrics.ascent()), text);
}
