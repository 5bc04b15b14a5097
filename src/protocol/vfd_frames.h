#pragma once

#include "protocol/vfd_elements.h"

#include <QByteArray>

// Cuts the display server's 48-byte frames out of a stream that arrives in pieces of any size.
// Bytes are written straight into the frame being filled, at most up to its end.
class FrameAssembler {
public:
    char* WritePos() { return frame + filled; }
    int Room() const { return vfd::kFrameSize - filled; }
    // Counts bytes written at WritePos() (at most Room()). Returns the frame they completed, or
    // an empty array while the frame is still short.
    QByteArray Commit(int bytes)
    {
        filled += bytes;
        if (filled < vfd::kFrameSize)
            return {};
        filled = 0;
        return QByteArray(frame, vfd::kFrameSize);
    }
    // A new session: a frame cut short by the end of the last one is dropped.
    void Clear() { filled = 0; }
    int Pending() const { return filled; }

private:
    char frame[vfd::kFrameSize] = {};
    int filled = 0;
};
