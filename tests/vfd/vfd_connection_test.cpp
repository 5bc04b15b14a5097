/*
 * Drives the connection's states over a real socket session to a loopback server, with time moved
 * by hand. Clicks, socket events and ticks change the state, and each change of the view is
 * written down as one line, so that tests compare whole sequences and not just the end. The
 * reconnect tests build on the same fixture: they lose the link, advance the clock and tick until
 * the next attempt starts. Accepts, refusals and closes arrive through the event loop, which is
 * why most steps wait for a condition before the next one.
 */
#include "platform/tick_clock.h"
#include "silent_listener.h"
#include "vfd/display_session.h"
#include "vfd/vfd_connection.h"
#include "wait_until.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using State = VfdConnection::LinkState;

// Answers for the viewer's window and writes down what the connection asked of it.
class RecordingHost : public VfdConnectionHost {
public:
    const ConnectionProfile* CurrentProfile() const override
    {
        // Null stands for no profile selected. Otherwise the pointer leads to the member itself,
        // so a test that edits `profile` changes what the next attempt uses.
        return hasProfile ? &profile : nullptr;
    }
    void SaveSettings() override { ++saves; }

    ConnectionProfile profile;
    bool hasProfile = true;
    int saves = 0;
};

class VfdConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        host.profile.profileName = QStringLiteral("Panel");
        host.profile.toppyIp = QStringLiteral("127.0.0.1");
        host.profile.toppyVfdPort = server.serverPort();
        // Set before the recorder below is connected, so `views` starts out empty.
        connection.SetOfflineCaption(QStringLiteral("Kavelo VFD - V1"));
        QObject::connect(&connection, &VfdConnection::ViewChanged, [this] {
            // Five fields: state, button caption, button on or off, window caption, tray hint.
            // They are read while the signal is being emitted, so an entry shows what a listener
            // would see at that moment.
            views << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(VfdConnection::StateName(connection.State()),
                              connection.ButtonCaption(),
                              connection.ButtonEnabled() ? QStringLiteral("on")
                                                         : QStringLiteral("off"),
                              connection.Caption(), connection.TrayHint());
        });
    }

    void Connect()
    {
        // The same call connects or disconnects depending on the state, so this helper is for a
        // connection that is at rest.
        connection.ConnectOrDisconnect();
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        // Also deletes the socket of the session before.
        peer.reset(server.nextPendingConnection());
        ASSERT_TRUE(WaitUntil([&] { return session.CommConnected(); }));
    }

    ManualTickClock clock;
    DisplaySession session{clock};
    RecordingHost host;
    // Built on the three members above, which therefore have to be declared first and are
    // destroyed after it.
    VfdConnection connection{session, host, clock};
    QTcpServer server;
    // Declared after the server, so it is deleted first and takes itself off the server's list of
    // children; nothing is deleted twice.
    std::unique_ptr<QTcpSocket> peer;
    QStringList views;
};

// "Reconnect automatically" ticked: the attempts that follow a lost link, and their waits.
class VfdReconnectTest : public VfdConnectionTest {
protected:
    void SetUp() override
    {
        VfdConnectionTest::SetUp();
        connection.SetAutoReconnect(true);
    }

    void LoseLink()
    {
        peer->close();
        // Waits only for the state to leave Connected; which state follows is for the test to
        // check.
        ASSERT_TRUE(WaitUntil([&] { return connection.State() != State::Connected; }));
    }

    void Pass(qint64 ms)
    {
        // The clock has to move before the tick, which judges the wait by the new time.
        clock.Advance(ms);
        connection.Tick();
    }

    // The wait runs out and the attempt it starts is taken.
    void Reopen()
    {
        // ReconnectWaitMs() is the length of the whole wait, not what is left of it, so this is
        // enough wherever the wait stands.
        Pass(connection.ReconnectWaitMs());
        // Checked with no wait in between: the attempt starts within the tick itself.
        ASSERT_EQ(connection.State(), State::Connecting);
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        peer.reset(server.nextPendingConnection());
        ASSERT_TRUE(WaitUntil([&] { return connection.State() == State::Connected; }));
    }
};

