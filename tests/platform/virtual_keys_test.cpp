/*
 * Feeds combinations of key, modifiers and scan code to VirtualKeys::FromKeyEvent and compares the
 * results with Windows virtual-key codes, one named test for each table row. Several rows share a
 * key or a scan code and differ elsewhere, which shows which input decides. Further tests check
 * how modifier flags are read as Ctrl, Alt and AltGr, and what display names the codes get, the
 * last one over the whole 8-bit range.
 */
#include "platform/virtual_keys.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

namespace {

struct VkCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode; // X11 key code; 0 where the platform gives none
    // 0 stands for a key that has no code, as in the rows for an unknown key and for an umlaut
    // without a scan code.
    int expected;
};

// Test names say enough; the bytes of the case would not.
void PrintTo(const VkCase& c, std::ostream* os)
{
    *os << c.name;
}

class VirtualKeysTest : public ::testing::TestWithParam<VkCase> {};

TEST_P(VirtualKeysTest, GivesTheWindowsCode)
{
    const VkCase& c = GetParam();
    EXPECT_EQ(int(VirtualKeys::FromKeyEvent(c.key, c.modifiers, c.scanCode, 0)), c.expected);
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

// For symbols the scan code decides: 16 gives 0x37 for a slash with Shift and for a brace with
// AltGr. Without a scan code the exclamation mark falls back to the US position, 0x31, while the
// umlaut has no such fallback and gives 0. The keypad modifier separates 0x6B from 0xBB for the
// same plus key. The row names become test names, so they must be unique and hold letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeysTest,
    ::testing::Values(
        VkCase{"Letter", Qt::Key_P, kNone, 0, 0x50},
        VkCase{"LetterWithCtrl", Qt::Key_V, Qt::ControlModifier, 55, 0x56},
        // Letters follow the layout: Z where the layout puts it.
        VkCase{"LetterFollowsLayout", Qt::Key_Z, kNone, 29, 0x5A},
        VkCase{"Digit", Qt::Key_7, kNone, 16, 0x37},
        VkCase{"FunctionKeys", Qt::Key_F5, kNone, 71, 0x74},
        VkCase{"F12", Qt::Key_F12, kNone, 96, 0x7B}, VkCase{"Up", Qt::Key_Up, kNone, 111, 0x26},
        VkCase{"PageUp", Qt::Key_PageUp, kNone, 0, 0x21},
        VkCase{"Return", Qt::Key_Return, kNone, 36, 0x0D},
        VkCase{"KeypadEnter", Qt::Key_Enter, kPad, 104, 0x0D},
        VkCase{"Escape", Qt::Key_Escape, kNone, 9, 0x1B},
        VkCase{"Space", Qt::Key_Space, kNone, 65, 0x20},
        VkCase{"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, 23, 0x09},
        VkCase{"Delete", Qt::Key_Delete, kNone, 119, 0x2E},
        VkCase{"Keypad5", Qt::Key_5, kPad, 84, 0x65},
        VkCase{"KeypadPlus", Qt::Key_Plus, kPad, 86, 0x6B},
        VkCase{"KeypadMinus", Qt::Key_Minus, kPad, 82, 0x6D},
        VkCase{"KeypadHomeWithoutNumLock", Qt::Key_Home, kPad, 79, 0x24},
        VkCase{"PlusOfTheMainBlock", Qt::Key_Plus, Qt::ShiftModifier, 21, 0xBB},
        VkCase{"MinusWithoutScanCode", Qt::Key_Minus, kNone, 0, 0xBD},
        VkCase{"ShiftedDigitUs", Qt::Key_Exclam, Qt::ShiftModifier, 0, 0x31},
        // A layout's symbol on the 7 key is still the 7 key.
        VkCase{"ShiftedSymbolByPosition", Qt::Key_Slash, Qt::ShiftModifier, 16, 0x37},
        VkCase{"AltGrSymbolByPosition", Qt::Key_BraceLeft, Qt::GroupSwitchModifier, 16, 0x37},
        VkCase{"AltGrLetterByPosition", Qt::Key_At, Qt::GroupSwitchModifier, 24, 0x51},
        VkCase{"UmlautByPosition", Qt::Key_Adiaeresis, kNone, 48, 0xDE},
        VkCase{"ExtraKeyOfEuropeanBoards", Qt::Key_Less, kNone, 94, 0xE2},
        VkCase{"Modifiers", Qt::Key_Control, Qt::ControlModifier, 37, 0x11},
        VkCase{"VolumeUp", Qt::Key_VolumeUp, kNone, 123, 0xAF},
        VkCase{"UnknownKey", Qt::Key_unknown, kNone, 0, 0},
        VkCase{"UmlautWithoutScanCode", Qt::Key_Adiaeresis, kNone, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VirtualKeys, AltGrIsCtrlAndAlt)
{
    // The group switch flag alone counts as both Ctrl and Alt, and the other way round the pair
    // Ctrl+Alt counts as AltGr; Alt by itself does not.
    EXPECT_TRUE(VirtualKeys::IsCtrlDown(Qt::GroupSwitchModifier));
    EXPECT_TRUE(VirtualKeys::IsAltDown(Qt::GroupSwitchModifier));
    EXPECT_TRUE(VirtualKeys::IsAltGr(Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(VirtualKeys::IsAltGr(Qt::AltModifier));
    EXPECT_FALSE(VirtualKeys::IsCtrlDown(Qt::ShiftModifier | Qt::MetaModifier));
}

TEST(VirtualKeys, NamesAsTheKeyCapsSayThem)
{
    // Punctuation is spelled out as words, and codes without a name become "Key 0x" with two
    // hexadecimal digits, zero included, as in 0x07.
    const std::pair<quint8, const char*> cases[] = {
        {0x0D, "Enter"},    {0x26, "Up"},       {0x21, "Page Up"},   {0x41, "A"},
        {0x37, "7"},        {0x66, "Num 6"},    {0x6B, "Num +"},     {0x70, "F1"},
        {0x87, "F24"},      {0xBB, "Equals"},   {0xDC, "Backslash"}, {0xAF, "Volume Up"},
        {0xE5, "Key 0xE5"}, {0x07, "Key 0x07"}, {0xBC, "Comma"},     {0xBE, "Full stop"},
    };
    // The cast makes a failure print the code as a number; a quint8 would be streamed as a
    // character.
    for (const auto& [vk, name] : cases)
        EXPECT_EQ(VirtualKeys::Name(vk).toStdString(), name) << int(vk);
}

// A name of marks alone would be lost in a list such as "Rewind - keyboard: ,, Ctrl+Left".
TEST(VirtualKeys, EveryNameHasALetterOrDigit)
{
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would not end.
    for (int vk = 0; vk < 256; ++vk) {
        const QString name = VirtualKeys::Name(quint8(vk));
        EXPECT_TRUE(
            std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            << vk << " " << name.toStdString();
    }
}

} // namespace
