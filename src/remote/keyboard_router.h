#pragma once

#include "remote/keymaps.h"

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

class DirectMode;
class KeySender;
class QKeyEvent;

// One key press or release as the keyboard rules see it: the parts of a key event they use.
struct KeyStroke {
    bool press = true;
    bool autoRepeat = false;
    quint8 virtualKey = 0;
    int qtKey = 0; // Qt::Key; the modifier keys are told by it
    Qt::KeyboardModifiers modifiers;
    QString text; // what the key types
    unsigned long timestamp = 0;

    static KeyStroke From(const QKeyEvent& event);
};

// The keyboard while a session is connected: mapped keys go out as PVR key codes with the held
// and release flags, Direct mode sends typed characters, Ctrl+V pastes digits. A key's repeats
// and release follow what its press sent, not the modifiers of their own moment. Every key event
// of the program passes through here before any widget sees it; the answer says whether to drop
// it. Needs no window: the keys go to a KeySender.
class KeyboardRouter {
public:
    KeyboardRouter(KeySender& keySender, const DirectMode& directMode)
        : keys(keySender), direct(directMode)
    {
    }

    Keymaps& Maps() { return maps; }
    const Keymaps& Maps() const { return maps; }
    // What Ctrl+V does: paste the clipboard's digits. Without it Ctrl+V sends nothing.
    void SetPasteNumbers(std::function<void()> paste) { pasteNumbers = std::move(paste); }

    // For key press and release events; true drops the event.
    bool KeyEvent(const QKeyEvent& event);
    bool Key(const KeyStroke& stroke);
    // A key by its virtual-key code, with the text it types (for Direct mode).
    bool KeyDown(quint8 virtualKey, const QString& text = {},
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool KeyUp(quint8 virtualKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // For the shortcut-override event that precedes a key press: true when the press will be
    // taken here, so that no shortcut of the window may act on it first.
    bool TakesShortcut(const QKeyEvent& event) const;
    // A press left to the program (a shortcut of its own, such as Alt+Return): its release is
    // no key of the PVR either, even when the modifier went up first.
    void PressLeftToTheProgram(const QKeyEvent& event);

    // Sends the release of every mapped key still held; for when the window loses the keyboard
    // or the session ends, so that no key stays held on the PVR.
    void ReleaseHeldKeys();
    // The session ended: the keys held belong to it. Until they come up, neither their repeats
    // nor their releases go to the next session.
    void ForgetHeldKeys();

    // Keeps the AltGr state for a key event that goes elsewhere (another window of the program),
    // and notes its presses: their releases, should they come here, are no keys of the PVR. The
    // release of a key held for the PVR is the PVR's wherever it goes.
    void KeyElsewhere(const QKeyEvent& event);
    // Forgets the modifier keys held down: their releases go to whichever window gets the
    // keyboard next, so they must not stay down here.
    void ResetModifiers() { altGrDown = false; }

    // An X server may send the release and the press of an automatic repeat apart. With this on,
    // the release of a held mapped key waits: a press of the same key stamped at most
    // kRepeatPairMs after it continues the hold; otherwise SendPendingRelease sends it (the
    // window's timer, or the next other key event).
    static constexpr unsigned long kRepeatPairMs = 30;
    void SetDeferReleases(bool on) { deferReleases = on; }
    bool ReleasePending() const { return pendingRelease.has_value(); }
    void SendPendingRelease();

    // The held flag went out for the key held now; its release clears it.
    bool HeldFlagSent() const { return heldFlagSent; }

    // The value that a key-down of a special key sends in Direct mode, or 0.
    static quint32 DirectSpecialKey(quint8 virtualKey);

private:
    struct Modifiers {
        bool ctrl = false;
        bool alt = false;
    };
    Modifiers ModifiersOf(const KeyStroke& stroke) const;
    bool KeymapPath(const KeyStroke& stroke, const Modifiers& mods);
    bool DirectPath(const KeyStroke& stroke);
    bool HeldKeyEvent(const KeyStroke& stroke, quint32 code);
    bool TypedKeyEvent(const KeyStroke& stroke, quint32 character);
    void SendRelease(quint8 virtualKey, quint32 code);
    void TrackModifiers(const KeyStroke& stroke);

    KeySender& keys;
    const DirectMode& direct;
    std::function<void()> pasteNumbers;
    Keymaps maps;
    bool altGrDown = false;
    bool heldFlagSent = false;
    // Mapped keys held down, with the code their press sent: their repeats and their release
    // send it, whatever the modifiers are by then.
    QMap<quint8, quint32> heldKeys;
    // Keys held down that typed an AltGr character in Direct mode: their repeats type it again.
    QMap<quint8, quint32> typedKeys;
    // Keys whose release already went out when the keyboard was lost; their key-up sends nothing.
    QMap<quint8, bool> releasedEarly;
    // Keys pressed while another window had the keyboard.
    QMap<quint8, bool> pressedElsewhere;
    // Keys held when the session ended.
    QMap<quint8, bool> heldInEndedSession;
    struct PendingRelease {
        quint8 virtualKey = 0;
        quint32 code = 0;
        unsigned long timestamp = 0;
    };
    bool deferReleases = false;
    std::optional<PendingRelease> pendingRelease;
};
