#include "keyboard_router.h"

#include "protocol.h"
#include "virtual_keys.h"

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
    case VirtualKeys::VK_TAB:
        return 0x0009;
    case VirtualKeys::VK_DELETE:
        return 0x007F;
    case VirtualKeys::VK_INSERT:
        return 0x0100 + virtualKey;
    default:
        break;
    }
    const bool navigation = virtualKey >= VirtualKeys::VK_PRIOR && virtualKey <= 0x28;
    const bool functionKey = virtualKey >= VirtualKeys::VK_F1 && virtualKey <= VirtualKeys::VK_F12;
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

bool KeyboardRouter::KeyEvent(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_AltGr && !event.isAutoRepeat())
        altGrDown = event.type() == QEvent::KeyPress;
    if (!host.CommConnected())
        return false;
    const Modifiers mods = ModifiersOf(event);
    // Alt combinations without Ctrl are the system's (menu accelerators).
    if (mods.alt && !mods.ctrl)
        return false;
    const quint8 virtualKey = VirtualKeyOf(event);
    if (mods.ctrl || !host.DirectMode())
        return KeymapPath(event, virtualKey, mods);
    return DirectPath(event, virtualKey);
}

bool KeyboardRouter::TakesShortcut(const QKeyEvent& event) const
{
    if (!host.CommConnected())
        return false;
    const Modifiers mods = ModifiersOf(event);
    if (mods.alt && !mods.ctrl)
        return false;
    if (mods.ctrl || !host.DirectMode())
        return true;
    return DirectSpecialKey(VirtualKeyOf(event)) != 0 || !event.text().isEmpty();
}

bool KeyboardRouter::KeymapPath(const QKeyEvent& event, quint8 virtualKey, const Modifiers& mods)
{
    const bool down = event.type() == QEvent::KeyPress;
    if (mods.ctrl && virtualKey == VirtualKeys::VK_V) {
        if (down)
            host.PasteNumbers();
        return true;
    }
    if (host.DirectMode() && mods.alt) {
        if (down && maps.KeymapAltGr[virtualKey] != 0)
            host.SendDirectKey(maps.KeymapAltGr[virtualKey]);
        return true;
    }
    const quint32 code = virtualKey == 0 ? 0 : maps.Code(virtualKey, mods.ctrl);
    if (down) {
        releasedEarly.remove(virtualKey);
        if (code == 0)
            return true;
        // X11 marks the presses of a held key as auto-repeat; a second press without a release
        // in between is a repeat wherever it comes from.
        const bool repeat = event.isAutoRepeat() || heldKeys.contains(virtualKey);
        if (repeat && !KeyLongPressed) {
            host.SendKey(code | kavelo::kKeyHeldFlag);
            KeyLongPressed = true;
        }
        host.SendKey(code);
        heldKeys.insert(virtualKey, code);
        return true;
    }
    // X11 sends a release before each repeated press; only the last, real release counts.
    if (event.isAutoRepeat())
        return true;
    heldKeys.remove(virtualKey);
    if (releasedEarly.remove(virtualKey))
        return true;
    if (code != 0) {
        host.SendKey(code | kavelo::kKeyReleaseFlag);
        KeyLongPressed = false;
    }
    return true;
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
    for (auto it = heldKeys.cbegin(); it != heldKeys.cend(); ++it) {
        host.SendKey(it.value() | kavelo::kKeyReleaseFlag);
        releasedEarly.insert(it.key(), true);
    }
    if (!heldKeys.isEmpty())
        KeyLongPressed = false;
    heldKeys.clear();
}
