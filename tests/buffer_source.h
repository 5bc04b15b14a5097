#pragma once

#include "platform/byte_source.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

// Bytes that are all waiting at once, as a socket has them at a data event.
class BufferSource : public ByteSource {
public:
    explicit BufferSource(const QByteArray& b, int sendBuffer = 64 * 1024)
        : bytes(b), sendBufferSize(sendBuffer)
    {
    }
    qint64 Read(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, BytesAvailable());
        if (n <= 0)
            return -1;
        std::memcpy(data, bytes.constData() + taken, size_t(n));
        taken += n;
        return n;
    }
    qint64 BytesAvailable() const override { return bytes.size() - taken; }
    int SendBufferSize() const override { return sendBufferSize; }

private:
    QByteArray bytes;
    int sendBufferSize;
    qint64 taken = 0;
};