TEST_F(VfdConnectionTest, ConnectAndDisconnectWalkTheTableAndTheViewFollowsTheState)
{
    Connect();
    EXPECT_EQ(host.saves, 1);
    connection.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return connection.State() == State::Disconnected; }));
    // Closing already shows the offline caption and disables the button, so a second click cannot
    // come in between. The button is enabled again once the state is Disconnected.
    EXPECT_EQ(views, (QStringList{
                         "Connecting|Disconnect|on|Panel - Kavelo VFD (connecting...)|Panel",
                         "Connected|Disconnect|on|Panel - Kavelo VFD|Panel",
                         "Closing|Disconnect|off|Kavelo VFD - V1|KaveloVFD",
                         "Disconnected|Connect|on|Kavelo VFD - V1|KaveloVFD",
                     }));
}

TEST_F(VfdConnectionTest, EndsWithoutTheUserThatKeepTheProfileInTheCaption)
{
    // The server closes: Connected -> Disconnected, the caption still names the profile.
    Connect();
    views.clear();
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return connection.State() == State::Disconnected; }));
    // A single entry: when the other end closes there is no Closing state in between.
    EXPECT_EQ(views, (QStringList{"Disconnected|Connect|on|Panel - Kavelo VFD|Panel"}));

    // A connect that cannot start: Connecting -> Disconnected, and the caption says why.
    host.profile.toppyIp.clear();
    views.clear();
    connection.ConnectOrDisconnect();
    // No event loop is needed here, as the failure is known before the click returns.
    EXPECT_EQ(connection.State(), State::Disconnected);
    // Entry 0 is Connecting. Entry 1 still has the plain caption, and the reason is added after
    // the move. value() gives an empty string if the entry is missing, so the test fails instead
    // of reading past the end.
    EXPECT_EQ(views.value(1), QStringLiteral("Disconnected|Connect|on|Panel - Kavelo VFD|Panel"));
    EXPECT_EQ(connection.Caption(),
              QStringLiteral("Panel - Kavelo VFD (cannot connect: no address in the profile)"));

    // No profile selected: nothing starts.
    host.hasProfile = false;
    views.clear();
    connection.ConnectOrDisconnect();
    EXPECT_EQ(connection.State(), State::Disconnected);
    EXPECT_TRUE(views.isEmpty());
}

TEST_F(VfdConnectionTest, AFailedConnectSaysWhyWithoutShowingAsConnected)
{
    server.close();
    connection.ConnectOrDisconnect();
    // The caption with the reason says "cannot connect", which does not contain "connecting", so
    // the wait ends on either of the two later entries.
    ASSERT_TRUE(WaitUntil([&] { return !connection.Caption().contains("connecting"); }));
    WaitUntil([] { return false; }, 50); // the closed event that follows changes nothing
    EXPECT_EQ(views, (QStringList{
                         "Connecting|Disconnect|on|Panel - Kavelo VFD (connecting...)|Panel",
                         "Disconnected|Connect|on|Panel - Kavelo VFD|Panel",
                         "Disconnected|Connect|on|Panel - Kavelo VFD (cannot connect: Connection "
                         "refused)|Panel",
                     }));
}

TEST_F(VfdConnectionTest, AConnectThatGetsNoAnswerCanBeEnded)
{
    SilentListener silent;
    ASSERT_TRUE(silent.Fill());
    host.profile.toppyVfdPort = silent.Port();
    // Switched on to show that an attempt ended by the user is not taken up again even then.
    connection.SetAutoReconnect(true);
    connection.ConnectOrDisconnect();
    WaitUntil([] { return false; }, 300); // under way, unanswered
    EXPECT_EQ(views, (QStringList{
                         "Connecting|Disconnect|on|Panel - Kavelo VFD (connecting...)|Panel",
                     }));
    views.clear();
    connection.ConnectOrDisconnect();
    // Compared right after the click: with no link to wind down, Closing and Disconnected both
    // follow within the call.
    EXPECT_EQ(views, (QStringList{
                         "Closing|Disconnect|off|Kavelo VFD - V1|KaveloVFD",
                         "Disconnected|Connect|on|Kavelo VFD - V1|KaveloVFD",
                     }));
    // 120 s is twice the longest reconnect wait, so a retry still planned would start on this
    // tick.
    clock.Advance(120000);
    connection.Tick();
    EXPECT_EQ(connection.State(), State::Disconnected);
}

