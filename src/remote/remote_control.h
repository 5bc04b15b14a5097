#pragma once

#include "remote/direct_mode.h"
#include "remote/keyboard_router.h"
#include "remote/paste_queue.h"

#include <QObject>

class KaveloSession;
class TickClock;

// The remote model of one session, as every program that sends the PVR's keys needs it: the
// keyboard router, Direct mode and the paste queue, sending to the session. The PVR's text
// entries switch Direct mode, and nothing typed for one session goes to another: at a session's
// end the keys held are forgotten and the rest of a paste is dropped.
class RemoteControl : public QObject {
    Q_OBJECT
public:
    RemoteControl(KaveloSession& session, const TickClock& clock, QObject* parent = nullptr);

    KeyboardRouter& Keyboard() { return router; }
    const KeyboardRouter& Keyboard() const { return router; }
    DirectMode& Direct() { return directMode; }
    const DirectMode& Direct() const { return directMode; }
    PasteQueue& Paste() { return pasteQueue; }

    // Counts the sessions' opens and ends: a click on the remote notes it at its press, so that
    // its release goes to no later session.
    quint32 SessionChanges() const { return sessionChanges; }

private:
    DirectMode directMode;
    KeyboardRouter router;
    PasteQueue pasteQueue;
    quint32 sessionChanges = 0;
};
