#include "receive_buffer.h"

#include "protocol.h"

#include <cstring>

using namespace kavelo;

ReceiveBuffer::ReceiveBuffer() : NWRcvBuffer(kInitialSize, Qt::Uninitialized) {}

void ReceiveBuffer::GrowIfNeeded(quint32 minFree)
{
    if (Free() >= minFree)
        return;
    NWRcvBufferSize *= 2;
    NWRcvBuffer.resize(NWRcvBufferSize);
}

void ReceiveBuffer::Commit(quint32 bytes)
{
    Q_ASSERT(bytes <= Free());
    NWRcvBufferIn += bytes;
}

void ReceiveBuffer::Append(const char* data, quint32 length)
{
    while (Free() < length)
        GrowIfNeeded(length);
    std::memcpy(WritePos(), data, length);
    Commit(length);
}

void ReceiveBuffer::TakeMessages(MessageSink& sink)
{
    // Positions are read afresh on every turn: a sink may run a nested event loop.
    while (NWRcvBufferIn - NWRcvBufferOut > 8) {
        const char* at = NWRcvBuffer.constData() + NWRcvBufferOut;
        const qint32 id = static_cast<qint32>(GetWord(at));
        const bool block = id >= 0 && id < kBlockCount;
        const bool video = id >= kFirstVideoBlockId && id <= kLastVideoBlockId;
        const bool notice = id == MSG_Notice;
        const quint32 count = GetWord(at + 4);
        if (!(block || video || notice) || count > quint32(kPixelsPerBlock)) {
            ++NWRcvBufferOut; // resynchronise one byte further on
            continue;
        }
        const quint32 length = 8 + 4 * count;
        if (NWRcvBufferIn - NWRcvBufferOut < length)
            return; // incomplete: wait for the rest
        if (block) {
            sink.OnMacroBlock(at);
            NWRcvBufferOut += length;
        } else if (video) {
            sink.OnVideoMacroBlock(at);
            NWRcvBufferOut += length;
        } else {
            // A notice with count 0 has no value word; its code is taken as 0xFF (ignored)
            // rather than from whatever byte follows it.
            const quint8 code = count > 0 ? static_cast<quint8>(at[8]) : 0xFF;
            NWRcvBufferOut += length;
            sink.OnNotice(code);
        }
    }
}

void ReceiveBuffer::EndEvent()
{
    const quint32 waiting = Waiting();
    if (waiting > 0 && NWRcvBufferOut > 0)
        std::memmove(NWRcvBuffer.data(), NWRcvBuffer.constData() + NWRcvBufferOut, waiting);
    NWRcvBufferIn = waiting;
    NWRcvBufferOut = 0;
    if (NWRcvBufferSize != kInitialSize && waiting <= kInitialSize) {
        NWRcvBufferSize = kInitialSize;
        NWRcvBuffer.resize(kInitialSize);
        NWRcvBuffer.squeeze();
    }
}
