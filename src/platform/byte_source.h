#pragma once

#include <QtGlobal>

// Where a receive loop takes its bytes from: a socket in the programs, a plain buffer in tests,
// so that the loop runs the same without a network and without waiting.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to maxSize waiting bytes; -1 when none are waiting.
    virtual qint64 Read(char* data, qint64 maxSize) = 0;
    virtual qint64 BytesAvailable() const = 0;
    // SO_SNDBUF of the socket: the unit the receive buffer grows by and the backlog is measured
    // against.
    virtual int SendBufferSize() const = 0;
};
