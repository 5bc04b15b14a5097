/*
 * Turns held keys into press, repeat and release codes for the send callback; it runs no timer, so
 * repeats go out only when Repeat is called.
 */
#include "hub/held_remote_keys.h"

#include "platform/tick_clock.h"
#include "protocol/protocol.h"

#include <utility>

HeldRemoteKeys::HeldRemoteKeys(const TickClock& clock_, SendKey sendKey)
    : clock(clock_), send(std::move(sendKey))
{
}

void HeldRemoteKeys::Press(quint32 code, quint32 session)
{
    send(code);
    // Pressing a held code again replaces its entry, so the delay and the held flag start over.
    keys.insert(code, Held{session, clock.NowMs() + kRepeatDelayMs, false});
}

void HeldRemoteKeys::Release(quint32 code, quint32 session)
{
    const auto held = keys.constFind(code);
    if (held == keys.cend())
        return;
    // A key pressed in another session is forgotten without a release.
    if (held->session == session)
        send(code | kavelo::kKeyReleaseFlag);
    keys.erase(held);
}

void HeldRemoteKeys::ReleaseAll(quint32 session)
{
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (it->session == session)
            send(it.key() | kavelo::kKeyReleaseFlag);
    }
    keys.clear();
}

void HeldRemoteKeys::Repeat(quint32 session)
{
    const qint64 now = clock.NowMs();
    // The send callback must not call Press or Release, which would change keys during this loop.
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->session != session || now < it->nextRepeatMs)
            continue;
        if (!it->heldFlagSent) {
            send(it.key() | kavelo::kKeyHeldFlag);
            it->heldFlagSent = true;
        }
        send(it.key());
        // Counted from now, not from the due time: pressed at 0 and first called at 730, the next
        // is due at 830.
        it->nextRepeatMs = now + kRepeatIntervalMs;
    }
}
