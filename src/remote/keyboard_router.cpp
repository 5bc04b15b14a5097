#include "remote/keyboard_router.h"

#include "platform/virtual_keys.h"
#include "protocol/protocol.h"
#include "remote/direct_mode.h"
#include "session/key_sender.h"

#include <QKeyEvent>

namespace {

// The modifier keys are told by their Qt key; other keys need none.
int ModifierKeyOf(quint8 virtualKey)
{
    switch (virtualKey) {
    case VirtualKeys::kControl:
        return Qt::Key_Control;
    case VirtualKeys::kMenu:
        return Qt::Key_Alt;
    default:
        return Qt::Key_unknown;
    }
}

} // namespace

KeyStroke KeyStroke::From(const QKeyEvent& event)
{
    KeyStroke stroke;
    stroke.press = event.type() == QEvent::KeyPress;
    stroke.autoRepeat = event.isAutoRepeat();
    stroke.virtualKey = VirtualKeys::FromKeyEvent(event.key(), event.modifiers(),
                                                  event.nativeScanCode(), event.nativeVirtualKey());
    stroke.qtKey = event.key();
    stroke.modifiers = event.modifiers();
    stroke.text = event.text();
    stroke.timestamp = event.timestamp();
    return stroke;
}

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

KeyboardRouter::Modifiers KeyboardRouter::ModifiersOf(const KeyStroke& stroke) const
{
    Modifiers mods;
    mods.ctrl = VirtualKeys::IsCtrlDown(stroke.modifiers) || altGrDown;
    mods.alt = VirtualKeys::IsAltDown(stroke.modifiers) || altGrDown;
    // The modifier keys themselves, as the keyboard state has them during their own events.
    if (stroke.qtKey == Qt::Key_Control)
        mods.ctrl = stroke.press;
    if (stroke.qtKey == Qt::Key_Alt)
        mods.alt = true;
    return mods;
}

void KeyboardRouter::TrackModifiers(const KeyStroke& stroke)
{
    if (stroke.qtKey == Qt::Key_AltGr && !stroke.autoRepeat)
        altGrDown = stroke.press;
}

void KeyboardRouter::KeyElsewhere(const QKeyEvent& event)
{
    const KeyStroke stroke = KeyStroke::From(event);
    TrackModifiers(stroke);
    const quint8 virtualKey = stroke.virtualKey;
    if (stroke.press) {
        pressedElsewhere.insert(virtualKey, true);
        return;
    }
    if (stroke.autoRepeat)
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
    return Key(KeyStroke::From(event));
}

bool KeyboardRouter::KeyDown(quint8 virtualKey, const QString& text,
                             Qt::KeyboardModifiers modifiers)
{
    KeyStroke stroke;
    stroke.virtualKey = virtualKey;
    stroke.qtKey = ModifierKeyOf(virtualKey);
    stroke.modifiers = modifiers;
    stroke.text = text;
    return Key(stroke);
}

bool KeyboardRouter::KeyUp(quint8 virtualKey, Qt::KeyboardModifiers modifiers)
{
    KeyStroke stroke;
    stroke.press = false;
    stroke.virtualKey = virtualKey;
    stroke.qtKey = ModifierKeyOf(virtualKey);
    stroke.modifiers = modifiers;
    return Key(stroke);
}

bool KeyboardRouter::Key(const KeyStroke& stroke)
{
    TrackModifiers(stroke);
    const quint8 virtualKey = stroke.virtualKey;
    if (pendingRelease) {
        // Only a press of the same key at once after the release continues the hold.
        const bool samePress = stroke.press && virtualKey == pendingRelease->virtualKey &&
                               stroke.timestamp - pendingRelease->timestamp <= kRepeatPairMs;
        if (samePress)
            pendingRelease.reset();
        else
            SendPendingRelease();
    }
    if (heldInEndedSession.contains(virtualKey)) {
        // Only a new press (not a repeat) is a key of this session.
        const bool newPress = stroke.press && !stroke.autoRepeat;
        if (!stroke.autoRepeat)
            heldInEndedSession.remove(virtualKey);
        if (!newPress)
            return keys.CommConnected();
    }
    if (!keys.CommConnected())
        return false;
    // A key held down goes on as its press began, whatever the modifiers are by now: its
    // repeats and its release are those of what the press sent.
    if (const auto held = heldKeys.constFind(virtualKey); held != heldKeys.cend())
        return HeldKeyEvent(stroke, *held);
    if (const auto typed = typedKeys.constFind(virtualKey); typed != typedKeys.cend())
        return TypedKeyEvent(stroke, *typed);
    const Modifiers mods = ModifiersOf(stroke);
    // Alt combinations without Ctrl are the system's (menu accelerators).
    if (mods.alt && !mods.ctrl)
        return false;
    if (mods.ctrl || !direct.On())
        return KeymapPath(stroke, mods);
    return DirectPath(stroke);
}

