// Feeds arbitrary server bytes, cut into arbitrary pieces, through the receive buffer into the
// block caches and both pictures, checking the buffer's invariants after every data event.
#include "protocol/protocol.h"
#include "session/receive_buffer.h"
#include "session/screen.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Screen screen;
    if (size < 2)
        return 0;
    ReceiveBuffer buffer;
    ScreenSink sink(screen);
    // The first two bytes seed the piece sizes, so the fuzzer explores how the stream is cut.
    quint32 seed = data[0] | (quint32(data[1]) << 8);
    size_t pos = 2;
    while (pos < size) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = std::min<size_t>(size - pos, 1 + (seed >> 16) % 1500);
        screen.BeginDataEvent();
        buffer.GrowIfNeeded(64 * 1024);
        buffer.Append(reinterpret_cast<const char*>(data + pos), quint32(piece));
        pos += piece;
        buffer.TakeMessages(sink);
        buffer.EndEvent();
        if (buffer.ReadOffset() != 0 ||
            buffer.WriteOffset() > quint32(kavelo::kMaxBlockMessageBytes) ||
            buffer.Size() != ReceiveBuffer::kInitialSize)
            std::abort();
        screen.RedrawVideoMacroBlocks();
        screen.RedrawMacroBlocks();
    }
    if (seed % 7 == 0)
        screen.RedrawAllMacroBlocks();
    return 0;
}
