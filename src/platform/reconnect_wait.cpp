/*
 * Works by comparing clock readings, with no timer, so the owner must poll.
 */
#include "platform/reconnect_wait.h"

#include "platform/tick_clock.h"

void ReconnectWait::Start()
{
    waitMs = Armed() ? nextWaitMs : kFirstWaitMs;
    dueAtMs = clock.NowMs() + waitMs;
    // Successive waits are 2000, 4000, 8000, 16000, 32000, then 60000.
    nextWaitMs = qMin(2 * waitMs, kLongestWaitMs);
}

bool ReconnectWait::Due() const
{
    return clock.NowMs() >= dueAtMs;
}

qint64 ReconnectWait::SecondsLeft() const
{
    // Adding 999 rounds up: 1001 ms left gives 2, 1000 gives 1.
    return (dueAtMs - clock.NowMs() + 999) / 1000;
}

void ReconnectWait::Opened()
{
    if (!Armed())
        nextWaitMs = kFirstWaitMs;
    proving = true;
    openedAtMs = clock.NowMs();
}

void ReconnectWait::Worked()
{
    if (proving)
        Reset();
}

void ReconnectWait::Lasted()
{
    if (proving && clock.NowMs() - openedAtMs >= kProvenAfterMs)
        Reset();
}
