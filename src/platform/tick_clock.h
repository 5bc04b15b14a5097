#pragma once

#include <QtGlobal>

// Monotonic milliseconds in 64 bits. Everything that keeps a deadline takes a TickClock, so
// tests drive time by hand with ManualTickClock.
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual qint64 NowMs() const = 0;

    // The process-wide clock that follows the system's monotonic time.
    static TickClock& System();
};

class SystemTickClock : public TickClock {
public:
    qint64 NowMs() const override;
};

class ManualTickClock : public TickClock {
public:
    explicit ManualTickClock(qint64 startMs = 0) : now(startMs) {}
    qint64 NowMs() const override { return now; }
    void Advance(qint64 ms) { now += ms; }
    void Set(qint64 ms) { now = ms; }

private:
    qint64 now;
};
