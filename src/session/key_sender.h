#pragma once

#include <QtGlobal>

// Where the keys the user presses go: the session, or a test's stand-in. The keyboard, the
// remote picture and pasting send through it and need nothing else of the session.
class KeySender {
public:
    virtual ~KeySender() = default;
    // Keys go out only while this is true.
    virtual bool CommConnected() const = 0;
    // A PVR key code with its held and release flags.
    virtual void SendKey(quint32 code) = 0;
    // A typed character (Direct mode), or a special key's value.
    virtual void SendDirectKey(quint32 code) = 0;
};
