// Remote keys held by the hub's viewers: what goes to the PVR from press to release, by the clock.
#include "hub/held_remote_keys.h"
#include "platform/tick_clock.h"

#include <QList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUp = 0x10012;
constexpr quint32 kMenu = 0x1001C;
constexpr quint32 kHeld = 0x01000000;
constexpr quint32 kRelease = 0x02000000;

class HeldRemoteKeysTest : public ::testing::Test {
protected:
    ManualTickClock clock{1000};
    QList<quint32> sent;
    HeldRemoteKeys keys{clock, [this](quint32 code) { sent.append(code); }};

    // Advances the clock, then the repeat timer fires.
    void After(qint64 ms, quint32 session = 1)
    {
        clock.Advance(ms);
        keys.Repeat(session);
    }
};

TEST_F(HeldRemoteKeysTest, ATapSendsThePressAndOneReleaseOnly)
{
    keys.Press(kMenu, 1);
    After(HeldRemoteKeys::kRepeatDelayMs - 1);
    keys.Release(kMenu, 1);
    After(HeldRemoteKeys::kRepeatDelayMs);
    keys.Release(kMenu, 1);
    EXPECT_EQ(sent, (QList<quint32>{kMenu, kMenu | kRelease}));
    EXPECT_TRUE(keys.Empty());
}

TEST_F(HeldRemoteKeysTest, AHeldKeyRepeatsAsAKeyboardKeyHeldForThePvr)
{
    keys.Press(kUp, 1);
    After(HeldRemoteKeys::kRepeatDelayMs - 1);
    EXPECT_EQ(sent, QList<quint32>{kUp});
    // The first repeat: the held flag once, with the code again.
    After(1);
    EXPECT_EQ(sent, (QList<quint32>{kUp, kUp | kHeld, kUp}));
    keys.Repeat(1);
    After(HeldRemoteKeys::kRepeatIntervalMs - 1);
    EXPECT_EQ(sent.size(), 3);
    After(1);
    // A timer that fired late sends one repeat, not the ones it missed.
    After(5 * HeldRemoteKeys::kRepeatIntervalMs);
    keys.Release(kUp, 1);
    After(HeldRemoteKeys::kRepeatDelayMs);
    EXPECT_EQ(sent, (QList<quint32>{kUp, kUp | kHeld, kUp, kUp, kUp, kUp | kRelease}));
}

TEST_F(HeldRemoteKeysTest, NothingOfAKeyGoesToALaterSession)
{
    keys.Press(kUp, 1);
    keys.Press(kMenu, 2);
    After(HeldRemoteKeys::kRepeatDelayMs, 2);
    keys.Release(kUp, 2);
    EXPECT_EQ(sent, (QList<quint32>{kUp, kMenu, kMenu | kHeld, kMenu}));
    sent.clear();
    // The hub stopping lets go of what the current session holds, once.
    keys.Press(kUp, 2);
    keys.ReleaseAll(2);
    keys.Release(kUp, 2);
    After(HeldRemoteKeys::kRepeatDelayMs, 2);
    std::sort(sent.begin() + 1, sent.end()); // the releases in any order
    EXPECT_EQ(sent, (QList<quint32>{kUp, kUp | kRelease, kMenu | kRelease}));
    EXPECT_TRUE(keys.Empty());
}

} // namespace