bool KeyboardRouter::HeldKeyEvent(const KeyStroke& stroke, quint32 code)
{
    if (stroke.press) {
        // X11 marks the presses of a held key as auto-repeat; a second press without a release
        // in between is a repeat wherever it comes from.
        if (!heldFlagSent) {
            keys.SendKey(code | kavelo::kKeyHeldFlag);
            heldFlagSent = true;
        }
        keys.SendKey(code);
        return true;
    }
    // X11 sends a release before each repeated press; only the last, real release counts.
    if (stroke.autoRepeat)
        return true;
    if (deferReleases) {
        pendingRelease = PendingRelease{stroke.virtualKey, code, stroke.timestamp};
        return true;
    }
    SendRelease(stroke.virtualKey, code);
    return true;
}

bool KeyboardRouter::TypedKeyEvent(const KeyStroke& stroke, quint32 character)
{
    if (stroke.press)
        keys.SendDirectKey(character);
    else if (!stroke.autoRepeat)
        typedKeys.remove(stroke.virtualKey);
    return true;
}

bool KeyboardRouter::TakesShortcut(const QKeyEvent& event) const
{
    if (!keys.CommConnected())
        return false;
    const KeyStroke stroke = KeyStroke::From(event);
    const quint8 virtualKey = stroke.virtualKey;
    // The repeats of a key held for the PVR stay the PVR's, unless its release is waiting to go
    // out: then this may be a new press.
    const bool releasing = pendingRelease && pendingRelease->virtualKey == virtualKey;
    if ((heldKeys.contains(virtualKey) && !releasing) || typedKeys.contains(virtualKey))
        return true;
    const Modifiers mods = ModifiersOf(stroke);
    if (mods.alt && !mods.ctrl)
        return false;
    if (mods.ctrl || !direct.On())
        return true;
    return DirectSpecialKey(virtualKey) != 0 || !stroke.text.isEmpty();
}

void KeyboardRouter::PressLeftToTheProgram(const QKeyEvent& event)
{
    if (!event.isAutoRepeat())
        pressedElsewhere.insert(KeyStroke::From(event).virtualKey, true);
}

bool KeyboardRouter::KeymapPath(const KeyStroke& stroke, const Modifiers& mods)
{
    const quint8 virtualKey = stroke.virtualKey;
    const bool down = stroke.press;
    if (mods.ctrl && virtualKey == VirtualKeys::kV) {
        if (down && pasteNumbers)
            pasteNumbers();
        return true;
    }
    if (direct.On() && mods.alt) {
        const quint8 character = maps.AltGrCharacter(virtualKey);
        if (down && character != 0) {
            keys.SendDirectKey(character);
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
        if (stroke.autoRepeat && !heldFlagSent) {
            keys.SendKey(code | kavelo::kKeyHeldFlag);
            heldFlagSent = true;
        }
        keys.SendKey(code);
        heldKeys.insert(virtualKey, code);
        return true;
    }
    // The release of a key not held here: its press sent nothing (unmapped, or it went to a box
    // or menu that has closed since), or its release went out when the keyboard was lost. Its
    // code by the modifiers of now would be another key's.
    if (!stroke.autoRepeat) {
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
        keys.SendKey(code | kavelo::kKeyReleaseFlag);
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

bool KeyboardRouter::DirectPath(const KeyStroke& stroke)
{
    if (!stroke.press)
        return false;
    if (const quint32 special = DirectSpecialKey(stroke.virtualKey)) {
        keys.SendDirectKey(special);
        return true;
    }
    // Keys that type nothing go on to the focused control.
    if (stroke.text.isEmpty())
        return false;
    for (const QChar unit : stroke.text) {
        if (unit.unicode() != 0)
            keys.SendDirectKey(unit.unicode());
    }
    return true;
}

void KeyboardRouter::ReleaseHeldKeys()
{
    SendPendingRelease();
    for (auto it = heldKeys.cbegin(); it != heldKeys.cend(); ++it) {
        keys.SendKey(it.value() | kavelo::kKeyReleaseFlag);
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
