#pragma once

#include <QtGlobal>

class TickClock;

// The waits between automatic reconnect attempts: 2 s, doubling up to a minute, counted on a
// TickClock. Armed while an ended connection is to be opened again.
class ReconnectWait {
public:
    static constexpr qint64 kFirstWaitMs = 2000;
    static constexpr qint64 kLongestWaitMs = 60000;

    explicit ReconnectWait(const TickClock& clock_) : clock(clock_) {}

    // A connection that worked: should it end, the waits begin again at the first.
    void Reset() { nextWaitMs = kFirstWaitMs; }
    // Nothing to reopen: the user ended it, or a connection the user asked for failed.
    void Cancel() { nextWaitMs = 0; }
    bool Armed() const { return nextWaitMs > 0; }

    // Starts the next wait now; the one after it is twice as long, up to a minute.
    void Start();
    // The wait under way, in ms.
    qint64 WaitMs() const { return waitMs; }
    // Its end has come.
    bool Due() const;
    // Whole seconds left, rounded up, as a countdown shows them.
    qint64 SecondsLeft() const;

private:
    const TickClock& clock;
    qint64 nextWaitMs = 0;
    qint64 waitMs = 0;
    qint64 dueAtMs = 0;
};
