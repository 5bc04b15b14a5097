#pragma once

#include <QHash>
#include <QtGlobal>
#include <functional>

class TickClock;

// The remote keys that viewers hold down, repeated while they are held as a keyboard key held
// for the PVR repeats: the press, after a while the held flag once with the code again, then the
// code at each repeat, and one release at the end. A phone's finger held on a key thus scrolls
// the PVR's lists as the real remote's key does. Each key belongs to the session it was pressed
// in: nothing more of it goes to a later one.
class HeldRemoteKeys {
public:
    static constexpr qint64 kRepeatDelayMs = 500;
    static constexpr qint64 kRepeatIntervalMs = 100;

    using SendKey = std::function<void(quint32 code)>;

    HeldRemoteKeys(const TickClock& clock, SendKey sendKey);

    // `session` tells sessions apart: it changes whenever one opens or ends.
    void Press(quint32 code, quint32 session);
    void Release(quint32 code, quint32 session);
    void ReleaseAll(quint32 session);
    // Sends the repeats that are due, at most one per key, so that a late call never bursts.
    void Repeat(quint32 session);
    bool Empty() const { return keys.isEmpty(); }

private:
    struct Held {
        quint32 session = 0;
        qint64 nextRepeatMs = 0;
        bool heldFlagSent = false;
    };

    const TickClock& clock;
    SendKey send;
    QHash<quint32, Held> keys;
};
