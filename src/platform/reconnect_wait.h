#pragma once

#include <QtGlobal>

class TickClock;

// The waits between automatic reconnect attempts: 2 s, doubling up to a minute, counted on a
// TickClock. Armed while an ended connection is to be opened again.
//
// A connection that opens is not yet one that works: a server that accepts and drops every
// session at once must not be hammered every 2 s. So an opened connection only arms the waits
// (Opened); they start again at the first once it has delivered what a working one delivers
// (Worked) or has lasted kProvenAfterMs (Lasted, on the owner's tick).
class ReconnectWait {
public:
    static constexpr qint64 kFirstWaitMs = 2000;
    static constexpr qint64 kLongestWaitMs = 60000;
    static constexpr qint64 kProvenAfterMs = 30000;

    explicit ReconnectWait(const TickClock& clock_) : clock(clock_) {}

    // A connection that worked: should it end, the waits begin again at the first.
    void Reset()
    {
        nextWaitMs = kFirstWaitMs;
        proving = false;
    }
    // Nothing to reopen: the user ended it, or a connection the user asked for failed.
    void Cancel()
    {
        nextWaitMs = 0;
        proving = false;
    }
    // A connection opened: should it end, it is reopened, but after the wait that comes next in
    // the series until it has proved to work.
    void Opened();
    // It delivered what only a working connection delivers (a picture, a display frame).
    void Worked();
    // Called while the connection is open: one that has lasted kProvenAfterMs worked.
    void Lasted();
    // Opened and not yet proved to work.
    bool Proving() const { return proving; }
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
    bool proving = false;
    qint64 openedAtMs = 0;
};
