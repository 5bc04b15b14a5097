#include "platform/tick_clock.h"

#include <QElapsedTimer>

qint64 SystemTickClock::NowMs() const
{
    // The monotonic clock's own origin is arbitrary but fixed; msecsSinceReference() never wraps.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

TickClock& TickClock::System()
{
    static SystemTickClock clock;
    return clock;
}
