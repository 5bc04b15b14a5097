#include "receive_buffer.h"

#include "protocol.h"

#include <cstring>

using namespace kavelo;

ReceiveBuffer::ReceiveBuffer() : storage(kInitialSize, Qt::Uninitialized) {}

void ReceiveBuffer::GrowIfNeeded(quint32 minFree)
{
    if (Free() >= minFree)
        return;
    bufferSize *= 2;
    storage.resize(bufferSize);
}

void ReceiveBuffer::Commit(quint32 bytes)
{
    Q_ASSERT(bytes <= Free());
    writeOffset += bytes;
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
    readOffset += Dispatch(storage.constData() + readOffset, Waiting(), sink);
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
        std::memmove(storage.data(), storage.constData() + readOffset, waiting);
    writeOffset = waiting;
    readOffset = 0;
    if (bufferSize != kInitialSize && waiting <= kInitialSize) {
        bufferSize = kInitialSize;
        storage.resize(kInitialSize);
        storage.squeeze();
    }
}

void ReceiveBuffer::Clear()
{
    writeOffset = 0;
    readOffset = 0;
    EndEvent(); // back to the initial size
}
