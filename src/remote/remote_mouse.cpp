/*
 * Turns a mouse press or release on the remote picture into a key code, an infrared code or
 * nothing. Both entry points reduce the held keys and buttons to one bit mask, look the point up
 * afresh and only return the result, so the sending is left to the caller.
 */
#include "remote/remote_mouse.h"

#include "protocol/protocol.h"
#include "remote/remote_keys.h"

unsigned RemoteMouse::ShiftState(const Held& held)
{
    unsigned s = 0;
    if (held.modifiers & Qt::ShiftModifier)
        s |= kShift;
    // AltGr sets this bit and the Alt bit below, so AltGr with the left button gives 2 + 4 + 8 =
    // 14.
    if (held.modifiers & (Qt::ControlModifier | Qt::GroupSwitchModifier))
        s |= kCtrl;
    if (held.modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier))
        s |= kAlt;
    if (held.buttons & Qt::LeftButton)
        s |= kLeft;
    if (held.buttons & Qt::RightButton)
        s |= kRight;
    if (held.buttons & Qt::MiddleButton)
        s |= kMiddle;
    if (held.doubleClick)
        s |= kDouble;
    return s;
}

RemoteMouse::Result RemoteMouse::Press(int model, const Held& held, QPoint point)
{
    const quint32 code = remote::KeyCodeAt(model, point.x(), point.y());
    if (code == 0)
        return {};
    const unsigned s = ShiftState(held);
    // An exact match on 10: one more modifier, button or a double click falls through to the plain
    // key code.
    if (s == (kCtrl | kLeft)) {
        // Infrared instead of the session; keys without an infrared code send nothing at all.
        const quint16 ir = remote::IRCodeAt(model, point.x(), point.y());
        if (ir == remote::kNoIRCode)
            return {};
        return {Action::SendTFIRCode, ir};
    }
    if (s == (kShift | kLeft))
        return {Action::SendKey, code | kavelo::kShiftClickFlag};
    return {Action::SendKey, code};
}

RemoteMouse::Result RemoteMouse::Release(int model, const Held& held, QPoint point)
{
    // Only Ctrl still held: the end of a Ctrl+click, whose press went out by infrared.
    if (ShiftState(held) == kCtrl)
        return {};
    const quint32 code = remote::KeyCodeAt(model, point.x(), point.y());
    if (code == 0)
        return {};
    return {Action::SendKey, code | kavelo::kKeyReleaseFlag};
}
