/*
 * Drives a ConnectionLifecycle over a real session and a local TCP server, and checks its state
 * table from both sides. The host records what the lifecycle asks of the window, while the fixture
 * records what the window would show after each ViewChanged. Connect() is the common way in: it
 * waits until both ends of the connection exist and keeps the server's end, so that a test can
 * drop it. States that follow from socket events are waited for with WaitUntil, which the tests
 * use in place of an immediate check.
 */
#include "connection_lifecycle.h"
#include "kavelo_session.h"
#include "tick_clock.h"
#include "wait_until.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

using State = ConnectionLifecycle::SessionState;

// Answers for the window and writes down what the connection asked of it.
class RecordingHost : public ConnectionHost {
public:
    const ConnectionProfile& CurrentProfile() const override { return profile; }
    bool HideOsd() const override { return false; }
    void SaveSettings() override { calls << QStringLiteral("SaveSettings"); }
    // Stands in for the AutoConnector's run: true lets the connect go on to the socket, false ends
    // it before a socket is opened.
    bool RunAutoConnector() override
    {
        calls << QStringLiteral("RunAutoConnector");
        return autoConnectorResult;
    }
    void OpenTfirSocket() override { calls << QStringLiteral("OpenTfirSocket"); }
    void CloseTfirSocket() override { calls << QStringLiteral("CloseTfirSocket"); }
    void FocusPicture() override { calls << QStringLiteral("FocusPicture"); }

    ConnectionProfile profile;
    bool autoConnectorResult = true;
    QStringList calls;
};

class ConnectionLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No port is given, so the system picks a free one, which the profile then takes over.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        host.profile.profileName = QStringLiteral("Box");
        host.profile.toppyIp = QStringLiteral("127.0.0.1");
        host.profile.toppyPort = server.serverPort();
        lifecycle.SetOfflineCaption(QStringLiteral("Kavelo - V1"));
        // Writes one row per signal: state, button caption, on or off, window caption, tray hint.
        // "Idle|Connect|on|Kavelo - V1|Kavelo" is the view at rest. The rows keep their order, so
        // a skipped or doubled signal shows up.
        QObject::connect(&lifecycle, &ConnectionLifecycle::ViewChanged, [this] {
            views << QStringLiteral("%1|%2|%3|%4")
                         .arg(ConnectionLifecycle::StateName(lifecycle.State()),
                              lifecycle.ButtonCaption(),
                              lifecycle.ButtonEnabled() ? QStringLiteral("on")
                                                        : QStringLiteral("off"),
                              lifecycle.Caption() + QLatin1Char('|') + lifecycle.TrayHint());
        });
    }

    // Clicks "Connect" and waits until the server holds the accepted socket.
    void Connect()
    {
        lifecycle.ConnectOrDisconnect();
        ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Connected; }));
        // The client can see its connection before the server's side has been told of it, so the
        // second wait is needed before the socket is fetched.
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        peer.reset(server.nextPendingConnection());
    }

    // The order of these members matters: the session refers to the clock and the lifecycle to the
    // session and host, so each is built after what it uses and destroyed before it.
    ManualTickClock clock;
    KaveloSession session{clock};
    RecordingHost host;
    ConnectionLifecycle lifecycle{session, host};
    QTcpServer server;
    // Declared after the server, which is the Qt parent of the accepted socket. The pointer
    // therefore deletes the socket first, and the server doesn't delete it again.
    std::unique_ptr<QTcpSocket> peer;
    QStringList views;
};

TEST_F(ConnectionLifecycleTest, ConnectAndDisconnectWalkTheTableAndTheViewFollowsTheState)
{
    views.clear();
    Connect();
    EXPECT_EQ(host.calls, (QStringList{"CloseTfirSocket", "SaveSettings", "RunAutoConnector",
                                       "FocusPicture", "OpenTfirSocket"}));
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    // The profile's name appears from Connecting on and goes at Disconnecting, before the socket
    // has closed. The button is off in the three states that are passing ones.
    EXPECT_EQ(views, (QStringList{
                         "Trying|Connect|off|Kavelo - V1|Kavelo",
                         "Connecting|Connect|off|Box - Kavelo|Box",
                         "Connected|Disconnect|on|Box - Kavelo|Box",
                         "Disconnecting|Disconnect|off|Kavelo - V1|Kavelo",
                         "Idle|Connect|on|Kavelo - V1|Kavelo",
                     }));
}

TEST_F(ConnectionLifecycleTest, EndsWithoutTheUserThatKeepTheProfileInTheCaption)
{
    // The AutoConnector gives up: Trying -> Idle, no socket opened.
    host.autoConnectorResult = false;
    views.clear();
    lifecycle.ConnectOrDisconnect();
    // Checked without a wait: when the AutoConnector gives up, the state is back at Idle before
    // the call returns.
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_FALSE(host.calls.contains(QStringLiteral("OpenTfirSocket")));
    EXPECT_EQ(views, (QStringList{"Trying|Connect|off|Kavelo - V1|Kavelo",
                                  "Idle|Connect|on|Kavelo - V1|Kavelo"}));

    // The server closes: Connected -> Idle, the caption still names the profile.
    host.autoConnectorResult = true;
    Connect();
    // Cleared after the connect, so that the rows hold only what the server's close brings about.
    views.clear();
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
    EXPECT_EQ(views, (QStringList{"Idle|Connect|on|Box - Kavelo|Box"}));

    // A suspend closes a session too.
    Connect();
    lifecycle.SuspendQuery();
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));

    // A refused connect: Connecting -> Idle.
    server.close();
    // Nothing listens on the port any more, so the connect is refused. The refusal arrives through
    // the event loop, which is why the state can still be seen as Connecting right after the call.
    lifecycle.ConnectOrDisconnect();
    EXPECT_EQ(lifecycle.State(), State::Connecting);
    ASSERT_TRUE(WaitUntil([&] { return lifecycle.State() == State::Idle; }));
}

TEST_F(ConnectionLifecycleTest, RefusesAMoveOutsideTheTable)
{
    // The spy shows that a refused move leaves the view alone too: neither attempt emits
    // ViewChanged.
    QSignalSpy changed(&lifecycle, &ConnectionLifecycle::ViewChanged);
    EXPECT_FALSE(lifecycle.SetState(State::Connected));
    EXPECT_FALSE(lifecycle.SetState(State::Disconnecting));
    EXPECT_EQ(lifecycle.State(), State::Idle);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(lifecycle.SetState(State::Idle)); // staying is no move

    EXPECT_TRUE(lifecycle.SetState(State::Trying));
    EXPECT_FALSE(lifecycle.SetState(State::Connected)); // not without the socket's connect
    EXPECT_EQ(lifecycle.State(), State::Trying);
    EXPECT_FALSE(ConnectionLifecycle::IsTransition(State::Disconnecting, State::Connected));
    EXPECT_EQ(ConnectionLifecycle::StateName(State::Disconnecting),
              QStringLiteral("Disconnecting"));
}

} // namespace