TEST_F(VfdConnectionTest, RefusesAMoveOutsideTheTable)
{
    QSignalSpy changed(&connection, &VfdConnection::ViewChanged);
    // Refused moves return false, leave the state as it is and emit nothing.
    EXPECT_FALSE(connection.SetState(State::Connected));
    EXPECT_FALSE(connection.SetState(State::Closing));
    EXPECT_EQ(connection.State(), State::Disconnected);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(connection.SetState(State::Disconnected)); // staying is no move

    EXPECT_TRUE(connection.SetState(State::Connecting));
    EXPECT_TRUE(connection.SetState(State::Closing));
    EXPECT_FALSE(connection.SetState(State::Connected)); // a link being closed stays closing
    EXPECT_EQ(connection.State(), State::Closing);
    EXPECT_FALSE(VfdConnection::IsTransition(State::Closing, State::Connected));
    EXPECT_EQ(VfdConnection::StateName(State::Closing), QStringLiteral("Closing"));
}

TEST_F(VfdReconnectTest, LostLinkIsReopenedAfterWaitsThatDoubleUpToAMinute)
{
    Connect();
    views.clear();
    LoseLink();
    EXPECT_EQ(connection.State(), State::Reconnecting);
    EXPECT_EQ(views.value(0), QStringLiteral("Reconnecting|Disconnect|on|"
                                             "Panel - Kavelo VFD (Reconnecting in 2 s)|Panel"));
    // Half of the first wait of 2000 ms has passed, and the tick brings the countdown in the
    // caption up to date.
    Pass(1000);
    EXPECT_EQ(connection.Caption(), QStringLiteral("Panel - Kavelo VFD (Reconnecting in 1 s)"));
    // The first round below must allow for the second already spent; the later rounds start at 0.
    qint64 elapsed = 1000;

    // While the server is away, every attempt is refused.
    const quint16 port = server.serverPort();
    server.close();
    QList<qint64> waits;
    for (int attempt = 0; attempt < 7; ++attempt) {
        const qint64 wait = connection.ReconnectWaitMs();
        waits << wait;
        // In the first round this passes 2000 - 1000 - 1 = 999 ms, which makes 1999 in all and is
        // too early. The 1 ms after it completes the wait and starts the attempt.
        Pass(wait - elapsed - 1);
        elapsed = 0;
        EXPECT_EQ(connection.State(), State::Reconnecting) << "too early after " << wait - 1;
        Pass(1);
        EXPECT_NE(connection.State(), State::Reconnecting);
        // The refusal comes through the event loop and leads into the next, longer wait.
        ASSERT_TRUE(WaitUntil([&] { return connection.State() == State::Reconnecting; }));
    }
    // Each wait is twice the one before; after 32000 that would be 64000, which is capped at
    // 60000.
    EXPECT_EQ(waits, (QList<qint64>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));

    // The server is back on its port: the link that works starts the waits anew.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    Reopen();
    EXPECT_EQ(connection.Caption(), QStringLiteral("Panel - Kavelo VFD"));
    QSignalSpy frames(&session, &DisplaySession::FrameReceived);
    peer->write(QByteArray(vfd::kFrameSize, '\0'));
    // The frame has to be in before the link is lost, because its arrival is what shortens the
    // next wait from 60000 back to 2000.
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == 1; }));
    LoseLink();
    EXPECT_EQ(connection.ReconnectWaitMs(), 2000);
}

