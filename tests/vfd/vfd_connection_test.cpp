#include "display_session.h"
#include "tick_clock.h"
#include "vfd_connection.h"
#include "wait_until.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

using State = VfdConnection::LinkState;

// Answers for the viewer's window and writes down what the connection asked of it.
class RecordingHost : public VfdConnectionHost {
public:
    const ConnectionProfile* CurrentProfile() const override
    {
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
        connection.SetOfflineCaption(QStringLiteral("Kavelo VFD - V1"));
        QObject::connect(&connection, &VfdConnection::ViewChanged, [this] {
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
        connection.ConnectOrDisconnect();
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        peer.reset(server.nextPendingConnection());
        ASSERT_TRUE(WaitUntil([&] { return session.CommConnected(); }));
    }

    ManualTickClock clock;
    DisplaySession session{clock};
    RecordingHost host;
    VfdConnection connection{session, host};
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
    QStringList views;
};

TEST_F(VfdConnectionTest, ConnectAndDisconnectWalkTheTableAndTheViewFollowsTheState)
{
    Connect();
    EXPECT_EQ(host.saves, 1);
    connection.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return connection.State() == State::Disconnected; }));
    EXPECT_EQ(views, (QStringList{
                         "Connecting|Connect|off|Panel - Kavelo VFD|Panel",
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
    EXPECT_EQ(views, (QStringList{"Disconnected|Connect|on|Panel - Kavelo VFD|Panel"}));

    // A connect that cannot start: Connecting -> Disconnected, and the caption says why.
    host.profile.toppyIp.clear();
    views.clear();
    connection.ConnectOrDisconnect();
    EXPECT_EQ(connection.State(), State::Disconnected);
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

TEST_F(VfdConnectionTest, RefusesAMoveOutsideTheTable)
{
    QSignalSpy changed(&connection, &VfdConnection::ViewChanged);
    EXPECT_FALSE(connection.SetState(State::Connected));
    EXPECT_FALSE(connection.SetState(State::Closing));
    EXPECT_EQ(connection.State(), State::Disconnected);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(connection.SetState(State::Disconnected)); // staying is no move

    EXPECT_TRUE(connection.SetState(State::Connecting));
    EXPECT_FALSE(connection.SetState(State::Closing)); // nothing to close before the connect
    EXPECT_EQ(connection.State(), State::Connecting);
    EXPECT_FALSE(VfdConnection::IsTransition(State::Closing, State::Connected));
    EXPECT_EQ(VfdConnection::StateName(State::Closing), QStringLiteral("Closing"));
}

} // namespace
