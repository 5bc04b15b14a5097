#pragma once

#include "platform/large_buffer.h"
#include "protocol/protocol.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "session/receive_buffer.h"

// One received block message and whether it still has to be drawn.
struct MacroBlock {
    qint32 index = 0;
    quint32 count = 0;
    std::array<quint32, kavelo::kPixelsPerBlock> pixels{};
    bool dirty = false;
    bool rawPixels = false; // 256 words of one pixel each
};

// Zeroed memory (see largebuffer), whose fresh pages the system maps in only when first written,
// for elements whose value-initialised form is all zero bytes: a cache nothing has been stored
// in yet costs no page.
template <typename T> struct ZeroedAllocator {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U> ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        void* p = largebuffer::AllocateZeroed(n * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept { largebuffer::Free(p, n * sizeof(T)); }
    // A value-initialised element is already there: its bytes are zero.
    template <typename U> void construct(U*) noexcept {}
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        std::construct_at(p, std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

// 1620 entries of about 1 KiB each.
using BlockCache = std::vector<MacroBlock, ZeroedAllocator<MacroBlock>>;

// The two block caches and the two pictures they are drawn into: the frame picture (background
// colour or a captured video frame) and the live picture (the OSD over the frame picture).
// Keeping whole messages lets the OSD be redrawn over a new frame or background without asking
// the server again.
class Screen {
public:
    Screen();

    // Complete messages as they lie in the receive buffer; the caller has checked the
    // identifier range and that the count is at most 256.
    void StoreMacroBlock(const char* message);
    void StoreVideoMacroBlock(const char* message);

    // Each returns the rectangle of the picture it touched (empty when nothing was drawn).
    QRect RedrawVideoMacroBlocks(); // into the frame picture
    QRect RedrawMacroBlocks();      // into the live picture, from LowestDirtyBlock() on
    QRect RedrawAllMacroBlocks();

    void ClearVideoFrame();
    void ClearLivePicture();
    // Replaces the live picture with centred text: one line, or more where it holds line breaks
    // or is wider than the picture.
    void ShowStatusText(const QString& text, const QColor& colour);

    // A Windows colour value 0x00BBGGRR, as the settings store it.
    void SetBGColor(quint32 colorRef) { bgColor = colorRef; }
    quint32 BGColor() const { return bgColor; }
    static QRgb ColorRefToRgb(quint32 colorRef);
    // What the status lines clear to: the desktop's button face.
    void SetButtonFace(QRgb rgb) { buttonFace = rgb; }

    const QImage& LivePicture() const
    {
        FillUnwrittenLive();
        return live;
    }
    const QImage& FramePicture() const
    {
        FillUnwrittenFrame();
        return frame;
    }
    // True from the first video block until the frame picture is cleared.
    bool VideoCaptured() const { return videoCaptured; }

    const MacroBlock& CachedBlock(int index) const { return macroBlocks[index]; }
    const MacroBlock& CachedVideoBlock(int index) const { return videoMacroBlocks[index]; }

    // Start of a data event: RedrawMacroBlocks() then draws from the lowest OSD entry that the
    // event's blocks made dirty.
    void BeginDataEvent() { lowestDirty = kavelo::kBlockCount; }
    quint32 LowestDirtyBlock() const { return lowestDirty; }

    // Redraw progress (0..100) for the diagnostics panel; set only while that panel is shown.
    void SetRedrawProgress(std::function<void(int)> report) { redrawProgress = std::move(report); }

    static constexpr QRgb kButtonFace = 0xFFF0F0F0;

private:
    static void Store(MacroBlock& entry, qint32 index, const char* message);
    struct Canvas;
    Canvas CanvasFor(QImage& target);
    QRect RedrawRange(BlockCache& cache, int first, int last, QImage& target);
    void FillUnwrittenLive() const;
    void FillUnwrittenFrame() const;
    // Draws one entry at block position (x0, y0); returns the last picture row it reached, or -1
    // when it drew nothing.
    static int Draw(const MacroBlock& entry, const Canvas& canvas, int x0, int y0);
    Q_NEVER_INLINE static int DrawAnyRuns(const MacroBlock& entry, const Canvas& canvas, QRgb* base,
                                          const QRgb* backBase, int y0);
    static int BlockX(int index) { return kavelo::kBlockSize * (index % kavelo::kBlocksPerRow); }
    static int BlockY(int index) { return kavelo::kBlockSize * (index / kavelo::kBlocksPerRow); }

    // Bounds of the entries marked dirty since their last redraw, so that a redraw after a
    // small change does not walk all 1620 entries.
    int osdDirtyHigh = -1;
    int videoDirtyLow = kavelo::kBlockCount;
    int videoDirtyHigh = -1;
    // The frame picture holds one colour, frameFill, since the last clear.
    bool frameIsPlain = false;
    QRgb frameFill = 0;

    BlockCache macroBlocks;
    BlockCache videoMacroBlocks;
    quint32 lowestDirty = kavelo::kBlockCount; // lowest OSD entry made dirty in this data event
    quint32 bgColor = 0;
    QRgb buttonFace = kButtonFace;
    bool videoCaptured = false;
    std::function<void(int)> redrawProgress;

    // Until a picture is first read or drawn into, a clear only notes its colour: its pages are
    // written once, when it is first needed (the frame often only with the first session).
    mutable QImage live;
    mutable QImage frame;
    mutable bool liveUnwritten = true;
    mutable bool frameUnwritten = true;
    QRgb liveFill = kButtonFace;
};

// Stores the blocks cut from the stream into a Screen; notices are left to those who care.
class ScreenSink : public MessageSink {
public:
    explicit ScreenSink(Screen& s) : screen(s) {}
    void OnMacroBlock(const char* message) override { screen.StoreMacroBlock(message); }
    void OnVideoMacroBlock(const char* message) override { screen.StoreVideoMacroBlock(message); }
    void OnNotice(quint8) override {}

protected:
    Screen& screen;
};