TEST_F(VfdReconnectTest, NoReconnectAfterDisconnectOrAFailedClickAndTheWaitCanBeEnded)
{
    const auto staysDisconnected = [this](const char* what) {
        EXPECT_EQ(connection.State(), State::Disconnected) << what;
        Pass(120000);
        EXPECT_EQ(connection.State(), State::Disconnected) << what;
        // The state alone could hide an attempt that came and went; the server would still have it
        // pending.
        EXPECT_FALSE(server.hasPendingConnections()) << what;
    };
    Connect();
    connection.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return connection.State() == State::Disconnected; }));
    staysDisconnected("after Disconnect");

    // Three ways to end a wait: the button, the explicit stop and unticking the option.
    const std::function<void()> stops[] = {
        [this] { connection.ConnectOrDisconnect(); },
        [this] { connection.StopReconnecting(); },
        [this] { connection.SetAutoReconnect(false); },
    };
    for (const auto& stop : stops) {
        // The last of the three stops switches the option off, and the part after the loop needs
        // it on.
        connection.SetAutoReconnect(true);
        Connect();
        LoseLink();
        ASSERT_EQ(connection.State(), State::Reconnecting);
        views.clear();
        stop();
        // Straight to Disconnected without Closing, since no link is open during a wait.
        EXPECT_EQ(views, (QStringList{"Disconnected|Connect|on|Kavelo VFD - V1|KaveloVFD"}));
        staysDisconnected("after the wait was ended");
    }

    connection.SetAutoReconnect(true);
    // The option is on, yet a refused click is not retried. Only a link that was up and got lost
    // starts the attempts.
    server.close();
    connection.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return connection.State() == State::Disconnected; }));
    staysDisconnected("after a failed click");
}

TEST_F(VfdReconnectTest, WaitsGoOnGrowingUntilALinkHasWorked)
{
    // What each session does before the server ends it, and the waits after three of them.
    struct Case {
        const char* session;
        std::function<void()> during;
        QList<qint64> waits;
    };
    // A link has worked once a whole frame came in or it was open for 30 s; then the next wait is
    // 2000 again. One byte less than a frame, or 29.9 s, is not enough and the doubling goes on.
    const Case cases[] = {
        {"ended at once", [] {}, {2000, 4000, 8000}},
        {"part of a frame",
         [this] { peer->write(QByteArray(vfd::kFrameSize - 1, '\1')); },
         {2000, 4000, 8000}},
        {"a whole frame",
         [this] { peer->write(QByteArray(vfd::kFrameSize, '\1')); },
         {2000, 2000, 2000}},
        {"open for 29.9 s", [this] { Pass(29900); }, {2000, 4000, 8000}},
        {"open for 30 s",
         [this] {
             // Split over two ticks: the time counts from the opening of the link, not from the
             // last tick.
             Pass(15000);
             Pass(15000);
         },
         {2000, 2000, 2000}},
    };
    for (const Case& c : cases) {
        connection.SetAutoReconnect(true);
        QList<qint64> waits;
        for (int n = 0; n < 3; ++n) {
            if (n == 0) {
                // The first session is opened by a click; the others come out of the wait, so the
                // series of waits continues between them.
                Connect();
            } else {
                Reopen();
            }
            c.during();
            // Without this pause the close could overtake the check of what was received, and the
            // whole frame might not count yet.
            WaitUntil([] { return false; }, 50); // what was sent is in
            LoseLink();
            ASSERT_EQ(connection.State(), State::Reconnecting) << c.session;
            waits << connection.ReconnectWaitMs();
        }
        EXPECT_EQ(waits, c.waits) << c.session;
        // Ends the pending wait, so that the next case can connect by a click and starts again at
        // 2000.
        connection.StopReconnecting();
    }
}

TEST_F(VfdReconnectTest, AReconnectAttemptCanBeEndedAndIsNotRetried)
{
    Connect();
    LoseLink();
    SilentListener silent;
    ASSERT_TRUE(silent.Fill());
    // The profile is read anew for each attempt, so the changed port already applies to the next
    // one.
    host.profile.toppyVfdPort = silent.Port();
    Pass(connection.ReconnectWaitMs());
    WaitUntil([] { return false; }, 300); // under way, unanswered
    ASSERT_EQ(connection.State(), State::Connecting);
    EXPECT_EQ(connection.Caption(), QStringLiteral("Panel - Kavelo VFD (connecting...)"));
    EXPECT_TRUE(connection.ButtonEnabled());
    connection.ConnectOrDisconnect();
    // The click ends the attempt within the call, as it does for an attempt the user started.
    EXPECT_EQ(connection.State(), State::Disconnected);
    EXPECT_EQ(connection.Caption(), QStringLiteral("Kavelo VFD - V1"));
    Pass(120000);
    EXPECT_EQ(connection.State(), State::Disconnected);
}

} // namespace
