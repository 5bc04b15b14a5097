#include "remote/remote_mouse.h"

#include "protocol/protocol.h"
#include "remote/remote_keys.h"

unsigned RemoteMouse::ShiftState(const Held& held)
{
    unsigned s = 0;
    if (held.modifiers & Qt::ShiftModifier)
        s |= S_Shift;
    if (held.modifiers & (Qt::ControlModifier | Qt::GroupSwitchModifier))
        s |= S_Ctrl;
    if (held.modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier))
        s |= S_Alt;
    if (held.buttons & Qt::LeftButton)
        s |= S_Left;
    if (held.buttons & Qt::RightButton)
        s |= S_Right;
    if (held.buttons & Qt::MiddleButton)
        s |= S_Middle;
    if (held.doubleClick)
        s |= S_Double;
    return s;
}

RemoteMouse::Result RemoteMouse::Press(int model, const Held& held, QPoint point)
{
    const quint32 code = remote::KeyCodeAt(model, point.x(), point.y());
    if (code == 0)
        return {};
    const unsigned s = ShiftState(held);
    if (s == (S_Ctrl | S_Left)) {
        // Infrared instead of the session; keys without an infrared code send nothing at all.
        const quint16 ir = remote::IRCodeAt(model, point.x(), point.y());
        if (ir == remote::kNoIRCode)
            return {};
        return {Action::SendTFIRCode, ir};
    }
    if (s == (S_Shift | S_Left))
        return {Action::SendKey, code | kavelo::kShiftClickFlag};
    return {Action::SendKey, code};
}

RemoteMouse::Result RemoteMouse::Release(int model, const Held& held, QPoint point)
{
    // Only Ctrl still held: the end of a Ctrl+click, whose press went out by infrared.
    if (ShiftState(held) == S_Ctrl)
        return {};
    const quint32 code = remote::KeyCodeAt(model, point.x(), point.y());
    if (code == 0)
        return {};
    return {Action::SendKey, code | kavelo::kKeyReleaseFlag};
}
