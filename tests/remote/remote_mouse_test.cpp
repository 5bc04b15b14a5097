/*
 * Checks what a mouse click on the remote control's picture asks to be sent. Press and Release are
 * given the model, the modifiers and buttons held, and the point, and they return an action with a
 * code, so no window is needed. Tables of cases go through the combinations for each of the two,
 * and single tests cover what a table shows badly: a pointer that moved between press and release,
 * no model, and models with different codes.
 */
#include "protocol/protocol.h"
#include "remote/remote_keys.h"
#include "remote/remote_mouse.h"

#include <gtest/gtest.h>

namespace {

using Action = RemoteMouse::Action;
using Result = RemoteMouse::Result;

// Points on the TMS picture, chosen for what lies under them: kPower and kOkList have a key code
// and an infrared code, kVf has a key without an infrared code, and kNothing has no key.
constexpr QPoint kPower(40, 50);
constexpr QPoint kOkList(100, 327);
constexpr QPoint kVf(30, 550);
constexpr QPoint kNothing(0, 0);

// Serves both tables, so that presses and releases can be described alike.
struct MouseCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons; // held after a press, or still held after a release
    bool doubleClick;
    QPoint point;
    // An empty Result means that nothing is to be sent.
    Result expected;
};

// Test names say enough; the bytes of the case would not.
void PrintTo(const MouseCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Name(const ::testing::TestParamInfo<MouseCase>& info)
{
    return info.param.name;
}

class PressTest : public ::testing::TestWithParam<MouseCase> {};

TEST_P(PressTest, SendsWhatTheHeldKeysAsk)
{
    const MouseCase& c = GetParam();
    // Press is called again for the message because the code is easier to read in hexadecimal.
    // Both calls get the same arguments.
    EXPECT_EQ(
        RemoteMouse::Press(remote::kModelTms, {c.modifiers, c.buttons, c.doubleClick}, c.point),
        c.expected)
        << std::hex
        << RemoteMouse::Press(remote::kModelTms, {c.modifiers, c.buttons, c.doubleClick}, c.point)
               .code;
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// Shift and Ctrl have a meaning only alone, with the left button alone and without a double click.
// Shift then turns power into the switch-off code, and Ctrl asks for the infrared code. Everything
// else sends the plain key code, AltGr included, as it counts as Ctrl with Alt. A Ctrl click on a
// key without an infrared code sends nothing and does not fall back to the key code. The keypad
// modifier is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressTest,
    ::testing::Values(
        MouseCase{"PlainLeft", kNone, Qt::LeftButton, false, kPower, {Action::SendKey, 0x1000A}},
        MouseCase{"ShiftLeftOnPowerIsTheSwitchOff",
                  kShift,
                  Qt::LeftButton,
                  false,
                  kPower,
                  {Action::SendKey, kavelo::kSwitchOffKeyCode}},
        MouseCase{"ShiftRight", kShift, Qt::RightButton, false, kPower, {Action::SendKey, 0x1000A}},
        MouseCase{"ShiftLeftWithRightHeld",
                  kShift,
                  Qt::LeftButton | Qt::RightButton,
                  false,
                  kPower,
                  {Action::SendKey, 0x1000A}},
        MouseCase{
            "ShiftDoubleClick", kShift, Qt::LeftButton, true, kPower, {Action::SendKey, 0x1000A}},
        MouseCase{"ShiftCtrlLeft",
                  kShift | kCtrl,
                  Qt::LeftButton,
                  false,
                  kPower,
                  {Action::SendKey, 0x1000A}},
        MouseCase{
            "AltLeft", Qt::AltModifier, Qt::LeftButton, false, kPower, {Action::SendKey, 0x1000A}},
        MouseCase{
            "MiddleButton", kNone, Qt::MiddleButton, false, kPower, {Action::SendKey, 0x1000A}},
        MouseCase{"CtrlLeftOnOkIsInfrared",
                  kCtrl,
                  Qt::LeftButton,
                  false,
                  kOkList,
                  {Action::SendTFIRCode, 0xF807}},
        MouseCase{"CtrlLeftOnVfSendsNothing", kCtrl, Qt::LeftButton, false, kVf, {}},
        MouseCase{"CtrlLeftBesideTheKeys", kCtrl, Qt::LeftButton, false, kNothing, {}},
        MouseCase{"CtrlRightGoesOverTheSession",
                  kCtrl,
                  Qt::RightButton,
                  false,
                  kOkList,
                  {Action::SendKey, 0x1001E}},
        MouseCase{
            "CtrlDoubleClick", kCtrl, Qt::LeftButton, true, kOkList, {Action::SendKey, 0x1001E}},
        MouseCase{"AltGrIsCtrlAndAlt",
                  Qt::GroupSwitchModifier,
                  Qt::LeftButton,
                  false,
                  kOkList,
                  {Action::SendKey, 0x1001E}},
        MouseCase{"KeypadModifierIsNoKey",
                  Qt::KeypadModifier,
                  Qt::LeftButton,
                  false,
                  kPower,
                  {Action::SendKey, 0x1000A}},
        MouseCase{"BesideTheKeys", kNone, Qt::LeftButton, false, kNothing, {}}),
    Name);

class ReleaseTest : public ::testing::TestWithParam<MouseCase> {};

// A Ctrl click went out as infrared, with no key pressed in the session, so its release has
// nothing to undo.
TEST_P(ReleaseTest, SendsTheReleaseUnlessOnlyCtrlIsHeld)
{
    const MouseCase& c = GetParam();
    EXPECT_EQ(
        RemoteMouse::Release(remote::kModelTms, {c.modifiers, c.buttons, c.doubleClick}, c.point),
        c.expected);
}

// A release is the plain key code with a flag added: 0x1000A becomes 0x0201000A. Ctrl suppresses
// it only if no other modifier and no button is held. Shift changes nothing, so a switch-off click
// is followed by the ordinary release of the power key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseTest,
    ::testing::Values(
        MouseCase{"Plain", kNone, Qt::NoButton, false, kPower, {Action::SendKey, 0x0201000A}},
        MouseCase{"OnlyCtrlEndsACtrlClick", kCtrl, Qt::NoButton, false, kOkList, {}},
        MouseCase{"CtrlWithAButtonStillHeld",
                  kCtrl,
                  Qt::RightButton,
                  false,
                  kOkList,
                  {Action::SendKey, 0x0201001E}},
        MouseCase{"CtrlAndShift",
                  kCtrl | kShift,
                  Qt::NoButton,
                  false,
                  kOkList,
                  {Action::SendKey, 0x0201001E}},
        MouseCase{"ShiftAddsNoShiftClickFlag",
                  kShift,
                  Qt::NoButton,
                  false,
                  kPower,
                  {Action::SendKey, 0x0201000A}},
        MouseCase{"OutsideEveryKey", kNone, Qt::NoButton, false, kNothing, {}}),
    Name);

