#pragma once

#include "platform/reconnect_wait.h"

#include <QString>
#include <QtGlobal>

// The "Reconnect automatically" option of one connection and the wait under way: the part that
// each connection's machine shares. The owner calls Tick from its timer.
class ReconnectOption {
public:
    explicit ReconnectOption(const TickClock& clock) : wait(clock) {}

    bool On() const { return on; }
    void SetOn(bool on_) { on = on_; }
    ReconnectWait& Wait() { return wait; }
    const ReconnectWait& Wait() const { return wait; }
    // A connection that ended now is opened again: the option is on and the wait is armed.
    bool Reopens() const { return on && wait.Armed(); }

    // The next wait starts; its countdown shows the seconds left.
    void StartWait()
    {
        wait.Start();
        shownSeconds = wait.SecondsLeft();
    }
    // The whole seconds the countdown shows.
    qint64 ShownSeconds() const { return shownSeconds; }

    enum class Step { None, Countdown, Due };
    // One tick of the owner's timer: an open connection may prove that it works; while the owner
    // waits, the wait may end (Due) or its countdown reach another second (Countdown).
    Step Tick(bool connected, bool waiting)
    {
        if (connected)
            wait.Lasted();
        if (!waiting)
            return Step::None;
        if (wait.Due())
            return Step::Due;
        const qint64 seconds = wait.SecondsLeft();
        if (seconds == shownSeconds)
            return Step::None;
        shownSeconds = seconds;
        return Step::Countdown;
    }

private:
    ReconnectWait wait;
    bool on = false;
    qint64 shownSeconds = -1;
};

// The caption and tray hint of a program window that names the profile of its connection: the
// offline caption while none is named.
struct ProfileCaption {
    QString offline;
    // Taken when a connect starts, dropped by "Disconnect"; a connection that the server or the
    // network ended leaves it in place.
    QString profile;

    QString Caption(const QString& suffix) const
    {
        return profile.isEmpty() ? offline : profile + suffix;
    }
    QString TrayHint(const QString& hint) const { return profile.isEmpty() ? hint : profile; }
};
