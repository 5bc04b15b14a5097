/*
 * Feeds remote-control key codes and typed characters to an OsdModel and checks the state it ends
 * in, then draws such models with OsdRenderer and checks the pixels. PressAll merges the reactions
 * of a key sequence, so a test can judge a whole sequence at once. A table of cases covers channel
 * entry, single tests cover menu, renaming, power and clock, and the Rendering fixture pairs one
 * model with one renderer. Each test begins with a fresh model on channel 1, out of standby, at
 * 20:15, and many expected values follow from that start.
 */
#include "block_encoder.h"
#include "osd_model.h"
#include "osd_renderer.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

using namespace kavelo;

namespace {

// Relies on the digit key codes being consecutive, so n has to stay within 0 to 9.
constexpr quint32 Digit(int n)
{
    return pvrkey::kDigit0 + quint32(n);
}

// One changed press is enough to set the merged flag, and later presses without effect do not
// clear it. Notices are joined in the order of the presses.
OsdModel::Reaction PressAll(OsdModel* model, const std::vector<quint32>& keys)
{
    OsdModel::Reaction all;
    for (quint32 key : keys) {
        const OsdModel::Reaction r = model->PressKey(key);
        all.changed = all.changed || r.changed;
        all.notices += r.notices;
    }
    return all;
}

// QRect::bottom() and right() are inclusive, hence the <= in both loops. The mask drops alpha, so
// a black pixel counts as transparent whatever its alpha byte holds. The area must lie inside the
// picture.
int OpaquePixels(const QImage& picture, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (picture.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
}

struct ChannelCase {
    const char* name;
    std::vector<quint32> keys;
    int channel;
    // Digits still waiting for a second one; empty once the entry is settled or dropped.
    const char* pending;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChannelCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChannelEntry : public ::testing::TestWithParam<ChannelCase> {};

// A new model is already on channel 1, so FirstDigitWaits shows through the pending "1" that the
// digit was taken. In HeldRepeats the press goes from 1 to 2 and the held code to 3.
TEST_P(ChannelEntry, DigitsAndSteps)
{
    OsdModel model;
    PressAll(&model, GetParam().keys);
    EXPECT_EQ(model.Channel(), GetParam().channel);
    EXPECT_EQ(model.PendingDigits(), QString::fromUtf8(GetParam().pending));
}

// 20 channels: a digit that cannot start a two-digit channel switches at once.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChannelEntry,
    ::testing::Values(
        ChannelCase{"FirstDigitWaits", {Digit(1)}, 1, "1"},
        ChannelCase{"TwoDigits", {Digit(1), Digit(2)}, 12, ""},
        ChannelCase{"LastChannel", {Digit(2), Digit(0)}, 20, ""},
        ChannelCase{"DigitWithoutSecond", {Digit(5)}, 5, ""},
        ChannelCase{"LeadingZero", {Digit(0), Digit(7)}, 7, ""},
        ChannelCase{"NoSuchChannel", {Digit(5), Digit(2), Digit(5)}, 5, ""},
        ChannelCase{"OkCommits", {Digit(2), pvrkey::kOk}, 2, ""},
        ChannelCase{"ExitDrops", {Digit(1), pvrkey::kExit}, 1, ""},
        ChannelCase{"DownWraps", {pvrkey::kChannelDown}, 20, ""},
        ChannelCase{"UpWraps", {Digit(2), Digit(0), pvrkey::kRingUp}, 1, ""},
        ChannelCase{"RingDown", {Digit(9), pvrkey::kRingDown}, 8, ""},
        ChannelCase{"ReleaseIgnored", {pvrkey::kChannelUp | kKeyReleaseFlag}, 1, ""},
        ChannelCase{"HeldRepeats", {pvrkey::kChannelUp, pvrkey::kChannelUp | kKeyHeldFlag}, 3, ""},
        ChannelCase{"ShiftClickActs", {pvrkey::kChannelUp | kShiftClickFlag}, 2, ""},
        ChannelCase{"MenuTakesArrows", {pvrkey::kMenu, pvrkey::kRingDown}, 1, ""},
        ChannelCase{"StandbyIgnoresKeys", {pvrkey::kPower, Digit(5)}, 1, ""}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(OsdModel, MenuMovesAndWraps)
{
    OsdModel model;
    PressAll(&model, {pvrkey::kMenu});
    EXPECT_EQ(model.Screen(), OsdScreen::Menu);
    PressAll(&model, {pvrkey::kRingUp});
    EXPECT_EQ(model.MenuIndex(), model.MenuEntries().size() - 1);
    // From the last entry the first step wraps to 0 and the second reaches 1.
    PressAll(&model, {pvrkey::kRingDown, pvrkey::kRingDown});
    EXPECT_EQ(model.MenuIndex(), 1);
    PressAll(&model, {pvrkey::kOk});
    EXPECT_TRUE(model.InfoVisible());
    // The ring key must not move the selection under the open info, so the index is still 1
    // afterwards.
    PressAll(&model, {pvrkey::kRingDown, pvrkey::kExit});
    EXPECT_FALSE(model.InfoVisible());
    EXPECT_EQ(model.MenuIndex(), 1);
    PressAll(&model, {pvrkey::kExit});
    EXPECT_EQ(model.Screen(), OsdScreen::Viewing);
}

TEST(OsdModel, TextEntryRenamesAndSwitchesDirectMode)
{
    OsdModel model;
    // Digit 4 switches at once, and OK on the untouched menu picks entry 0, which renames the
    // current channel. The merged reaction must hold exactly one notice for all three presses.
    const OsdModel::Reaction open = PressAll(&model, {Digit(4), pvrkey::kMenu, pvrkey::kOk});
    EXPECT_EQ(model.Screen(), OsdScreen::TextEntry);
    EXPECT_EQ(open.notices, QList<Notice>{NOTICE_DirectModeOn});
    EXPECT_EQ(model.EnteredText(), QStringLiteral("Kino 24"));

    // Two backspaces turn "Kino 24" into "Kino ", to which the loop below adds 8 and U+00E4.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(model.TypeCharacter(directkey::kBackspace).changed);
    for (quint32 c : {quint32('8'), quint32(0xE4), quint32(1), quint32(0x1F600)})
        model.TypeCharacter(c); // control codes and characters beyond 16 bits are dropped
    EXPECT_EQ(model.EnteredText(), QStringLiteral("Kino 8\u00e4"));

    const OsdModel::Reaction close = model.TypeCharacter(directkey::kEnter);
    EXPECT_EQ(close.notices, QList<Notice>{NOTICE_DirectModeOff});
    EXPECT_EQ(model.Screen(), OsdScreen::Menu);
    EXPECT_EQ(model.ChannelName(4), QStringLiteral("Kino 8\u00e4"));
    // Back in the menu, a typed character no longer has a target and must report no change.
    EXPECT_FALSE(model.TypeCharacter('x').changed);
}

TEST(OsdModel, LeavingTextEntryWithoutSavingKeepsTheName)
{
    for (quint32 key : {pvrkey::kExit, pvrkey::kMenu, pvrkey::kPower}) {
        OsdModel model;
        PressAll(&model, {pvrkey::kMenu, pvrkey::kOk});
        // Makes the entered text differ from the stored name; otherwise an accidental save would
        // go unnoticed.
        model.TypeCharacter('!');
        const OsdModel::Reaction r = model.PressKey(key);
        EXPECT_EQ(r.notices, QList<Notice>{NOTICE_DirectModeOff}) << std::hex << key;
        EXPECT_EQ(model.ChannelName(1), QStringLiteral("Kavelo Eins"));
        EXPECT_NE(model.Screen(), OsdScreen::TextEntry);
    }
}

TEST(OsdModel, PowerWhileRecordingAsksInstead)
{
    OsdModel model;
    PressAll(&model, {pvrkey::kRecord});
    const OsdModel::Reaction asked = model.PressKey(pvrkey::kPower);
    EXPECT_EQ(asked.notices, QList<Notice>{NOTICE_RecordingActive});
    EXPECT_FALSE(asked.changed);
    EXPECT_FALSE(model.Standby());

    // This code switches off despite the running recording, where the power key just raised the
    // notice.
    EXPECT_TRUE(model.PressKey(kSwitchOffKeyCode).changed);
    EXPECT_TRUE(model.Standby());
    // Letting go of the power key must neither ask again nor wake the model from standby.
    EXPECT_TRUE(model.PressKey(pvrkey::kPower | kKeyReleaseFlag).notices.isEmpty());
    EXPECT_TRUE(model.Standby());
    model.PressKey(pvrkey::kPower);
    EXPECT_FALSE(model.Standby());
}

TEST(OsdModel, HeldToggleKeysDoNotToggleAgain)
{
    OsdModel model;
    // If the held code counted as a press, the second record code would switch the recording off
    // again.
    PressAll(&model,
             {pvrkey::kRecord, pvrkey::kRecord | kKeyHeldFlag, pvrkey::kPower | kKeyHeldFlag});
    EXPECT_TRUE(model.Recording());
    EXPECT_FALSE(model.Standby());
}

TEST(OsdModel, ClockChangesOnlyWithTheMinute)
{
    OsdModel model;
    // The model starts at 20:15, so 20:15:42 is the same minute and reports no change.
    EXPECT_FALSE(model.SetClock(QTime(20, 15, 42)));
    EXPECT_TRUE(model.SetClock(QTime(20, 16, 0)));
    EXPECT_EQ(model.Clock(), QTime(20, 16));
}

class Rendering : public ::testing::Test {
protected:
    // Draws the model as it is at the moment of the call, so tests change the model and call this
    // again to compare.
    QImage Render() const { return renderer.Render(model); }
    OsdModel model;
    OsdRenderer renderer;
};

TEST_F(Rendering, StandbyIsAllTransparent)
{
    model.PressKey(pvrkey::kPower);
    EXPECT_EQ(OpaquePixels(Render(), QRect(0, 0, kScreenWidth, kScreenHeight)), 0);
}

TEST_F(Rendering, BannerLeavesTheVideoVisible)
{
    const QImage picture = Render();
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    EXPECT_EQ(picture.size(), QSize(kScreenWidth, kScreenHeight));
    EXPECT_LT(OpaquePixels(picture, picture.rect()), picture.width() * picture.height() / 4);
    EXPECT_EQ(OpaquePixels(picture, QRect(0, 0, kScreenWidth, 400)), 0);
    // Inside the banner nothing is transparent: no OSD colour is pure black.
    const QRect inside(46, 442, 628, 92);
    // The sum reaches 628 * 92 = 57776 only if each pixel of the area has a colour other than
    // black.
    EXPECT_EQ(OpaquePixels(picture, inside), inside.width() * inside.height());
}

TEST_F(Rendering, AntialiasedTextMakesMultiColourBlocks)
{
    const QByteArray stream = BlockEncoder::EncodeAll(Render());
    int multiColour = 0;
    // Walks the messages by their own length: 8 bytes of identifier and count, then 4 bytes per
    // run. A block with 3 runs advances pos by 20.
    for (qsizetype pos = 0; pos < stream.size();) {
        const quint32 count = GetWord(stream.constData() + pos + 4);
        multiColour += count > 8;
        pos += 8 + 4 * count;
    }
    EXPECT_GT(multiColour, 20);
}

// Compares each picture with the one before it. The order of the steps matters: they walk through
// the menu to entry 1 and back to entry 0, whose OK opens the text entry that the second half
// needs.
TEST_F(Rendering, EveryVisibleChangeChangesThePicture)
{
    const std::vector<std::vector<quint32>> steps = {
        {Digit(1)},          {Digit(4)},    {pvrkey::kInfo}, {pvrkey::kRecord}, {pvrkey::kMenu},
        {pvrkey::kRingDown}, {pvrkey::kOk}, {pvrkey::kExit}, {pvrkey::kRingUp}, {pvrkey::kOk},
    };
    QImage previous = Render();
    for (size_t i = 0; i < steps.size(); ++i) {
        PressAll(&model, steps[i]);
        const QImage next = Render();
        EXPECT_NE(next, previous) << "step " << i;
        previous = next;
    }
    ASSERT_EQ(model.Screen(), OsdScreen::TextEntry);
    model.TypeCharacter('Q');
    EXPECT_NE(Render(), previous);
    EXPECT_TRUE(model.SetClock(QTime(21, 0)));
    // The first exit leaves the text entry, the second the menu. After that just the clock differs
    // between the two pictures compared.
    PressAll(&model, {pvrkey::kExit, pvrkey::kExit});
    const QImage at21 = Render();
    model.SetClock(QTime(20, 15));
    EXPECT_NE(Render(), at21);
}

// The twin reaches the same state on its own, and both go through one renderer, so anything a
// drawing left behind in the renderer could show up as a difference.
TEST_F(Rendering, SameStateSamePicture)
{
    PressAll(&model, {pvrkey::kRecord, pvrkey::kMenu, pvrkey::kRingDown});
    OsdModel twin;
    PressAll(&twin, {pvrkey::kRecord, pvrkey::kMenu, pvrkey::kRingDown});
    EXPECT_EQ(Render(), renderer.Render(twin));
    EXPECT_EQ(Render(), Render());
}

} // namespace
