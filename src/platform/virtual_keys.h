#pragma once

#include <QString>
#include <Qt>

// Windows virtual-key codes for Qt key events, so that keymap files written for the Windows
// layout work unchanged. Takes the parts of a QKeyEvent, so that this layer needs no QtGui.
class VirtualKeys {
public:
    // 0 for keys without a virtual-key code. On Windows the native virtual key is the answer;
    // elsewhere it comes from the Qt key, except that keys of the main block whose Qt key is a
    // layout's symbol (AltGr combinations above all: AltGr+7 is "{" on some layouts, but the
    // 7 key to Windows) are taken by their position from the native scan code where it is known.
    static quint8 FromKeyEvent(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                               quint32 nativeVirtualKey);

    // As Windows reports it, AltGr is Ctrl and Alt held together.
    static bool IsCtrlDown(Qt::KeyboardModifiers modifiers);
    static bool IsAltDown(Qt::KeyboardModifiers modifiers);
    static bool IsAltGr(Qt::KeyboardModifiers modifiers);

    // What the key is called for the user: the key cap's text for letters, digits and the keys
    // of the main block with words on them (US layout, as the codes are), the mark's name for
    // the keys of marks ("Comma"), "Num 5" for the keypad, "Key 0xE5" for codes without a name.
    static QString Name(quint8 virtualKey);

    // A few codes the keyboard rules name.
    static constexpr quint8 kTab = 0x09;
    static constexpr quint8 kShift = 0x10;
    static constexpr quint8 kControl = 0x11;
    static constexpr quint8 kMenu = 0x12;
    static constexpr quint8 kPrior = 0x21;
    static constexpr quint8 kInsert = 0x2D;
    static constexpr quint8 kDelete = 0x2E;
    static constexpr quint8 kV = 0x56;
    static constexpr quint8 kF1 = 0x70;
    static constexpr quint8 kF12 = 0x7B;
};
