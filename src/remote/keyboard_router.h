#pragma once

#include "keymaps.h"

#include <QMap>

class QKeyEvent;

// What the keyboard rules need from the main window.
class KeyboardHost {
public:
    virtual ~KeyboardHost() = default;
    virtual bool CommConnected() const = 0;
    virtual bool DirectMode() const = 0;
    virtual void SendKey(quint32 code) = 0;
    virtual void SendDirectKey(quint32 code) = 0;
    virtual void PasteNumbers() = 0;
};

// The keyboard while a session is connected: mapped keys go out as PVR key codes with the held
// and release flags, Direct mode sends typed characters, Ctrl+V pastes digits. Every key event of
// the program passes through here before any widget sees it; the answer says whether to drop it.
class KeyboardRouter {
public:
    explicit KeyboardRouter(KeyboardHost& keyboardHost) : host(keyboardHost) {}

    Keymaps& Maps() { return maps; }
    const Keymaps& Maps() const { return maps; }

    // For key press and release events; true drops the event.
    bool KeyEvent(const QKeyEvent& event);
    // For the shortcut-override event that precedes a key press: true when the press will be
    // taken here, so that no shortcut of the window may act on it first.
    bool TakesShortcut(const QKeyEvent& event) const;

    // Sends the release of every mapped key still held; for when the window loses the keyboard
    // or the session ends, so that no key stays held on the PVR.
    void ReleaseHeldKeys();

    bool KeyLongPressed = false;

    // The value that a key-down of a special key sends in Direct mode, or 0.
    static quint32 DirectSpecialKey(quint8 virtualKey);

private:
    struct Modifiers {
        bool ctrl = false;
        bool alt = false;
    };
    Modifiers ModifiersOf(const QKeyEvent& event) const;
    bool KeymapPath(const QKeyEvent& event, quint8 virtualKey, const Modifiers& mods);
    bool DirectPath(const QKeyEvent& event, quint8 virtualKey);

    KeyboardHost& host;
    Keymaps maps;
    bool altGrDown = false;
    // Mapped keys held down, with the code their press sent.
    QMap<quint8, quint32> heldKeys;
    // Keys whose release already went out when the keyboard was lost; their key-up sends nothing.
    QMap<quint8, bool> releasedEarly;
};
