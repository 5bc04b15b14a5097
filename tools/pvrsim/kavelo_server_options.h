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
};

struct KaveloServerOptions {
    quint16 port = 1413; // 0 lets the system choose
    // Unset: every login is accepted. Set (even empty): the login must carry its hash.
    std::optional<QString> password;
    int bootMilliseconds = 3000; // how long a reboot refuses connections
    QString logFile;             // empty: no log file (the in-memory log is always kept)
    KaveloFaults faults;
};
