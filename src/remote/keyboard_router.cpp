#include "remote/keyboard_router.h"

#include "platform/virtual_keys.h"
#include "protocol/protocol.h"

#include <QKeyEvent>

namespace {

quint8 VirtualKeyOf(const QKeyEvent& event)
{
    return VirtualKeys::FromKeyEvent(event.key(), event.modifiers(), event.nativeScanCode(),
                                     event.nativeVirtualKey());
}

} // namespace

quint32 KeyboardRouter::DirectSpecialKey(quint8 virtualKey)
{
    switch (virtualKey) {
    case VirtualKeys::kTab:
        return 0x0009;
    case VirtualKeys::kDelete:
        return 0x007F;
    case VirtualKeys::kInsert:
        return 0x0100 + virtualKey;
    default:
        break;
    }
    const bool navigation = virtualKey >= VirtualKeys::kPrior && virtualKey <= 0x28;
    const bool functionKey = virtualKey >= VirtualKeys::kF1 && virtualKey <= VirtualKeys::kF12;
    return navigation || functionKey ? 0x0100 + virtualKey : 0;
}

KeyboardRouter::Modifiers KeyboardRouter::ModifiersOf(const QKeyEvent& event) const
{
    Modifiers mods;
    mods.ctrl = VirtualKeys::IsCtrlDown(event.modifiers()) || altGrDown;
    mods.alt = VirtualKeys::IsAltDown(event.modifiers()) || altGrDown;
    // The modifier keys themselves, as the keyboard state has them during their own events.
    if (event.key() == Qt::Key_Control)
        mods.ctrl = event.type() == QEvent::KeyPress;
    if (event.key() == Qt::Key_Alt)
        mods.alt = true;
    return mods;
}

void KeyboardRouter::TrackModifiers(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_AltGr && !event.isAutoRepeat())
        altGrDown = event.type() == QEvent::KeyPress;
}

void KeyboardRouter::KeyElsewhere(const QKeyEvent& event)
{
    TrackModifiers(event);
    const quint8 virtualKey = VirtualKeyOf(event);
    if (event.type() == QEvent::KeyPress) {
        pressedElsewhere.insert(virtualKey, true);
        return;
    }
    if (event.isAutoRepeat())
        return;
    pressedElsewhere.remove(virtualKey);
    typedKeys.remove(virtualKey);
    // Pressed for the PVR and let go in a box that opened meanwhile: released all the same.
    const bool pending = pendingRelease && pendingRelease->virtualKey == virtualKey;
    if (const auto held = heldKeys.constFind(virtualKey); held != heldKeys.cend() && !pending)
        SendRelease(virtualKey, *held);
}

bool KeyboardRouter::KeyEvent(const QKeyEvent& event)
{
    TrackModifiers(event);
    const quint8 virtualKey = VirtualKeyOf(event);
    if (pendingRelease) {
        // Only a press of the same key at once after the release continues the hold.
        const bool samePress = event.type() == QEvent::KeyPress &&
                               virtualKey == pendingRelease->virtualKey &&
                               event.timestamp() - pendingRelease->timestamp <= kRepeatPairMs;
        if (samePress)
            pendingRelease.reset();
        else
            SendPendingRelease();
    }
    if (heldInEndedSession.contains(virtualKey)) {
        // Only a new press (not a repeat) is a key of this session.
        const bool newPress = event.type() == QEvent::KeyPress && !event.isAutoRepeat();
        if (!event.isAutoRepeat())
            heldInEndedSession.remove(virtualKey);
        if (!newPress)
            return host.CommConnected();
    }
    if (!host.CommConnected())
        return false;
    // A key held down goes on as its press began, whatever the modifiers are by now: its
    // repeats and its release are those of what the press sent.
    if (const auto held = heldKeys.constFind(virtualKey); held != heldKeys.cend())
        return HeldKeyEvent(event, virtualKey, *held);
    if (const auto typed = typedKeys.constFind(virtualKey); typed != typedKeys.cend())
        return TypedKeyEvent(event, virtualKey, *typed);
    const Modifiers mods = ModifiersOf(event);
    // Alt combinations without Ctrl are the system's (menu accelerators).
    if (mods.alt && !mods.ctrl)
        return false;
    if (mods.ctrl || !host.DirectMode())
        return KeymapPath(event, virtualKey, mods);
    return DirectPath(event, virtualKey);
}

bool KeyboardRouter::HeldKeyEvent(const QKeyEvent& event, quint8 virtualKey, quint32 code)
{
    if (event.type() == QEvent::KeyPress) {
        // X11 marks the presses of a held key as auto-repeat; a second press without a release
        // in between is a repeat wherever it comes from.
        if (!heldFlagSent) {
            host.SendKey(code | kavelo::kKeyHeldFlag);
            heldFlagSent = true;
        }
        host.SendKey(code);
        return true;
    }
    // X11 sends a release before each repeated press; only the last, real release counts.
    if (event.isAutoRepeat())
        return true;
    if (deferReleases) {
        pendingRelease = PendingRelease{virtualKey, code, event.timestamp()};
        return true;
    }
    SendRelease(virtualKey, code);
    return true;
}

