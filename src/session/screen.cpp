#include "session/screen.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstring>

using namespace kavelo;

Screen::Screen()
    : macroBlocks(kBlockCount), videoMacroBlocks(kBlockCount),
      live(largebuffer::MakePicture(kScreenWidth, kScreenHeight, QImage::Format_RGB32)),
      frame(largebuffer::MakePicture(kScreenWidth, kScreenHeight, QImage::Format_RGB32))
{
    ClearVideoFrame();
    ClearLivePicture();
}

QRgb Screen::ColorRefToRgb(quint32 colorRef)
{
    return qRgb(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

namespace {

// The hot loops of picture-like content, built for wider vector units too and chosen at run time
// by the processor, so that the package still runs on any x86-64.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(__SANITIZE_ADDRESS__)
#define KAVELO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAVELO_VECTOR_CLONES
#endif

// Room for a block decoded run by run: 256 pixels and the overhang of the last run's stores.
constexpr int kDecodeStoreWidth = 8;
constexpr int kDecodedSlack = 4 * kDecodeStoreWidth;

// Values of a decoded pixel that are no colour (colours carry alpha 0xFF): the pixel keeps what
// the target holds, or shows the frame picture.
constexpr QRgb kKeepTarget = 0;
constexpr QRgb kShowFrame = 1;

using PixelVector = quint32 __attribute__((vector_size(kDecodeStoreWidth * 4)));

// By reference: a vector passed by value would change the calling convention between clones.
inline void StoreVector(QRgb* at, const PixelVector& v)
{
    std::memcpy(at, &v, sizeof v);
}

inline void CopyVector(QRgb* to, const QRgb* from)
{
    PixelVector v;
    std::memcpy(&v, from, sizeof v);
    std::memcpy(to, &v, sizeof v);
}

// Copies the 256 words of a block from the message and returns all of them ORed together.
KAVELO_VECTOR_CLONES quint32 CopyWholeBlock(quint32* __restrict dst, const char* __restrict src)
{
    PixelVector all{};
#pragma GCC unroll 8
    for (int i = 0; i < kPixelsPerBlock; i += kDecodeStoreWidth) {
        PixelVector v;
        std::memcpy(&v, src + 4 * i, sizeof v);
        StoreVector(dst + i, v);
        all |= v;
    }
    quint32 any = 0;
    for (int k = 0; k < kDecodeStoreWidth; ++k)
        any |= all[k];
    return any;
}

// Rows of 16 one-pixel words: colour 0 shows what lies behind (a plain colour, or the frame).
// The picture is a whole number of block rows high, so a block always has all its 16 rows.
static_assert(kScreenHeight % kBlockSize == 0);

KAVELO_VECTOR_CLONES void RawRowsOverColour(const quint32* __restrict words, QRgb* __restrict base,
                                            QRgb behind, qsizetype stride)
{
    for (int row = 0; row < kBlockSize; ++row) {
        const quint32* w = words + row * kBlockSize;
        QRgb* line = base + row * stride;
        for (int k = 0; k < kBlockSize; ++k)
            line[k] = w[k] != 0 ? (w[k] | 0xFF000000) : behind;
    }
}

// Into the frame picture itself, base and backBase are the same pixels.
KAVELO_VECTOR_CLONES void RawRowsOverFrame(const quint32* __restrict words, QRgb* base,
                                           const QRgb* backBase, qsizetype stride)
{
    for (int row = 0; row < kBlockSize; ++row) {
        const quint32* w = words + row * kBlockSize;
        QRgb* line = base + row * stride;
        const QRgb* back = backBase + row * stride;
        for (int k = 0; k < kBlockSize; ++k)
            line[k] = w[k] != 0 ? (w[k] | 0xFF000000) : back[k];
    }
}

KAVELO_VECTOR_CLONES void FillRows(QRgb* base, qsizetype stride, int rows, QRgb colour)
{
    for (int row = 0; row < rows; ++row) {
        QRgb* line = base + row * stride;
        for (int k = 0; k < kBlockSize; ++k)
            line[k] = colour;
    }
}

// A whole block of one colour, the most common message of drawn content, and the whole block of
// colour 0 over a plain frame: unrolled, as the loop's own cost was as large as its stores'.
KAVELO_VECTOR_CLONES void FillBlock(QRgb* base, qsizetype stride, QRgb colour)
{
    const PixelVector v = PixelVector{} + colour;
#pragma GCC unroll 16
    for (int row = 0; row < kBlockSize; ++row) {
        StoreVector(base + row * stride, v);
        StoreVector(base + row * stride + kDecodeStoreWidth, v);
    }
}

// The whole block of colour 0 over a captured frame shows the frame's pixels.
KAVELO_VECTOR_CLONES void CopyBlock(QRgb* base, const QRgb* backBase, qsizetype stride)
{
#pragma GCC unroll 16
    for (int row = 0; row < kBlockSize; ++row) {
        CopyVector(base + row * stride, backBase + row * stride);
        CopyVector(base + row * stride + kDecodeStoreWidth,
                   backBase + row * stride + kDecodeStoreWidth);
    }
}

// Draws the runs of one block at a cost per run rather than per pixel: they are decoded into a
// 16 x 16 buffer, each run written as whole vector stores that may reach past its end (the next
// run overwrites the excess), and the buffer is then copied into the picture's rows. Colour 0
// becomes `transparent`: a colour, or a marker for the frame's or the target's own pixel.
// Returns the number of rows drawn, or 0 when a run leaves the block or colour 0 covers the
// whole block over runs drawn into the frame, which the caller then draws another way.
KAVELO_VECTOR_CLONES int DrawRunsInBlock(const quint32* __restrict words, quint32 count, QRgb* base,
                                         const QRgb* backBase, qsizetype stride, QRgb transparent)
{
    alignas(32) QRgb decoded[kPixelsPerBlock + kDecodedSlack];
    qsizetype p = 0; // as wide as a pointer, so that it needs no widening as an offset
    // Colours carry alpha 0xFF and markers alpha 0: ANDed together they show whether a marker
    // was written, which needs the per-pixel merge below.
    QRgb allColours = 0xFFFFFFFF;
    const quint32* const last = words + count;
    for (const quint32* w = words; w != last; ++w) {
        const quint32 word = *w;
        const QRgb colour = (word & 0x00FFFFFF) != 0 ? (word | 0xFF000000) : transparent;
        allColours &= colour;
        const PixelVector v = PixelVector{} + colour;
        const quint32 run = word >> 24;
        const qsizetype end = p + qsizetype(run) + 1;
        if (end > kPixelsPerBlock) [[unlikely]] {
            if (run != kRunWholeBlock)
                return 0;
            // Colour 0 drawn into the frame keeps the pixels, including those that the runs
            // before it have just drawn: this buffer cannot tell them from the ones to keep.
            if (p > 0 && colour == kKeepTarget)
                return 0;
            // The whole block, whatever p is; a later run starts below the block.
            for (int q = 0; q < kPixelsPerBlock; q += kDecodeStoreWidth)
                StoreVector(decoded + q, v);
            p += kPixelsPerBlock;
            continue;
        }
        // Most runs are short: two stores cover up to 16 pixels without a branch.
        StoreVector(decoded + p, v);
        StoreVector(decoded + p + kDecodeStoreWidth, v);
        if (run >= 2 * kDecodeStoreWidth) [[unlikely]] {
            for (qsizetype q = p + 2 * kDecodeStoreWidth; q < end; q += 4 * kDecodeStoreWidth) {
                StoreVector(decoded + q, v);
                StoreVector(decoded + q + kDecodeStoreWidth, v);
                StoreVector(decoded + q + 2 * kDecodeStoreWidth, v);
                StoreVector(decoded + q + 3 * kDecodeStoreWidth, v);
            }
        }
        p = end;
    }
    if (p >= kPixelsPerBlock && (allColours >> 24) == 0xFF) {
#pragma GCC unroll 16
        for (int row = 0; row < kBlockSize; ++row) {
            CopyVector(base + row * stride, decoded + row * kBlockSize);
            CopyVector(base + row * stride + kDecodeStoreWidth,
                       decoded + row * kBlockSize + kDecodeStoreWidth);
        }
        return kBlockSize;
    }
    const int rows = p >= kPixelsPerBlock ? kBlockSize : int(p + kBlockSize - 1) >> 4;
    // Pixels after the last run keep what the target shows.
    for (qsizetype q = p; q < rows * kBlockSize; ++q)
        decoded[q] = kKeepTarget;
    for (int row = 0; row < rows; ++row) {
        const QRgb* d = decoded + row * kBlockSize;
        QRgb* line = base + row * stride;
        const QRgb* back = backBase + row * stride;
        for (int k = 0; k < kBlockSize; ++k) {
            // Both read whatever the choice, so that the merge is done in vectors.
            const QRgb v = d[k];
            const QRgb behind = back[k];
            const QRgb own = line[k];
            line[k] = v > kShowFrame ? v : v == kShowFrame ? behind : own;
        }
    }
    return rows;
}

} // namespace

void Screen::Store(MacroBlock& entry, qint32 index, const char* message)
{
    const quint32 count = std::min<quint32>(GetWord(message + 4), kPixelsPerBlock);
    entry.index = index;
    entry.count = count;
    entry.dirty = true;
    if (count == quint32(kPixelsPerBlock) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // 256 one-pixel runs (one word per pixel, as for picture-like content) are drawn as a
        // plain 16 x 16 copy; whether they are is seen in the same pass as the copy.
        entry.rawPixels = (CopyWholeBlock(entry.pixels.data(), message + 8) >> 24) == 0;
        return;
    }
    if (count > 0)
        std::memcpy(entry.pixels.data(), message + 8, count * 4);
    // Pixel words are little-endian on the wire; swap them once here on big-endian hosts.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (quint32 i = 0; i < count; ++i)
            entry.pixels[i] = qFromLittleEndian(entry.pixels[i]);
    }
    quint32 runs = 0;
    if (count == quint32(kPixelsPerBlock)) {
        for (quint32 word : entry.pixels)
            runs |= word;
    }
    entry.rawPixels = count == quint32(kPixelsPerBlock) && (runs >> 24) == 0;
}

void Screen::StoreMacroBlock(const char* message)
{
    const qint32 index = static_cast<qint32>(GetWord(message));
    if (index < 0 || index >= kBlockCount)
        return;
    Store(macroBlocks[index], index, message);
    lowestDirty = std::min<quint32>(lowestDirty, index);
    osdDirtyHigh = std::max(osdDirtyHigh, index);
}

void Screen::StoreVideoMacroBlock(const char* message)
{
    const qint32 index = static_cast<qint32>(GetWord(message)) - kFirstVideoBlockId;
    if (index < 0 || index >= kBlockCount)
        return;
    Store(videoMacroBlocks[index], index, message);
    // The OSD block over it has to be drawn again over the new frame content.
    macroBlocks[index].dirty = true;
    lowestDirty = std::min<quint32>(lowestDirty, index);
    osdDirtyHigh = std::max(osdDirtyHigh, index);
    videoDirtyLow = std::min(videoDirtyLow, index);
    videoDirtyHigh = std::max(videoDirtyHigh, index);
    videoCaptured = true;
}

namespace {

// The rectangle touched by a redraw, gathered as plain numbers.
struct Bounds {
    int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
    void Add(int l, int t, int r, int b)
    {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
    QRect Rect() const
    {
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }
};

} // namespace

struct Screen::Canvas {
    QRgb* dst;
    const QRgb* src; // the frame picture, for colour 0
    qsizetype stride;
    bool intoFrame;
    // The frame picture is one colour (no video has been drawn since it was cleared): colour 0
    // is then a fill with that colour rather than a copy, which halves the memory traffic.
    bool plainFrame;
    QRgb frameColour;
};

Screen::Canvas Screen::CanvasFor(QImage& target)
{
    FillUnwrittenLive();
    FillUnwrittenFrame();
    // bits() may detach; ask once per redraw, not once per block.
    const bool intoFrame = &target == &frame;
    // Whatever is drawn into the frame, including blocks stored before it was last cleared,
    // ends its being one colour.
    if (intoFrame)
        frameIsPlain = false;
    return Canvas{reinterpret_cast<QRgb*>(target.bits()),
                  reinterpret_cast<const QRgb*>(frame.constBits()),
                  target.bytesPerLine() / 4,
                  intoFrame,
                  frameIsPlain,
                  frameFill};
}

QRect Screen::RedrawRange(BlockCache& cache, int first, int last, QImage& target)
{
    Bounds touched;
    if (first > last)
        return touched.Rect();
    const Canvas canvas = CanvasFor(target);
    // The block's place is followed along rather than divided out of its index for each block.
    int x0 = BlockX(first);
    int y0 = BlockY(first);
    for (int i = first; i <= last; ++i, x0 += kBlockSize) {
        if (x0 == kScreenWidth) {
            x0 = 0;
            y0 += kBlockSize;
        }
        MacroBlock& entry = cache[i];
        if (!entry.dirty)
            continue;
        if (redrawProgress)
            redrawProgress(i * 100 / (kBlockCount - 1));
        const int lastRow = Draw(entry, canvas, x0, y0);
        if (lastRow >= 0)
            touched.Add(x0, y0, x0 + kBlockSize - 1, lastRow);
        entry.dirty = false;
    }
    return touched.Rect();
}

QRect Screen::RedrawVideoMacroBlocks()
{
    const QRect touched = RedrawRange(videoMacroBlocks, videoDirtyLow, videoDirtyHigh, frame);
    videoDirtyLow = kBlockCount;
    videoDirtyHigh = -1;
    return touched;
}

QRect Screen::RedrawMacroBlocks()
{
    if (lowestDirty >= quint32(kBlockCount))
        return {};
    const QRect touched = RedrawRange(macroBlocks, int(lowestDirty), osdDirtyHigh, live);
    // Entries below lowestDirty may still be dirty; they are all that can be.
    osdDirtyHigh = int(lowestDirty) - 1;
    return touched;
}

QRect Screen::RedrawAllMacroBlocks()
{
    lowestDirty = 0;
    for (MacroBlock& entry : macroBlocks)
        entry.dirty = true;
    osdDirtyHigh = kBlockCount - 1;
    return RedrawMacroBlocks();
}

int Screen::Draw(const MacroBlock& entry, const Canvas& canvas, int x0, int y0)
{
    if (entry.count == 0)
        return -1;
    const qsizetype stride = canvas.stride;
    QRgb* const base = canvas.dst + y0 * stride + x0;
    const QRgb* const backBase = canvas.src + y0 * stride + x0;
    if (entry.rawPixels) {
        // Colour 0 shows the frame (and leaves the frame itself as it is).
        if (canvas.plainFrame)
            RawRowsOverColour(entry.pixels.data(), base, canvas.frameColour, stride);
        else
            RawRowsOverFrame(entry.pixels.data(), base, backBase, stride);
        return y0 + kBlockSize - 1;
    }

    const quint32 first = entry.pixels[0];
    if (entry.count == 1 && (first >> 24) == kRunWholeBlock) {
        if ((first & 0x00FFFFFF) != 0)
            FillBlock(base, stride, first | 0xFF000000);
        else if (canvas.plainFrame)
            FillBlock(base, stride, canvas.frameColour);
        else if (!canvas.intoFrame) // into the frame itself, colour 0 leaves it as it is
            CopyBlock(base, backBase, stride);
        return y0 + kBlockSize - 1;
    }
    if (entry.count > 1) {
        // Colour 0 over a plain frame is that colour; into the frame itself it keeps the pixel.
        const QRgb transparent = canvas.intoFrame    ? kKeepTarget
                                 : canvas.plainFrame ? canvas.frameColour
                                                     : kShowFrame;
        const int rows =
            DrawRunsInBlock(entry.pixels.data(), entry.count, base, backBase, stride, transparent);
        if (rows > 0)
            return y0 + rows - 1;
    }

    return DrawAnyRuns(entry, canvas, base, backBase, y0);
}

// Blocks of one short run, and runs that leave the block: rare, and kept out of Draw so
// that the common cases pay for no more than they use.
int Screen::DrawAnyRuns(const MacroBlock& entry, const Canvas& canvas, QRgb* base,
                        const QRgb* backBase, int y0)
{
    const qsizetype stride = canvas.stride;
    const int rowsInPicture = kScreenHeight - y0;
    // Position p counts the pixels of the block in row order. Runs that go past the block's last
    // row fall over the blocks below and are clipped at the bottom edge of the picture.
    int p = 0;
    int lastRow = -1;
    for (quint32 w = 0; w < entry.count; ++w) {
        const quint32 word = entry.pixels[w];
        const quint32 run = word >> 24;
        const quint32 rgb = word & 0x00FFFFFF;
        const bool transparent = rgb == 0;
        const bool skip = transparent && canvas.intoFrame; // the frame shows through onto itself
        const bool copyFrame = transparent && !canvas.plainFrame;
        const QRgb colour = transparent ? canvas.frameColour : rgb | 0xFF000000;

        if (run == kRunWholeBlock) {
            const int rows = std::min(kBlockSize, rowsInPicture);
            if (skip) {
            } else if (copyFrame) {
                for (int r = 0; r < rows; ++r)
                    std::memcpy(base + r * stride, backBase + r * stride,
                                kBlockSize * sizeof(QRgb));
            } else {
                FillRows(base, stride, rows, colour);
            }
            lastRow = std::max(lastRow, kBlockSize - 1);
            p += kPixelsPerBlock;
            continue;
        }

        const int end = p + int(run) + 1;
        const int firstRow = p >> 4;
        if (firstRow >= rowsInPicture) {
            p = end;
            continue;
        }
        const int endRow = (end - 1) >> 4;
        lastRow = std::max(lastRow, std::min(endRow, rowsInPicture - 1));
        if (skip) {
            p = end;
            continue;
        }
        if (endRow == firstRow && !copyFrame) {
            // The common case of drawn content: a short run of one colour within one row.
            QRgb* line = base + firstRow * stride + (p & 15);
            const int n = end - p;
            if (n == 1)
                *line = colour;
            else
                std::fill_n(line, n, colour);
            p = end;
            continue;
        }
        while (p < end) {
            const int r = p >> 4;
            if (r >= rowsInPicture)
                break;
            const int col = p & 15;
            const int n = std::min(end - p, kBlockSize - col);
            QRgb* line = base + r * stride + col;
            if (copyFrame)
                std::memcpy(line, backBase + r * stride + col, n * sizeof(QRgb));
            else
                std::fill_n(line, n, colour);
            p += n;
        }
        p = end;
    }
    return lastRow < 0 ? -1 : std::min(y0 + lastRow, kScreenHeight - 1);
}

void Screen::ClearVideoFrame()
{
    frameFill = ColorRefToRgb(bgColor);
    frameIsPlain = true;
    if (!frameUnwritten)
        frame.fill(frameFill);
    videoCaptured = false;
}

void Screen::ClearLivePicture()
{
    liveFill = buttonFace;
    if (!liveUnwritten)
        live.fill(liveFill);
}

void Screen::FillUnwrittenLive() const
{
    if (!liveUnwritten)
        return;
    live.fill(liveFill);
    liveUnwritten = false;
}

void Screen::FillUnwrittenFrame() const
{
    if (!frameUnwritten)
        return;
    frame.fill(frameFill);
    frameUnwritten = false;
}

namespace {

// Breaks a line at its spaces into lines narrower than `width`; a word wider than that stays
// whole on a line of its own.
QStringList WrapToWidth(const QString& line, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(line) < width)
        return {line};
    QStringList lines;
    QString current;
    for (const QString& word : line.split(QLatin1Char(' '))) {
        const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (!current.isEmpty() && metrics.horizontalAdvance(joined) >= width) {
            lines << current;
            current = word;
        } else {
            current = joined;
        }
    }
    lines << current;
    return lines;
}

} // namespace

void Screen::ShowStatusText(const QString& text, const QColor& colour)
{
    ClearLivePicture();
    FillUnwrittenLive();
    // Calibri 24 pt at 96 dpi; Carlito has the same metrics.
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(32);
    const QFontMetrics metrics(font);
    QPainter painter(&live);
    painter.setFont(font);
    painter.setPen(colour);
    // The first line sits where a single line always has; further ones go below it.
    int baseline = kScreenHeight / 2 + metrics.ascent();
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        for (const QString& line : WrapToWidth(paragraph, metrics, kScreenWidth)) {
            const int width = metrics.horizontalAdvance(line);
            // A word wider than the picture starts at its left edge rather than outside it.
            const int x = width < kScreenWidth ? (kScreenWidth - width) / 2 : 0;
            painter.drawText(QPoint(x, baseline), line);
            baseline += metrics.lineSpacing();
        }
    }
}
