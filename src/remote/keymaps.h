#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The three keyboard maps, indexed by Windows virtual-key code, and their loading from a keymap
// INI file: sections "Keymap" and "KeymapCtrl" give PVR key codes, "AltGr" the characters that
// AltGr combinations type in Direct mode. Names and values are hexadecimal without prefix.
class Keymaps {
public:
    static constexpr int kSize = 256;

    // "Kavelo_<model>.ini" in the folder when it exists, otherwise "Kavelo.ini"; no model (or
    // one outside the list) always gives "Kavelo.ini".
    static QString FileFor(const QString& folder, int model);
    // The same over folders searched in order: the model's own file from any of them comes
    // before "Kavelo.ini"; with neither anywhere, "Kavelo.ini" in the first folder.
    static QString FileFor(const QStringList& folders, int model);

    // Rebuilds the maps from the file; a missing file gives empty maps. Key names above FF and
    // "AltGr" lines without a value are skipped. A name or value that is not hexadecimal stops
    // the loading at its line: the map being filled keeps what came before it, the maps of the
    // later sections keep what they held, and *error names the file, section and line, and
    // quotes the text, cut to kQuotedLength characters with "…" at the end.
    bool Load(const QString& path, QString* error);
    static constexpr qsizetype kQuotedLength = 80;

    // The PVR key code of a virtual key, from the Ctrl map while Ctrl is down; 0 when unmapped.
    quint32 Code(quint8 virtualKey, bool ctrl) const
    {
        return ctrl ? keymapCtrl[virtualKey] : keymap[virtualKey];
    }
    // The character AltGr with the key types in Direct mode; 0 when none.
    quint8 AltGrCharacter(quint8 virtualKey) const { return keymapAltGr[virtualKey]; }
    void SetCode(quint8 virtualKey, bool ctrl, quint32 code)
    {
        (ctrl ? keymapCtrl : keymap)[virtualKey] = code;
    }
    void SetAltGrCharacter(quint8 virtualKey, quint8 character)
    {
        keymapAltGr[virtualKey] = character;
    }

    bool operator==(const Keymaps&) const = default;

    // Hexadecimal digits only, within 32 bits.
    static bool ParseHex(const QString& text, quint32* value);

private:
    std::array<quint32, kSize> keymap{};
    std::array<quint32, kSize> keymapCtrl{};
    std::array<quint8, kSize> keymapAltGr{};
};
