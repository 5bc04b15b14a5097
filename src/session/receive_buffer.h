#pragma once

#include <QtGlobal>

// Where the messages cut from the stream go. A sink must not feed the buffer again from inside
// these calls (the session asks its modal question after the data event for that reason).
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Complete messages, in place in the buffer (8 + 4 * count bytes, count <= 256).
    virtual void OnMacroBlock(const char* message) = 0;
    virtual void OnVideoMacroBlock(const char* message) = 0;
    // Called after the notice has been consumed from the buffer.
    virtual void OnNotice(quint8 code) = 0;
};

// The session's receive buffer: bytes from ReadOffset() to WriteOffset() are received and not
// yet handed on. Between data events it holds at most the start of one incomplete message, at
// the front, and is back at its initial size.
class ReceiveBuffer {
public:
    static constexpr quint32 kInitialSize = 1024 * 1024;

    ReceiveBuffer();
    ~ReceiveBuffer();
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

    quint32 Free() const { return bufferSize - writeOffset; }
    // Doubles the buffer when less than minFree bytes are free.
    void GrowIfNeeded(quint32 minFree);
    char* WritePos() { return storage + writeOffset; }
    void Commit(quint32 bytes);
    // Copies bytes in, growing as needed (for callers without a socket).
    void Append(const char* data, quint32 length);

    // Hands on every complete message, strictly in arrival order. A message is looked at only
    // when more than 8 bytes are waiting; an identifier outside the known ranges or a count above
    // 256 moves on by one byte.
    void TakeMessages(MessageSink& sink);
    // The same over bytes that stay where they are; returns how many were consumed.
    static quint32 Dispatch(const char* data, quint32 size, MessageSink& sink);
    // End of a data event: an incomplete message moves to the front, the size returns to 1 MiB.
    void EndEvent();
    // A new session: whatever an earlier one left (the start of a message cut off by its end)
    // is dropped, so that it cannot swallow the new session's first bytes.
    void Clear();

    quint32 Waiting() const { return writeOffset - readOffset; }
    quint32 Size() const { return bufferSize; }
    quint32 WriteOffset() const { return writeOffset; }
    quint32 ReadOffset() const { return readOffset; }
    // Address space the buffer holds. An enlargement that received nothing beyond 1 MiB is kept
    // for the next event, since its pages were never written and hold no memory; once bytes
    // were written there, the allocation returns to 1 MiB at the end of the event.
    qsizetype Allocated() const { return allocated; }

private:
    void Reallocate(quint32 size);

    char* storage = nullptr;
    quint32 allocated = 0;
    quint32 written = 0; // end of the bytes written since the last return to 1 MiB
    quint32 bufferSize = kInitialSize;
    quint32 writeOffset = 0; // end of the received bytes
    quint32 readOffset = 0;  // start of those not yet handed on
};