bool KeyboardRouter::TypedKeyEvent(const QKeyEvent& event, quint8 virtualKey, quint32 character)
{
    if (event.type() == QEvent::KeyPress)
        host.SendDirectKey(character);
    else if (!event.isAutoRepeat())
        typedKeys.remove(virtualKey);
    return true;
}

bool KeyboardRouter::TakesShortcut(const QKeyEvent& event) const
{
    if (!host.CommConnected())
        return false;
    const quint8 virtualKey = VirtualKeyOf(event);
    // The repeats of a key held for the PVR stay the PVR's, unless its release is waiting to go
    // out: then this may be a new press.
    const bool releasing = pendingRelease && pendingRelease->virtualKey == virtualKey;
    if ((heldKeys.contains(virtualKey) && !releasing) || typedKeys.contains(virtualKey))
        return true;
    const Modifiers mods = ModifiersOf(event);
    if (mods.alt && !mods.ctrl)
        return false;
    if (mods.ctrl || !host.DirectMode())
        return true;
    return DirectSpecialKey(virtualKey) != 0 || !event.text().isEmpty();
}

void KeyboardRouter::PressLeftToTheProgram(const QKeyEvent& event)
{
    if (!event.isAutoRepeat())
        pressedElsewhere.insert(VirtualKeyOf(event), true);
}

bool KeyboardRouter::KeymapPath(const QKeyEvent& event, quint8 virtualKey, const Modifiers& mods)
{
    const bool down = event.type() == QEvent::KeyPress;
    if (mods.ctrl && virtualKey == VirtualKeys::kV) {
        if (down)
            host.PasteNumbers();
        return true;
    }
    if (host.DirectMode() && mods.alt) {
        const quint8 character = maps.AltGrCharacter(virtualKey);
        if (down && character != 0) {
            host.SendDirectKey(character);
            typedKeys.insert(virtualKey, character);
        }
        return true;
    }
    if (down) {
        releasedEarly.remove(virtualKey);
        pressedElsewhere.remove(virtualKey);
        const quint32 code = virtualKey == 0 ? 0 : maps.Code(virtualKey, mods.ctrl);
        if (code == 0)
            return true;
        // Still held when the keyboard came back from another window.
        if (event.isAutoRepeat() && !heldFlagSent) {
            host.SendKey(code | kavelo::kKeyHeldFlag);
            heldFlagSent = true;
        }
        host.SendKey(code);
        heldKeys.insert(virtualKey, code);
        return true;
    }
    // The release of a key not held here: its press sent nothing (unmapped, or it went to a box
    // or menu that has closed since), or its release went out when the keyboard was lost. Its
    // code by the modifiers of now would be another key's.
    if (!event.isAutoRepeat()) {
        pressedElsewhere.remove(virtualKey);
        releasedEarly.remove(virtualKey);
    }
    return true;
}

void KeyboardRouter::SendRelease(quint8 virtualKey, quint32 code)
{
    heldKeys.remove(virtualKey);
    if (releasedEarly.remove(virtualKey))
        return;
    if (code != 0) {
        host.SendKey(code | kavelo::kKeyReleaseFlag);
        heldFlagSent = false;
    }
}

void KeyboardRouter::SendPendingRelease()
{
    if (!pendingRelease)
        return;
    const PendingRelease release = *pendingRelease;
    pendingRelease.reset();
    SendRelease(release.virtualKey, release.code);
}

bool KeyboardRouter::DirectPath(const QKeyEvent& event, quint8 virtualKey)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    if (const quint32 special = DirectSpecialKey(virtualKey)) {
        host.SendDirectKey(special);
        return true;
    }
    // Keys that type nothing go on to the focused control.
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    for (const QChar unit : text) {
        if (unit.unicode() != 0)
            host.SendDirectKey(unit.unicode());
    }
    return true;
}

void KeyboardRouter::ReleaseHeldKeys()
{
    SendPendingRelease();
    for (auto it = heldKeys.cbegin(); it != heldKeys.cend(); ++it) {
        host.SendKey(it.value() | kavelo::kKeyReleaseFlag);
        releasedEarly.insert(it.key(), true);
    }
    if (!heldKeys.isEmpty())
        heldFlagSent = false;
    heldKeys.clear();
    typedKeys.clear();
}

void KeyboardRouter::ForgetHeldKeys()
{
    // A release that waits for a repeat came up already; the session it would end is gone.
    if (pendingRelease)
        heldKeys.remove(pendingRelease->virtualKey);
    pendingRelease.reset();
    for (auto it = heldKeys.cbegin(); it != heldKeys.cend(); ++it)
        heldInEndedSession.insert(it.key(), true);
    for (auto it = releasedEarly.cbegin(); it != releasedEarly.cend(); ++it)
        heldInEndedSession.insert(it.key(), true);
    // So are characters that AltGr typed: their repeats type nothing into the next session.
    for (auto it = typedKeys.cbegin(); it != typedKeys.cend(); ++it)
        heldInEndedSession.insert(it.key(), true);
    heldKeys.clear();
    typedKeys.clear();
    releasedEarly.clear();
    heldFlagSent = false;
}
