/*
 * Turns the parts of a Qt key event into a Windows virtual-key code, and such a code into a name
 * for the user. FromKeyEvent() goes through its sources in a fixed order: the native code on
 * Windows, then keypad, named and function keys, then the position on the keyboard, then letters
 * and digits, and last the symbols of the US layout. The order matters because one Qt key can
 * stand for two physical keys: an asterisk is 0x6A on the keypad but 0x38 on the main block. The
 * lookup tables are built on first use and not changed afterwards.
 */
#include "platform/virtual_keys.h"

#include <QHash>

namespace {

// Keys whose code does not depend on the layout.
const QHash<int, quint8>& NamedKeys()
{
    // Several Qt keys may share a code: Backtab, which Qt reports for Shift+Tab, is still the Tab
    // key, and AltGr counts as Alt.
    static const QHash<int, quint8> keys = {
        {Qt::Key_Backspace, 0x08},  {Qt::Key_Tab, 0x09},
        {Qt::Key_Backtab, 0x09},    {Qt::Key_Clear, 0x0C},
        {Qt::Key_Return, 0x0D},     {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},      {Qt::Key_Control, 0x11},
        {Qt::Key_Alt, 0x12},        {Qt::Key_AltGr, 0x12},
        {Qt::Key_Pause, 0x13},      {Qt::Key_CapsLock, 0x14},
        {Qt::Key_Escape, 0x1B},     {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},
        {Qt::Key_End, 0x23},        {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},       {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},
        {Qt::Key_Select, 0x29},     {Qt::Key_Printer, 0x2A},
        {Qt::Key_Execute, 0x2B},    {Qt::Key_Print, 0x2C},
        {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},
        {Qt::Key_Help, 0x2F},       {Qt::Key_Meta, 0x5B},
        {Qt::Key_Super_L, 0x5B},    {Qt::Key_Super_R, 0x5C},
        {Qt::Key_Menu, 0x5D},       {Qt::Key_Sleep, 0x5F},
        {Qt::Key_NumLock, 0x90},    {Qt::Key_ScrollLock, 0x91},
        {Qt::Key_Back, 0xA6},       {Qt::Key_Forward, 0xA7},
        {Qt::Key_Refresh, 0xA8},    {Qt::Key_Stop, 0xA9},
        {Qt::Key_Search, 0xAA},     {Qt::Key_Favorites, 0xAB},
        {Qt::Key_HomePage, 0xAC},   {Qt::Key_VolumeMute, 0xAD},
        {Qt::Key_VolumeDown, 0xAE}, {Qt::Key_VolumeUp, 0xAF},
        {Qt::Key_MediaNext, 0xB0},  {Qt::Key_MediaPrevious, 0xB1},
        {Qt::Key_MediaStop, 0xB2},  {Qt::Key_MediaTogglePlayPause, 0xB3},
        {Qt::Key_MediaPlay, 0xB3},  {Qt::Key_MediaPause, 0xB3},
        {Qt::Key_LaunchMail, 0xB4}, {Qt::Key_LaunchMedia, 0xB5},
        {Qt::Key_Launch0, 0xB6},    {Qt::Key_Launch1, 0xB7},
        {Qt::Key_Play, 0xFA},       {Qt::Key_Zoom, 0xFB},
    };
    return keys;
}

// Keypad keys with NumLock on; with it off they arrive as the navigation keys above.
const QHash<int, quint8>& KeypadKeys()
{
    // Most of these Qt keys are also in SymbolKeys() with another code, so this table may be asked
    // only when the event carries the keypad modifier.
    static const QHash<int, quint8> keys = {
        {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},   {Qt::Key_Comma, 0x6C},
        {Qt::Key_Minus, 0x6D},    {Qt::Key_Period, 0x6E}, {Qt::Key_Slash, 0x6F},
        {Qt::Key_Enter, 0x0D},    {Qt::Key_Return, 0x0D}, {Qt::Key_Equal, 0x92},
    };
    return keys;
}

// The symbols of the US layout, shifted and unshifted, by the key that carries them.
const QHash<int, quint8>& SymbolKeys()
{
    // Both symbols of a key lead to the same code, since Shift is not part of a virtual key: a
    // colon and a semicolon are both 0xBA.
    static const QHash<int, quint8> keys = {
        {Qt::Key_ParenRight, 0x30},  {Qt::Key_Exclam, 0x31},       {Qt::Key_At, 0x32},
        {Qt::Key_NumberSign, 0x33},  {Qt::Key_Dollar, 0x34},       {Qt::Key_Percent, 0x35},
        {Qt::Key_AsciiCircum, 0x36}, {Qt::Key_Ampersand, 0x37},    {Qt::Key_Asterisk, 0x38},
        {Qt::Key_ParenLeft, 0x39},   {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Colon, 0xBA},
        {Qt::Key_Equal, 0xBB},       {Qt::Key_Plus, 0xBB},         {Qt::Key_Comma, 0xBC},
        {Qt::Key_Less, 0xBC},        {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD},
        {Qt::Key_Period, 0xBE},      {Qt::Key_Greater, 0xBE},      {Qt::Key_Slash, 0xBF},
        {Qt::Key_Question, 0xBF},    {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_AsciiTilde, 0xC0},
        {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},    {Qt::Key_Backslash, 0xDC},
        {Qt::Key_Bar, 0xDC},         {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
        {Qt::Key_Apostrophe, 0xDE},  {Qt::Key_QuoteDbl, 0xDE},
    };
    return keys;
}

// The main block by position: X11 and Wayland key codes (evdev codes plus 8) of the keys that
// carry letters, digits and symbols, with the code Windows gives them on the US layout.
quint8 FromScanCode(quint32 scanCode)
{
    // The last row has one key fewer than the others, and unused places are 0. The range tests
    // below keep the index within the keys listed.
    static constexpr quint8 kRows[][14] = {
        // key codes 10 to 21: 1 2 3 4 5 6 7 8 9 0 - =
        {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB},
        // 24 to 35: Q W E R T Y U I O P [ ]
        {0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD},
        // 38 to 49: A S D F G H J K L ; ' `
        {0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBA, 0xDE, 0xC0},
        // 51 to 61: \ Z X C V B N M , . /
        {0xDC, 0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF},
    };
    // Key codes between the rows, such as 22 and 23, match no range and end at the 0 that means
    // "position unknown".
    if (scanCode >= 10 && scanCode <= 21)
        return kRows[0][scanCode - 10];
    if (scanCode >= 24 && scanCode <= 35)
        return kRows[1][scanCode - 24];
    if (scanCode >= 38 && scanCode <= 49)
        return kRows[2][scanCode - 38];
    if (scanCode >= 51 && scanCode <= 61)
        return kRows[3][scanCode - 51];
    if (scanCode == 94) // the extra key left of Z on European keyboards
        return 0xE2;
    return 0;
}

// True for the Latin letters A to Z only. A Cyrillic or accented letter counts as neither, so
// FromKeyEvent() takes it by position.
bool IsLetterOrDigit(int key)
{
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

} // namespace

quint8 VirtualKeys::FromKeyEvent(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                                 quint32 nativeVirtualKey)
{
#ifdef Q_OS_WIN
    // A native code of 0 or above 0xFF does not fit the result, and the Qt key decides instead.
    if (nativeVirtualKey != 0 && nativeVirtualKey <= 0xFF)
        return quint8(nativeVirtualKey);
#else
    Q_UNUSED(nativeVirtualKey);
#endif
    // Has to come before the other lookups: a keypad 5 is 0x65 here, but would end up as the main
    // block's 0x35 further down. Keypad keys found in neither test, such as the arrows with
    // NumLock off, go on to NamedKeys().
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return quint8(0x60 + qtKey - Qt::Key_0);
        if (const auto it = KeypadKeys().find(qtKey); it != KeypadKeys().end())
            return *it;
    }
    if (const auto it = NamedKeys().find(qtKey); it != NamedKeys().end())
        return *it;
    // Both numberings run without gaps from F1 to F24, so F12 is 0x70 + 11 = 0x7B.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return quint8(0x70 + qtKey - Qt::Key_F1);
    // Letters and digits follow the layout, as their Windows codes do; everything else that the
    // main block produces is taken by position when the position is known.
    if (!IsLetterOrDigit(qtKey) || IsAltGr(modifiers)) {
        // With AltGr+Q typing "@", key code 24 gives 0x51, the Q key; the symbol table alone would
        // answer 0x32, the US key for "@". A result of 0 lets the lookups below try.
        if (const quint8 vk = FromScanCode(nativeScanCode))
            return vk;
    }
    // Qt numbers these keys by their ASCII codes, which are the Windows codes too: Key_A is 0x41.
    if (IsLetterOrDigit(qtKey))
        return quint8(qtKey);
    // Reached by a symbol whose position is unknown; the answer then assumes a US keyboard.
    if (const auto it = SymbolKeys().find(qtKey); it != SymbolKeys().end())
        return *it;
    return 0;
}

bool VirtualKeys::IsCtrlDown(Qt::KeyboardModifiers modifiers)
{
    // GroupSwitchModifier, which Qt can report for AltGr on X11, counts both here and in
    // IsAltDown(), so that on its own it makes IsAltGr() true.
    return modifiers & (Qt::ControlModifier | Qt::GroupSwitchModifier);
}

bool VirtualKeys::IsAltDown(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier);
}

