// Feeds arbitrary display-server bytes, cut into arbitrary pieces with sessions ending and
// starting in between, through the frame assembler into the panel. Every frame must be 48 bytes
// taken whole and in order from its own session's stream, and drawing it must stay inside the
// panel picture.
#include "protocol/vfd_frames.h"
#include "vfd/vfd_bitmap_store.h"
#include "vfd/vfd_panel.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

static void Check(bool condition)
{
    if (!condition)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VfdBitmapStore bitmaps;
    static VfdPanel panel = [] {
        VfdPanel p(bitmaps);
        p.LoadBackground();
        return p;
    }();
    const QSize panelSize = panel.Picture().size();
    if (panelSize.isEmpty())
        std::abort(); // the background bitmap is missing

    FrameAssembler frames;
    std::string session; // the bytes of the current session
    size_t framesTaken = 0;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t control = data[pos++];
        if ((control & 0x0F) == 0) {
            // The session ends (perhaps inside a frame) and the next one starts.
            frames.Clear();
            session.clear();
            framesTaken = 0;
            continue;
        }
        // One data event: a piece of up to 128 bytes, received in reads of any size.
        const size_t piece = std::min<size_t>(size - pos, 1 + (control >> 1));
        size_t done = 0;
        while (done < piece) {
            const size_t read = std::min<size_t>(piece - done, size_t(frames.Room()));
            Check(read > 0);
            std::memcpy(frames.WritePos(), data + pos + done, read);
            session.append(reinterpret_cast<const char*>(data + pos + done), read);
            done += read;
            const QByteArray frame = frames.Commit(int(read));
            Check(frames.Pending() >= 0 && frames.Pending() < vfd::kFrameSize);
            if (frame.isEmpty())
                continue;
            Check(frame.size() == vfd::kFrameSize);
            Check(session.compare(framesTaken * vfd::kFrameSize, vfd::kFrameSize, frame.constData(),
                                  vfd::kFrameSize) == 0);
            ++framesTaken;
            const QRect drawn = panel.ShowFrame(frame);
            Check(drawn.isEmpty() || QRect(QPoint(0, 0), panelSize).contains(drawn));
            Check(panel.Picture().size() == panelSize);
        }
        pos += piece;
        Check(size_t(frames.Pending()) == session.size() % vfd::kFrameSize);
    }
    return 0;
}
