#include "platform/reconnect_wait.h"
#include "platform/tick_clock.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class ReconnectWaitTest : public ::testing::Test {
protected:
    // Starts the next wait and walks it through on the clock: not due 1 ms before its end, due
    // at it. Returns the wait.
    qint64 WaitThrough()
    {
        wait.Start();
        const qint64 ms = wait.WaitMs();
        clock.Advance(ms - 1);
        EXPECT_FALSE(wait.Due()) << "due 1 ms early in a wait of " << ms;
        EXPECT_EQ(wait.SecondsLeft(), 1);
        clock.Advance(1);
        EXPECT_TRUE(wait.Due()) << "not due at the end of a wait of " << ms;
        EXPECT_EQ(wait.SecondsLeft(), 0);
        return ms;
    }

    ManualTickClock clock{1'000'000};
    ReconnectWait wait{clock};
};

TEST_F(ReconnectWaitTest, WaitsDoubleFromTwoSecondsUpToAMinute)
{
    wait.Reset();
    std::vector<qint64> series;
    for (int i = 0; i < 8; ++i)
        series.push_back(WaitThrough());
    EXPECT_EQ(series, (std::vector<qint64>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

TEST_F(ReconnectWaitTest, CountdownRoundsUpToWholeSeconds)
{
    wait.Reset();
    for (int i = 0; i < 3; ++i)
        wait.Start(); // the third wait: 8 s
    ASSERT_EQ(wait.WaitMs(), 8000);
    EXPECT_EQ(wait.SecondsLeft(), 8);
    clock.Advance(1);
    EXPECT_EQ(wait.SecondsLeft(), 8);
    clock.Advance(999);
    EXPECT_EQ(wait.SecondsLeft(), 7);
    clock.Advance(6001);
    EXPECT_EQ(wait.SecondsLeft(), 1);
    EXPECT_FALSE(wait.Due());
}

TEST_F(ReconnectWaitTest, ResetStartsTheSeriesAgainAndCancelDisarms)
{
    EXPECT_FALSE(wait.Armed()); // nothing to reopen before a connection worked
    wait.Reset();
    EXPECT_TRUE(wait.Armed());
    WaitThrough();
    WaitThrough();
    EXPECT_EQ(WaitThrough(), 8000);

    wait.Reset(); // a connection that worked
    EXPECT_EQ(WaitThrough(), 2000);
    EXPECT_EQ(WaitThrough(), 4000);

    wait.Cancel();
    EXPECT_FALSE(wait.Armed());
    wait.Reset();
    EXPECT_EQ(WaitThrough(), 2000);
}

TEST_F(ReconnectWaitTest, AnOpenedConnectionOnlyRestartsTheSeriesOnceItProvesToWork)
{
    // A server that accepts and drops each session at once: the waits go on growing.
    std::vector<qint64> series;
    for (int i = 0; i < 7; ++i) {
        wait.Opened();
        EXPECT_TRUE(wait.Armed());
        clock.Advance(ReconnectWait::kProvenAfterMs - 1);
        wait.Lasted();
        series.push_back(WaitThrough());
    }
    EXPECT_EQ(series, (std::vector<qint64>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));

    // A picture arrived: the next wait is the first again.
    wait.Opened();
    wait.Worked();
    EXPECT_FALSE(wait.Proving());
    EXPECT_EQ(WaitThrough(), 2000);
    EXPECT_EQ(WaitThrough(), 4000);

    // Half a minute open without anything delivered counts as working too.
    wait.Opened();
    clock.Advance(ReconnectWait::kProvenAfterMs);
    wait.Lasted();
    EXPECT_EQ(WaitThrough(), 2000);

    // Nothing proves a connection that is no longer open; a later one starts proving afresh.
    wait.Cancel();
    wait.Worked();
    EXPECT_FALSE(wait.Armed());
}

} // namespace