// Nothing is remembered from the press. Pressed on power and released on OK, the mouse gives
// 0x1000A and then the release of 0x1001E, not that of the key that was pressed.
TEST(RemoteMouse, ReleaseIsLookedUpWhereThePointerIs)
{
    const RemoteMouse::Held left{Qt::NoModifier, Qt::LeftButton};
    const RemoteMouse::Held none{Qt::NoModifier, Qt::NoButton};
    EXPECT_EQ(RemoteMouse::Press(remote::kModelTms, left, kPower).code, 0x1000Au);
    EXPECT_EQ(RemoteMouse::Release(remote::kModelTms, none, kOkList).code,
              0x1001Eu | kavelo::kKeyReleaseFlag);
}

// The point lies on a key of the TMS, so it is the missing model alone that leaves the result
// empty.
TEST(RemoteMouse, NoModelTakesNoClicks)
{
    const RemoteMouse::Held left{Qt::NoModifier, Qt::LeftButton};
    EXPECT_EQ(RemoteMouse::Press(remote::kNoModel, left, kPower), Result{});
    EXPECT_EQ(RemoteMouse::Release(remote::kNoModel, {}, kPower), Result{});
}

// Both models use the same picture and the same point. The code differs because it is looked up by
// model and not by picture.
TEST(RemoteMouse, ModelChoosesTheCodes)
{
    const RemoteMouse::Held left{Qt::NoModifier, Qt::LeftButton};
    EXPECT_EQ(RemoteMouse::Press(remote::kModelTf7100Hd, left, QPoint(30, 480)).code, 0x10047u);
    EXPECT_EQ(RemoteMouse::Press(remote::kModelTms, left, QPoint(30, 480)).code, 0x1003Fu);
}

} // namespace
