// Draws arbitrary block messages with the screen's decoder and with a plain one that sets every
// pixel on its own, and requires the same live and frame pictures after every redraw; the
// rectangle a redraw reports must hold every pixel it changed.
//
// Input: a list of operations, each chosen by one byte:
//   0: OSD block      index (2 bytes), count (1 byte, 0 means 256), then the pixel words
//   1: video block    as above, for the frame picture
//   2: data event end (redraw video, then OSD, and compare)
//   3: redraw all     (as a new background colour does)
//   4: clear frame    background colour (3 bytes)
#include "protocol/protocol.h"
#include "session/screen.h"

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kavelo;

namespace {

// The blocks as the screen stores them, drawn one pixel at a time straight from the rules.
class ReferenceScreen {
public:
    ReferenceScreen()
        : osd(kBlockCount), video(kBlockCount),
          live(kScreenWidth, kScreenHeight, QImage::Format_RGB32),
          frame(kScreenWidth, kScreenHeight, QImage::Format_RGB32)
    {
        live.fill(Screen::kButtonFace);
        ClearFrame(0);
    }

    struct Entry {
        int index = 0;
        std::vector<quint32> words;
        bool dirty = false;
    };

    void Store(bool isVideo, int index, const std::vector<quint32>& words)
    {
        Entry& e = (isVideo ? video : osd)[index];
        e.index = index;
        e.words = words;
        e.dirty = true;
        if (isVideo)
            osd[index].dirty = true;
        cachePtr = std::min(cachePtr, index);
    }

    void RedrawVideo()
    {
        for (Entry& e : video)
            if (e.dirty) {
                Draw(e, frame);
                e.dirty = false;
            }
    }

    void RedrawOsd()
    {
        for (int i = cachePtr; i < kBlockCount; ++i)
            if (osd[i].dirty) {
                Draw(osd[i], live);
                osd[i].dirty = false;
            }
    }

    void RedrawAll()
    {
        cachePtr = 0;
        for (Entry& e : osd)
            e.dirty = true;
        RedrawOsd();
    }

    void ClearFrame(quint32 colorRef) { frame.fill(Screen::ColorRefToRgb(colorRef)); }

    void Draw(const Entry& e, QImage& target)
    {
        const int x0 = 16 * (e.index % kBlocksPerRow);
        const int y0 = 16 * (e.index / kBlocksPerRow);
        auto set = [&](int x, int y, quint32 rgb) {
            if (y >= kScreenHeight)
                return;
            const QRgb value = rgb != 0 ? (0xFF000000 | rgb) : frame.pixel(x, y);
            target.setPixel(x, y, value);
        };
        int p = 0;
        for (quint32 word : e.words) {
            const quint32 run = word >> 24;
            const quint32 rgb = word & 0xFFFFFF;
            if (run == 255) {
                for (int q = 0; q < 256; ++q)
                    set(x0 + q % 16, y0 + q / 16, rgb);
                p += 256;
                continue;
            }
            for (quint32 n = 0; n <= run; ++n, ++p)
                set(x0 + p % 16, y0 + p / 16, rgb);
        }
    }

    std::vector<Entry> osd, video;
    int cachePtr = kBlockCount;
    QImage live, frame;
};

QByteArray Message(qint32 id, const std::vector<quint32>& words)
{
    QByteArray m(8 + 4 * int(words.size()), Qt::Uninitialized);
    PutWord(m.data(), quint32(id));
    PutWord(m.data() + 4, quint32(words.size()));
    for (size_t i = 0; i < words.size(); ++i)
        PutWord(m.data() + 8 + 4 * i, words[i]);
    return m;
}

// Every pixel that differs between the pictures before and after lies inside `touched`.
void CheckTouched(const QImage& before, const QImage& after, const QRect& touched)
{
    for (int y = 0; y < kScreenHeight; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        if (std::memcmp(a, b, kScreenWidth * 4) == 0)
            continue;
        for (int x = 0; x < kScreenWidth; ++x)
            if (a[x] != b[x] && !touched.contains(x, y))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Screen screen;
    ReferenceScreen reference;
    screen.BeginDataEvent();
    size_t pos = 0;
    auto take = [&](int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint32(pos < size ? data[pos++] : 0) << (8 * i);
        return v;
    };
    auto compare = [&] {
        if (screen.LivePicture() != reference.live || screen.FramePicture() != reference.frame)
            std::abort();
    };
    while (pos < size) {
        switch (take(1) % 5) {
        case 0:
        case 1: {
            const bool isVideo = data[pos - 1] % 5 == 1;
            const int index = int(take(2) % kBlockCount);
            const quint32 count = take(1);
            std::vector<quint32> words(count == 0 ? 256 : count);
            for (quint32& w : words)
                w = take(4);
            const QByteArray m = Message(index + (isVideo ? kFirstVideoBlockId : 0), words);
            if (isVideo)
                screen.StoreVideoMacroBlock(m.constData());
            else
                screen.StoreMacroBlock(m.constData());
            reference.Store(isVideo, index, words);
            break;
        }
        case 2: {
            const QImage liveBefore = screen.LivePicture().copy();
            const QImage frameBefore = screen.FramePicture().copy();
            CheckTouched(frameBefore, screen.FramePicture(), screen.RedrawVideoMacroBlocks());
            CheckTouched(liveBefore, screen.LivePicture(), screen.RedrawMacroBlocks());
            reference.RedrawVideo();
            reference.RedrawOsd();
            compare();
            screen.BeginDataEvent();
            reference.cachePtr = kBlockCount;
            break;
        }
        case 3:
            screen.RedrawVideoMacroBlocks();
            reference.RedrawVideo();
            screen.RedrawAllMacroBlocks();
            reference.RedrawAll();
            compare();
            break;
        case 4: {
            const quint32 colour = take(3);
            screen.SetBGColor(colour);
            screen.ClearVideoFrame();
            reference.ClearFrame(colour);
            break;
        }
        }
    }
    screen.RedrawVideoMacroBlocks();
    screen.RedrawMacroBlocks();
    reference.RedrawVideo();
    reference.RedrawOsd();
    compare();
    return 0;
}
