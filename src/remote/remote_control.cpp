/*
 * Connects one session's signals to Direct mode, the keyboard router and the paste queue. Held
 * keys and unsent units are cleared before the counter shows that the session has changed.
 */
#include "remote/remote_control.h"

#include "session/kavelo_session.h"

RemoteControl::RemoteControl(KaveloSession& session, const TickClock& clock, QObject* parent)
    : QObject(parent), router(session, directMode), pasteQueue(clock, session)
{
    connect(&session, &KaveloSession::DirectModeNotice, &directMode, &DirectMode::Set);
    connect(&session, &KaveloSession::Closed, this, [this] {
        router.ForgetHeldKeys();
        pasteQueue.Drop();
        ++sessionChanges;
    });
    connect(&session, &KaveloSession::Connected, this, [this] {
        pasteQueue.Drop(); // started while no session was open
        ++sessionChanges;
    });
}
