#include "session/receive_buffer.h"

#include "protocol/protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

using namespace kavelo;

// The buffer is mapped memory where the system can move and trim it in place: a doubling and
// the return to 1 MiB then cost no copy and touch no page, which matters because a fast
// sender's send buffer (several MiB on loopback) makes every data event double the buffer.
ReceiveBuffer::ReceiveBuffer()
{
    Reallocate(kInitialSize);
}

ReceiveBuffer::~ReceiveBuffer()
{
#ifdef Q_OS_LINUX
    munmap(storage, allocated);
#else
    std::free(storage);
#endif
}

void ReceiveBuffer::Reallocate(quint32 size)
{
#ifdef Q_OS_LINUX
    void* p = storage
                  ? mremap(storage, allocated, size, MREMAP_MAYMOVE)
                  : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
#else
    void* p = std::realloc(storage, size);
    if (!p)
        throw std::bad_alloc();
#endif
    storage = static_cast<char*>(p);
    allocated = size;
}

void ReceiveBuffer::GrowIfNeeded(quint32 minFree)
{
    if (Free() >= minFree)
        return;
    if (bufferSize > std::numeric_limits<quint32>::max() / 2)
        throw std::bad_alloc();
    bufferSize *= 2;
    if (bufferSize > allocated)
        Reallocate(bufferSize);
}

void ReceiveBuffer::Commit(quint32 bytes)
{
    Q_ASSERT(bytes <= Free());
    writeOffset += bytes;
    written = std::max(written, writeOffset);
}

void ReceiveBuffer::Append(const char* data, quint32 length)
{
    while (Free() < length)
        GrowIfNeeded(length);
    std::memcpy(WritePos(), data, length);
    Commit(length);
}

namespace {

enum class Step { Taken, Skip, Incomplete };

// Looks at the message at `at` with `waiting` bytes present (more than 8).
Step Examine(const char* at, quint32 waiting, quint32* length)
{
    const qint32 id = static_cast<qint32>(GetWord(at));
    const bool known = (id >= 0 && id < kBlockCount) ||
                       (id >= kFirstVideoBlockId && id <= kLastVideoBlockId) || id == MSG_Notice;
    const quint32 count = GetWord(at + 4);
    if (!known || count > quint32(kPixelsPerBlock))
        return Step::Skip;
    *length = 8 + 4 * count;
    return waiting < *length ? Step::Incomplete : Step::Taken;
}

// Hands on a message that Examine() found complete. Returns the notice code, or -1.
int Deliver(const char* at, MessageSink& sink)
{
    const qint32 id = static_cast<qint32>(GetWord(at));
    if (id == MSG_Notice) {
        // A notice with count 0 has no value word; its code is taken as 0xFF (ignored) rather
        // than from whatever byte follows it.
        return GetWord(at + 4) > 0 ? static_cast<quint8>(at[8]) : 0xFF;
    }
    if (id < kBlockCount)
        sink.OnMacroBlock(at);
    else
        sink.OnVideoMacroBlock(at);
    return -1;
}

} // namespace

void ReceiveBuffer::TakeMessages(MessageSink& sink)
{
    readOffset += Dispatch(storage + readOffset, Waiting(), sink);
}

quint32 ReceiveBuffer::Dispatch(const char* data, quint32 size, MessageSink& sink)
{
    quint32 out = 0;
    while (size - out > 8) {
        quint32 length = 0;
        const Step step = Examine(data + out, size - out, &length);
        if (step == Step::Incomplete)
            break;
        if (step == Step::Skip) {
            ++out;
            continue;
        }
        const int notice = Deliver(data + out, sink);
        out += length;
        if (notice >= 0)
            sink.OnNotice(quint8(notice));
    }
    return out;
}

void ReceiveBuffer::EndEvent()
{
    const quint32 waiting = Waiting();
    if (waiting > 0 && readOffset > 0)
        std::memmove(storage, storage + readOffset, waiting);
    writeOffset = waiting;
    readOffset = 0;
    if (bufferSize != kInitialSize && waiting <= kInitialSize) {
        bufferSize = kInitialSize;
        if (written > kInitialSize)
            Reallocate(kInitialSize);
        written = waiting;
    }
}

void ReceiveBuffer::Clear()
{
    writeOffset = 0;
    readOffset = 0;
    EndEvent(); // back to the initial size
}
