#include "remote/direct_mode.h"
#include "remote/keyboard_router.h"
#include "session/key_sender.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

class FakeHost : public KeySender {
public:
    bool CommConnected() const override { return connected; }
    void SendKey(quint32 code) override
    {
        sent.append(QStringLiteral("key %1").arg(code, 8, 16, QChar(u'0')));
    }
    void SendDirectKey(quint32 code) override
    {
        sent.append(QStringLiteral("direct %1").arg(code, 4, 16, QChar(u'0')));
    }
    void PasteNumbers() { sent.append(QStringLiteral("paste")); }

    bool connected = true;
    QStringList sent;
};

// One synthetic key event: "+" press, "-" release, "r" marks an auto-repeat.
struct Key {
    char what; // '+', '-', 'R' (auto-repeat press), 'r' (auto-repeat release)
    int qtKey;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = QString();
    quint32 scanCode = 0;
    ulong time = 0; // the X server's time stamp
};

class KeyboardRouterTest : public ::testing::Test {
protected:
    KeyboardRouterTest()
    {
        router.Maps().SetCode(0x26, false, 0x10012); // Up
        router.Maps().SetCode(0x4D, false, 0x1001C); // M
        router.Maps().SetCode(0x50, true, 0x1000A);  // Ctrl+P
        router.Maps().SetCode(0x37, true, 0x10007);  // Ctrl+7
        router.Maps().SetAltGrCharacter(0x37, '{');
        router.SetPasteNumbers([this] { host.PasteNumbers(); });
    }

    // Feeds the events; gives what each answered (d: dropped, p: passed).
    QString Feed(const QList<Key>& keys)
    {
        QString answers;
        for (const Key& k : keys) {
            const bool press = k.what == '+' || k.what == 'R';
            const bool repeat = k.what == 'R' || k.what == 'r';
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, k.qtKey, k.modifiers,
                            k.scanCode, 0, 0, k.text, repeat);
            event.setTimestamp(k.time);
            answers += router.KeyEvent(event) ? u'd' : u'p';
        }
        return answers;
    }

    FakeHost host;
    DirectMode direct;
    KeyboardRouter router{host, direct};
};

TEST_F(KeyboardRouterTest, HeldKeyOnX11SendsHeldFlagOnceAndOneRelease)
{
    const QList<Key> keys = {{'+', Qt::Key_Up}, {'r', Qt::Key_Up}, {'R', Qt::Key_Up},
                             {'r', Qt::Key_Up}, {'R', Qt::Key_Up}, {'-', Qt::Key_Up}};
    EXPECT_EQ(Feed(keys), "dddddd");
    EXPECT_EQ(host.sent, QStringList({"key 00010012", "key 01010012", "key 00010012",
                                      "key 00010012", "key 02010012"}));
    EXPECT_FALSE(router.HeldFlagSent());
}

TEST_F(KeyboardRouterTest, SecondPressWithoutReleaseIsARepeatToo)
{
    Feed({{'+', Qt::Key_Up}, {'+', Qt::Key_Up}});
    EXPECT_TRUE(router.HeldFlagSent());
    EXPECT_EQ(host.sent, QStringList({"key 00010012", "key 01010012", "key 00010012"}));
}

TEST_F(KeyboardRouterTest, LosingTheKeyboardReleasesTheHeldKeyOnce)
{
    Feed({{'+', Qt::Key_Up}, {'R', Qt::Key_Up}});
    router.ReleaseHeldKeys();
    EXPECT_FALSE(router.HeldFlagSent());
    EXPECT_EQ(host.sent.last(), "key 02010012");
    host.sent.clear();
    // The real release, should it still arrive, is not sent a second time; nothing else is held.
    EXPECT_EQ(Feed({{'-', Qt::Key_Up}}), "d");
    router.ReleaseHeldKeys();
    EXPECT_TRUE(host.sent.isEmpty());
    // The next hold is a fresh one.
    Feed({{'+', Qt::Key_Up}, {'-', Qt::Key_Up}});
    EXPECT_EQ(host.sent, QStringList({"key 00010012", "key 02010012"}));
}

