#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Faults the server can put into its streams, so that clients and benchmarks meet them on purpose.
struct KaveloFaults {
    bool junk = false;            // stray bytes (never a valid identifier) between messages
    bool split = false;           // messages written in pieces of 1 to 7 bytes, each flushed
    bool closeMidMessage = false; // the first picture is cut inside a message and the link closed
    int flood = 0;                // full-screen updates sent back to back after the login
    // The flood repeats a few updates encoded once, so that the server is never what limits it.
    bool floodPrepared = false;
    // Above 0: at most this many bytes go to the socket on one pass of the event loop, so that
    // a long write never holds up the reading of a message (for latency measurements).
    qint64 writePiece = 0;
    // The session faults come last, so that brace lists of the stream faults keep their meaning.
    // A server that fails every session: it reads the login and closes without an answer.
    bool dropAfterLogin = false;
    // Above 0: each session is closed once this many key messages (KEY) have come in.
    int dropAfterKeys = 0;
    // Every change of the picture goes out as the whole picture, as a PVR that repaints its whole
    // OSD sends it, instead of the changed blocks only.
    bool fullUpdates = false;
};

struct KaveloServerOptions {
    quint16 port = 1413; // 0 lets the system choose
    // Unset: every login is accepted. Set (even empty): the login must carry its hash.
    std::optional<QString> password;
    int bootMilliseconds = 3000; // how long a reboot refuses connections
    QString logFile;             // empty: no log file (the in-memory log is always kept)
    KaveloFaults faults;
};