bool VirtualKeys::IsAltGr(Qt::KeyboardModifiers modifiers)
{
    // Ctrl and Alt pressed as two separate keys give true as well, so a letter typed with them is
    // also looked up by position first.
    return IsCtrlDown(modifiers) && IsAltDown(modifiers);
}

QString VirtualKeys::Name(quint8 virtualKey)
{
    // The keys of marks by name: a bare mark in a list such as ",, Ctrl+Left" is lost.
    static const QHash<quint8, const char*> names = {
        {0x08, "Backspace"},     {0x09, "Tab"},          {0x0C, "Clear"},
        {0x0D, "Enter"},         {0x10, "Shift"},        {0x11, "Ctrl"},
        {0x12, "Alt"},           {0x13, "Pause"},        {0x14, "Caps Lock"},
        {0x1B, "Escape"},        {0x20, "Space"},        {0x21, "Page Up"},
        {0x22, "Page Down"},     {0x23, "End"},          {0x24, "Home"},
        {0x25, "Left"},          {0x26, "Up"},           {0x27, "Right"},
        {0x28, "Down"},          {0x29, "Select"},       {0x2A, "Printer"},
        {0x2B, "Execute"},       {0x2C, "Print"},        {0x2D, "Insert"},
        {0x2E, "Delete"},        {0x2F, "Help"},         {0x5B, "Super"},
        {0x5C, "Right Super"},   {0x5D, "Menu"},         {0x5F, "Sleep"},
        {0x6A, "Num *"},         {0x6B, "Num +"},        {0x6C, "Num ,"},
        {0x6D, "Num -"},         {0x6E, "Num ."},        {0x6F, "Num /"},
        {0x90, "Num Lock"},      {0x91, "Scroll Lock"},  {0x92, "Num ="},
        {0xA6, "Back"},          {0xA7, "Forward"},      {0xA8, "Refresh"},
        {0xA9, "Stop"},          {0xAA, "Search"},       {0xAB, "Favorites"},
        {0xAC, "Home Page"},     {0xAD, "Volume Mute"},  {0xAE, "Volume Down"},
        {0xAF, "Volume Up"},     {0xB0, "Media Next"},   {0xB1, "Media Previous"},
        {0xB2, "Media Stop"},    {0xB3, "Play/Pause"},   {0xB4, "Mail"},
        {0xB5, "Media"},         {0xB6, "Launch 1"},     {0xB7, "Launch 2"},
        {0xBA, "Semicolon"},     {0xBB, "Equals"},       {0xBC, "Comma"},
        {0xBD, "Minus"},         {0xBE, "Full stop"},    {0xBF, "Slash"},
        {0xC0, "Backquote"},     {0xDB, "Left bracket"}, {0xDC, "Backslash"},
        {0xDD, "Right bracket"}, {0xDE, "Apostrophe"},   {0xE2, "Less than"},
        {0xFA, "Play"},          {0xFB, "Zoom"},
    };
    // The table holds the irregular names; the regular runs of letters, digits, keypad digits and
    // function keys are worked out below.
    if (const auto it = names.find(virtualKey); it != names.end())
        return QString::fromLatin1(*it);
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return QString(QChar(virtualKey));
    if (virtualKey >= 0x60 && virtualKey <= 0x69)
        return QStringLiteral("Num %1").arg(virtualKey - 0x60);
    // 0x87 is F24, the last code FromKeyEvent() gives a function key. For 0x7B the number is 0x7B
    // - 0x70 + 1 = 12.
    if (virtualKey >= kF1 && virtualKey <= 0x87)
        return QStringLiteral("F%1").arg(virtualKey - kF1 + 1);
    // Padded to two digits, so that code 5 reads "Key 0x05". Only the digits pass through
    // toUpper(), which leaves the "0x" in lower case.
    return QStringLiteral("Key 0x%1")
        .arg(QString::number(virtualKey, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}