// With releases deferred (X11), a release at once followed by a press of the same key is no
// release; one stamped later, or another key, lets it go out.
struct DeferCase {
    const char* name;
    QList<Key> keys;
    bool pendingAtEnd;
    QStringList sent; // after the pending release, if any, has been sent
};

void PrintTo(const DeferCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeferTest : public KeyboardRouterTest, public ::testing::WithParamInterface<DeferCase> {};

TEST_P(DeferTest, JoinsOnlyARepeatPair)
{
    const DeferCase& c = GetParam();
    router.SetDeferReleases(true);
    Feed(c.keys);
    EXPECT_EQ(router.ReleasePending(), c.pendingAtEnd);
    router.SendPendingRelease();
    EXPECT_EQ(host.sent, c.sent);
    EXPECT_FALSE(router.ReleasePending());
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;

INSTANTIATE_TEST_SUITE_P(
    Cases, DeferTest,
    ::testing::Values(
        DeferCase{"TornRepeatPair",
                  {{'+', Qt::Key_Up, kNone, {}, 0, 100},
                   {'-', Qt::Key_Up, kNone, {}, 0, 600},
                   {'+', Qt::Key_Up, kNone, {}, 0, 600},
                   {'+', Qt::Key_Up, kNone, {}, 0, 640},
                   {'-', Qt::Key_Up, kNone, {}, 0, 700}},
                  true,
                  {"key 00010012", "key 01010012", "key 00010012", "key 00010012", "key 02010012"}},
        DeferCase{"PressedAgainLater",
                  {{'+', Qt::Key_Up, kNone, {}, 0, 100},
                   {'-', Qt::Key_Up, kNone, {}, 0, 200},
                   {'+', Qt::Key_Up, kNone, {}, 0, 280},
                   {'-', Qt::Key_Up, kNone, {}, 0, 350}},
                  true,
                  {"key 00010012", "key 02010012", "key 00010012", "key 02010012"}},
        DeferCase{"AnotherKeyLetsItGo",
                  {{'+', Qt::Key_Up, kNone, {}, 0, 100},
                   {'-', Qt::Key_Up, kNone, {}, 0, 200},
                   {'+', Qt::Key_M, kNone, {}, 0, 200}},
                  false,
                  {"key 00010012", "key 02010012", "key 0001001c"}},
        DeferCase{"UnmappedKeyWaitsForNothing",
                  {{'+', Qt::Key_Q, kNone, {}, 0, 100}, {'-', Qt::Key_Q, kNone, {}, 0, 200}},
                  false,
                  {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(KeyboardRouterTest, LosingTheKeyboardSendsAPendingRelease)
{
    router.SetDeferReleases(true);
    Feed({{'+', Qt::Key_Up}, {'-', Qt::Key_Up}});
    router.ReleaseHeldKeys();
    EXPECT_EQ(host.sent, QStringList({"key 00010012", "key 02010012"}));
    EXPECT_FALSE(router.ReleasePending());
}

// Keys held when the session ended belong to it: the next session gets neither their repeats nor
// their releases, only new presses.
TEST_F(KeyboardRouterTest, KeysHeldAtASessionsEndSendNothingToTheNext)
{
    router.SetDeferReleases(true);
    // Up held and repeating; M let go, its release waiting for a repeat that does not come.
    Feed({{'+', Qt::Key_Up}, {'R', Qt::Key_Up}, {'+', Qt::Key_M}, {'-', Qt::Key_M}});
    host.connected = false;
    router.ForgetHeldKeys();
    EXPECT_FALSE(router.ReleasePending());
    EXPECT_FALSE(router.HeldFlagSent());
    host.connected = true; // the next session
    host.sent.clear();
    EXPECT_EQ(Feed({{'R', Qt::Key_Up}, {'r', Qt::Key_Up}, {'R', Qt::Key_Up}, {'-', Qt::Key_Up}}),
              "dddd");
    EXPECT_TRUE(host.sent.isEmpty());
    EXPECT_EQ(Feed({{'+', Qt::Key_Up}, {'-', Qt::Key_Up}, {'+', Qt::Key_M}, {'-', Qt::Key_M}}),
              "dddd");
    router.SendPendingRelease();
    EXPECT_EQ(host.sent,
              QStringList({"key 00010012", "key 02010012", "key 0001001c", "key 0201001c"}));

    // Let go while no session was open: the first press of the next one is a new one.
    Feed({{'+', Qt::Key_Up}});
    host.connected = false;
    router.ForgetHeldKeys();
    Feed({{'-', Qt::Key_Up}});
    host.connected = true;
    host.sent.clear();
    Feed({{'+', Qt::Key_Up}});
    EXPECT_EQ(host.sent, QStringList({"key 00010012"}));
    Feed({{'-', Qt::Key_Up}});

    // A character that AltGr typed in Direct mode: its repeats type nothing into the next session.
    direct.Set(true);
    Feed({{'+', Qt::Key_AltGr}, {'+', Qt::Key_BraceLeft, {}, "{", 16}, {'-', Qt::Key_AltGr}});
    host.connected = false;
    router.ForgetHeldKeys();
    host.connected = true;
    host.sent.clear();
    Feed({{'R', Qt::Key_7, {}, "7", 16}, {'-', Qt::Key_7, {}, "7", 16}});
    EXPECT_TRUE(host.sent.isEmpty());
    Feed({{'+', Qt::Key_7, {}, "7", 16}});
    EXPECT_EQ(host.sent, QStringList({"direct 0037"}));
}

// A key pressed in a box or menu and let go after it closed is no key of the PVR; AltGr let go
// in another program is forgotten when the program loses the keyboard.
TEST_F(KeyboardRouterTest, KeysAndAltGrOfOtherWindowsStayThere)
{
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    router.Maps().SetCode(0x1B, false, 0x10017);
    router.KeyElsewhere(escape);
    EXPECT_EQ(Feed({{'-', Qt::Key_Escape}}), "d");
    EXPECT_TRUE(host.sent.isEmpty());
    // The next press and release are the PVR's again.
    Feed({{'+', Qt::Key_Escape}, {'-', Qt::Key_Escape}});
    EXPECT_EQ(host.sent, QStringList({"key 00010017", "key 02010017"}));
    host.sent.clear();

    Feed({{'+', Qt::Key_AltGr, Qt::GroupSwitchModifier}});
    router.ResetModifiers();
    Feed({{'+', Qt::Key_Up}, {'-', Qt::Key_Up}});
    EXPECT_EQ(host.sent, QStringList({"key 00010012", "key 02010012"}));
}

// Alt+Return is the program's; with the Alt key let go first, the release of Return arrives
// without it and must not go out as the release of a key never pressed on the PVR.
TEST_F(KeyboardRouterTest, APressLeftToTheProgramSendsNoRelease)
{
    router.Maps().SetCode(0x0D, false, 0x1001E);
    const QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Return, Qt::AltModifier);
    ASSERT_FALSE(router.TakesShortcut(shortcut));
    router.PressLeftToTheProgram(shortcut);
    EXPECT_EQ(Feed({{'-', Qt::Key_Alt, Qt::AltModifier}, {'-', Qt::Key_Return}}), "pd");
    EXPECT_TRUE(host.sent.isEmpty());
    Feed({{'+', Qt::Key_Return}, {'-', Qt::Key_Return}});
    EXPECT_EQ(host.sent, QStringList({"key 0001001e", "key 0201001e"}));
}

struct RouteCase {
    const char* name;
    bool connected;
    bool direct;
    QList<Key> keys;
    QString answers;
    QStringList sent;
};

// Test names say enough; the bytes of the case would not.
void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.name;
}

class RouteTest : public KeyboardRouterTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, SendsAndDrops)
{
    const RouteCase& c = GetParam();
    host.connected = c.connected;
    direct.Set(c.direct);
    EXPECT_EQ(Feed(c.keys), c.answers);
    EXPECT_EQ(host.sent, c.sent);
}

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kAltGr = Qt::GroupSwitchModifier;

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteTest,
    ::testing::Values(
        RouteCase{"MappedKey",
                  true,
                  false,
                  {{'+', Qt::Key_M, {}, "m"}, {'-', Qt::Key_M, {}, "m"}},
                  "dd",
                  {"key 0001001c", "key 0201001c"}},
        RouteCase{"UnmappedKeySwallowedWhileConnected",
                  true,
                  false,
                  {{'+', Qt::Key_Q, {}, "q"}, {'-', Qt::Key_Q, {}, "q"}},
                  "dd",
                  {}},
        RouteCase{"EverythingPassesWhileNotConnected",
                  false,
                  false,
                  {{'+', Qt::Key_Up}, {'-', Qt::Key_Up}, {'+', Qt::Key_V, kCtrl, "\x16"}},
                  "ppp",
                  {}},
        RouteCase{"AltCombinationsAreTheSystems",
                  true,
                  false,
                  {{'+', Qt::Key_Alt, Qt::AltModifier}, {'+', Qt::Key_F, Qt::AltModifier, "f"}},
                  "pp",
                  {}},
        RouteCase{"CtrlVPastesOnPressOnly",
                  true,
                  false,
                  {{'+', Qt::Key_V, kCtrl, "\x16"}, {'-', Qt::Key_V, kCtrl, "\x16"}},
                  "dd",
                  {"paste"}},
        RouteCase{"CtrlVPastesInDirectMode",
                  true,
                  true,
                  {{'+', Qt::Key_V, kCtrl, "\x16"}},
                  "d",
                  {"paste"}},
        RouteCase{"CtrlPUsesTheCtrlMap",
                  true,
                  false,
                  {{'+', Qt::Key_P, kCtrl, "\x10"}},
                  "d",
                  {"key 0001000a"}},
        RouteCase{"CtrlPInDirectModeToo",
                  true,
                  true,
                  {{'+', Qt::Key_P, kCtrl, "\x10"}},
                  "d",
                  {"key 0001000a"}},
        RouteCase{"DirectLetter",
                  true,
                  true,
                  {{'+', Qt::Key_A, {}, "a"}, {'-', Qt::Key_A, {}, "a"}},
                  "dp",
                  {"direct 0061"}},
        RouteCase{
            "DirectShiftedLetter",
            true,
            true,
            {{'+', Qt::Key_Shift, Qt::ShiftModifier}, {'+', Qt::Key_A, Qt::ShiftModifier, "A"}},
            "pd",
            {"direct 0041"}},
        RouteCase{"DirectEnterAndBackspaceAsCharacters",
                  true,
                  true,
                  {{'+', Qt::Key_Return, {}, "\r"}, {'+', Qt::Key_Backspace, {}, "\b"}},
                  "dd",
                  {"direct 000d", "direct 0008"}},
        RouteCase{"DirectSpecialKeys",
                  true,
                  true,
                  {{'+', Qt::Key_Delete, {}, "\x7f"},
                   {'+', Qt::Key_F5},
                   {'+', Qt::Key_Tab, {}, "\t"},
                   {'+', Qt::Key_Up},
                   {'+', Qt::Key_PageDown},
                   {'+', Qt::Key_Insert},
                   {'-', Qt::Key_F5}},
                  "ddddddp",
                  {"direct 007f", "direct 0174", "direct 0009", "direct 0126", "direct 0122",
                   "direct 012d"}},
        RouteCase{"DirectKeysThatTypeNothingPass", true, true, {{'+', Qt::Key_CapsLock}}, "p", {}},
        RouteCase{
            "AltGr7InDirectModeTypesItsCharacter",
            true,
            true,
            {{'+', Qt::Key_BraceLeft, kAltGr, "{", 16}, {'-', Qt::Key_BraceLeft, kAltGr, "{", 16}},
            "dd",
            {"direct 007b"}},
        RouteCase{"AltGr7OutsideDirectModeUsesTheCtrlMap",
                  true,
                  false,
                  {{'+', Qt::Key_7, kAltGr, "{"}},
                  "d",
                  {"key 00010007"}},
        // Qt reports the release of a modifier key with that modifier still set.
        RouteCase{"AltGrKeyHeldCountsAsCtrlAlt",
                  true,
                  true,
                  {{'+', Qt::Key_AltGr},
                   {'+', Qt::Key_BraceLeft, {}, "{", 16},
                   {'-', Qt::Key_AltGr},
                   {'+', Qt::Key_A, {}, "a"}},
                  "dddd",
                  {"direct 007b", "direct 0061"}},
        RouteCase{"AltGrWithoutMappingSendsNothing",
                  true,
                  true,
                  {{'+', Qt::Key_8, kAltGr, "["}},
                  "d",
                  {}}),
    [](const auto& p) { return std::string(p.param.name); });

// A key held down goes on as its press began, whatever modifier goes up or down meanwhile: its
// repeats and its release send what the press sent, and a release whose press sent nothing
// sends nothing.
INSTANTIATE_TEST_SUITE_P(
    HeldKeys, RouteTest,
    ::testing::Values(RouteCase{"CtrlLetGoFirstReleasesTheCtrlCode",
                                true,
                                false,
                                {{'+', Qt::Key_Control, kCtrl},
                                 {'+', Qt::Key_P, kCtrl, "\x10"},
                                 {'-', Qt::Key_Control, kCtrl},
                                 {'R', Qt::Key_P, {}, "p"},
                                 {'-', Qt::Key_P, {}, "p"}},
                                "ddddd",
                                {"key 0001000a", "key 0101000a", "key 0001000a", "key 0201000a"}},
                      RouteCase{"CtrlLetGoFirstInDirectMode",
                                true,
                                true,
                                {{'+', Qt::Key_Control, kCtrl},
                                 {'+', Qt::Key_P, kCtrl, "\x10"},
                                 {'-', Qt::Key_Control, kCtrl},
                                 {'-', Qt::Key_P, {}, "p"}},
                                "ddpd",
                                {"key 0001000a", "key 0201000a"}},
                      RouteCase{"CtrlComingDuringAHoldChangesNothing",
                                true,
                                false,
                                {{'+', Qt::Key_7, {}, "7"},
                                 {'+', Qt::Key_Up},
                                 {'+', Qt::Key_Control, kCtrl},
                                 {'R', Qt::Key_Up, kCtrl},
                                 {'-', Qt::Key_Up, kCtrl},
                                 {'-', Qt::Key_7, kCtrl, "7"}},
                                "dddddd",
                                {"key 00010012", "key 01010012", "key 00010012", "key 02010012"}},
                      RouteCase{"AltComingDuringAHoldIsNoMenuKey",
                                true,
                                false,
                                {{'+', Qt::Key_Up},
                                 {'+', Qt::Key_Alt, Qt::AltModifier},
                                 {'-', Qt::Key_Up, Qt::AltModifier}},
                                "dpd",
                                {"key 00010012", "key 02010012"}},
                      RouteCase{"AltGrLetGoFirstReleasesTheCtrlCode",
                                true,
                                false,
                                {{'+', Qt::Key_AltGr},
                                 {'+', Qt::Key_BraceLeft, {}, "{", 16},
                                 {'-', Qt::Key_AltGr},
                                 {'-', Qt::Key_7, {}, "7", 16}},
                                "dddd",
                                {"key 00010007", "key 02010007"}},
                      RouteCase{"AltGrLetGoFirstInDirectModeKeepsTyping",
                                true,
                                true,
                                {{'+', Qt::Key_AltGr},
                                 {'+', Qt::Key_BraceLeft, {}, "{", 16},
                                 {'-', Qt::Key_AltGr},
                                 {'R', Qt::Key_7, {}, "7", 16},
                                 {'-', Qt::Key_7, {}, "7", 16},
                                 {'+', Qt::Key_7, {}, "7", 16}},
                                "dddddd",
                                {"direct 007b", "direct 007b", "direct 0037"}},
                      RouteCase{"ReleaseOfATypedKeySendsNoCtrlCode",
                                true,
                                true,
                                {{'+', Qt::Key_P, {}, "p"},
                                 {'+', Qt::Key_Control, kCtrl},
                                 {'-', Qt::Key_P, kCtrl, "\x10"}},
                                "ddd",
                                {"direct 0070"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A key held for the PVR and let go while a box of the program has the keyboard.
TEST_F(KeyboardRouterTest, AHeldKeyLetGoInABoxIsReleased)
{
    Feed({{'+', Qt::Key_Up}});
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    router.KeyElsewhere(repeat);
    EXPECT_EQ(host.sent, QStringList({"key 00010012"}));
    router.KeyElsewhere(release);
    EXPECT_EQ(host.sent, QStringList({"key 00010012", "key 02010012"}));
    // Nothing stays held: the next press is a fresh one.
    Feed({{'+', Qt::Key_Up}, {'-', Qt::Key_Up}});
    EXPECT_EQ(host.sent.mid(2), QStringList({"key 00010012", "key 02010012"}));
}

// The repeats of a held key are no shortcuts of the program, whatever modifier came meanwhile.
TEST_F(KeyboardRouterTest, AHeldKeysRepeatsAreNoShortcuts)
{
    router.Maps().SetCode(0x0D, false, 0x1001E);
    const QKeyEvent altReturn(QEvent::ShortcutOverride, Qt::Key_Return, Qt::AltModifier);
    EXPECT_FALSE(router.TakesShortcut(altReturn));
    Feed({{'+', Qt::Key_Return}});
    EXPECT_TRUE(router.TakesShortcut(altReturn));
    Feed({{'-', Qt::Key_Return}});
    EXPECT_FALSE(router.TakesShortcut(altReturn));
}

TEST_F(KeyboardRouterTest, ShortcutsGiveWayWhileConnected)
{
    const auto takes = [&](int key, Qt::KeyboardModifiers mods, const QString& text) {
        const QKeyEvent event(QEvent::ShortcutOverride, key, mods, text);
        return router.TakesShortcut(event);
    };
    EXPECT_TRUE(takes(Qt::Key_V, Qt::ControlModifier, "\x16"));
    EXPECT_TRUE(takes(Qt::Key_Q, Qt::NoModifier, "q"));
    EXPECT_FALSE(takes(Qt::Key_F, Qt::AltModifier, "f"));
    direct.Set(true);
    EXPECT_TRUE(takes(Qt::Key_A, Qt::NoModifier, "a"));
    EXPECT_TRUE(takes(Qt::Key_F5, Qt::NoModifier, QString()));
    EXPECT_FALSE(takes(Qt::Key_Shift, Qt::ShiftModifier, QString()));
    host.connected = false;
    EXPECT_FALSE(takes(Qt::Key_V, Qt::ControlModifier, "\x16"));
}

// With no key event at all, by virtual keys: what a program without windows types. Direct mode
// is read from its model at each key.
TEST_F(KeyboardRouterTest, VirtualKeysTypeWithoutKeyEvents)
{
    direct.Set(true);
    EXPECT_TRUE(router.KeyDown(0x41, QStringLiteral("a")));
    EXPECT_FALSE(router.KeyUp(0x41));
    EXPECT_TRUE(router.KeyDown(0x74));  // F5
    EXPECT_FALSE(router.KeyDown(0x10)); // Shift types nothing: left to the focused control
    router.KeyUp(0x10);
    // Ctrl goes through the keymaps, Direct mode or not.
    router.KeyDown(0x11);
    EXPECT_TRUE(router.KeyDown(0x50, QStringLiteral("\x10"), Qt::ControlModifier));
    router.KeyUp(0x50, Qt::ControlModifier);
    router.KeyUp(0x11);
    direct.Set(false);
    EXPECT_TRUE(router.KeyDown(0x26, QString())); // Up
    EXPECT_TRUE(router.KeyUp(0x26));
    EXPECT_EQ(host.sent, QStringList({"direct 0061", "direct 0174", "key 0001000a", "key 0201000a",
                                      "key 00010012", "key 02010012"}));
}

TEST(KeyboardRouter, DirectSpecialKeysFollowTheRule)
{
    EXPECT_EQ(KeyboardRouter::DirectSpecialKey(0x09), 0x0009u);
    EXPECT_EQ(KeyboardRouter::DirectSpecialKey(0x2E), 0x007Fu);
    for (quint8 vk : {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2D})
        EXPECT_EQ(KeyboardRouter::DirectSpecialKey(vk), 0x100u + vk);
    for (quint8 vk = 0x70; vk <= 0x7B; ++vk)
        EXPECT_EQ(KeyboardRouter::DirectSpecialKey(vk), 0x100u + vk);
    for (quint8 vk : {0x08, 0x0D, 0x1B, 0x20, 0x29, 0x2C, 0x41, 0x6F, 0x7C})
        EXPECT_EQ(KeyboardRouter::DirectSpecialKey(vk), 0u) << int(vk);
}

} // namespace
