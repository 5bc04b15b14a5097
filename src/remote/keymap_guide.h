#pragma once

#include "remote/keymaps.h"
#include "remote/remote_keys.h"

#include <QList>
#include <QString>

// What the keymap in use means to the user: which keyboard keys press a key of the remote
// picture, and the whole keymap as a list, in the words the pictures and keyboards use.
class KeymapGuide {
public:
    // A keyboard key that sends a code: the key alone, or with Ctrl.
    struct Binding {
        quint8 virtualKey = 0;
        bool ctrl = false;

        bool operator==(const Binding&) const = default;
    };

    // One line of the keymap listing.
    struct Row {
        QString keyboardKey;
        QString remoteKey;
        QString file;

        bool operator==(const Row&) const = default;
    };

    // The text on or beside the key on the picture, in words where the picture shows a symbol.
    static QString KeyLabel(int key, remote::RemoteModel picture);

    // The keyboard keys that send the code: the plain ones first, then those with Ctrl, each in
    // the order of their codes. Ctrl+V is left out, as it always pastes numbers.
    static QList<Binding> KeysFor(const Keymaps& maps, quint32 code);
    static QString BindingName(const Binding& binding);

    // The tooltip of a key of the model's picture, e.g. "OK LIST - keyboard: Enter, Ctrl+O".
    // In Direct mode the plain keys type characters instead; the text says so.
    static QString ToolTip(const Keymaps& maps, int model, int key, bool directMode);

    // Every mapped key of the three maps, with what it presses on the model's remote and the
    // file the maps were loaded from.
    static QList<Row> Rows(const Keymaps& maps, int model, const QString& file);

    // The name of what a code presses on the model's remote: the label of the first key of the
    // picture with that code, or the code itself when the remote has no such key.
    static QString RemoteKeyName(quint32 code, int model);
};
