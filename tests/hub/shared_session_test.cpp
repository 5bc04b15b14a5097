// A session held by someone else (as Kavelo's window holds its own) shared with the hub's
// viewers for a while, against the simulated PVR.
#include "hub/shared_session.h"
#include "kavelo_server.h"
#include "osd_model.h"
#include "platform/tick_clock.h"
#include "protocol/protocol.h"
#include "remote/remote_keys.h"
#include "simulator.h"
#include "tfir/auto_connector_run.h"
#include "wait_until.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using State = HubModel::State;

// The window's side: the profile it shows and the recording question, which it asks itself.
class WindowHost : public ConnectionHost, public SessionHost {
public:
    const ConnectionProfile& CurrentProfile() const override { return profile; }
    bool HideOsd() const override { return false; }
    void SaveSettings() override {}
    void OpenTfirSocket() override {}
    void CloseTfirSocket() override {}
    void FocusPicture() override {}
    bool AskSendSwitchOffWhileRecording() override { return false; }

    ConnectionProfile profile;
};

class SharedSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatorOptions options;
        options.kavelo.port = 0;
        options.vfd.port = 0;
        simulator = std::make_unique<Simulator>(options);
        QString error;
        ASSERT_TRUE(simulator->Start(&error)) << error.toStdString();
        host.profile.profileName = QStringLiteral("Living room");
        host.profile.toppyIp = QStringLiteral("127.0.0.1");
        host.profile.toppyPort = simulator->Kavelo().Port();
        host.profile.remoteImageIndex = remote::kModelTms;
        host.profile.kaveloTimeout = 10;
        session.SetHost(&host);
        ticker.setInterval(200);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            session.SendKeepAlive();
            lifecycle.Tick();
        });
        ticker.start();
    }
    void TearDown() override { session.SetHost(nullptr); }

    void Share()
    {
        shared = std::make_unique<SharedSession>(session, lifecycle, remote, host, clock, false);
        QObject::connect(shared.get(), &HubModel::StatusChanged,
                         [this] { states.append(shared->CurrentStatus().state); });
    }
    bool Logged(const QString& line)
    {
        return WaitUntil([&] { return simulator->Kavelo().LogLines().contains(line); });
    }
    static QString Key(quint32 code) { return QString::asprintf("KEY 0x%08X", code); }

    SystemTickClock clock;
    std::unique_ptr<Simulator> simulator;
    WindowHost host;
    KaveloSession session{clock};
    AutoConnectorRun run{clock};
    ConnectionLifecycle lifecycle{session, host, run, clock};
    RemoteControl remote{session, clock};
    QTimer ticker;
    std::unique_ptr<SharedSession> shared;
    QList<State> states;
};

// Shared while the window is connected: the viewers see that at once, and then every change
// the window makes.
TEST_F(SharedSessionTest, TheStatusFollowsTheWindowsSession)
{
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return session.CommConnected(); }, 20000));
    Share();
    HubModel::Status status = shared->CurrentStatus();
    EXPECT_EQ(status.state, State::Connected);
    EXPECT_EQ(status.profile, QStringLiteral("Living room"));
    EXPECT_EQ(status.remoteModel, remote::kModelTms);

    // The window shows another remote model: the viewers follow once told.
    host.profile.remoteImageIndex = remote::kModelTf5000;
    shared->UpdateStatus();
    EXPECT_EQ(shared->CurrentStatus().remoteModel, remote::kModelTf5000);
    EXPECT_EQ(states, QList<State>({State::Connected}));

    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return shared->CurrentStatus().state == State::Disconnected; }));
    EXPECT_FALSE(shared->PressKey(pvrkey::kMenu));
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(
        WaitUntil([&] { return shared->CurrentStatus().state == State::Connected; }, 20000));
    EXPECT_TRUE(states.contains(State::Connecting));
}

// Sharing stops: what viewers held goes up, and the window's session goes on without the model.
TEST_F(SharedSessionTest, StoppingLetsGoOfTheKeysAndLeavesTheSession)
{
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(WaitUntil([&] { return session.CommConnected(); }, 20000));
    Share();
    QSignalSpy blocks(shared.get(), &HubModel::BlocksDrawn);
    ASSERT_TRUE(shared->PressKey(pvrkey::kMenu));
    ASSERT_TRUE(Logged(Key(pvrkey::kMenu)));
    ASSERT_TRUE(WaitUntil([&] { return !blocks.isEmpty(); }));
    shared->ReleaseKeys();
    EXPECT_TRUE(Logged(Key(pvrkey::kMenu | kavelo::kKeyReleaseFlag)));
    shared->ReleaseKey(pvrkey::kMenu); // let go already: nothing more is sent
    shared.reset();

    // The PVR's next pictures are drawn with no model watching.
    const qsizetype before = simulator->Kavelo().LogLines().size();
    const qint64 received = session.Meter().ReceivedBytes();
    session.SendKey(pvrkey::kExit);
    session.SendKey(pvrkey::kExit | kavelo::kKeyReleaseFlag);
    ASSERT_TRUE(Logged(Key(pvrkey::kExit | kavelo::kKeyReleaseFlag)));
    EXPECT_EQ(simulator->Kavelo()
                  .LogLines()
                  .mid(before)
                  .filter(Key(pvrkey::kMenu | kavelo::kKeyReleaseFlag))
                  .size(),
              0);
    EXPECT_TRUE(WaitUntil([&] { return session.Meter().ReceivedBytes() > received; }));
    EXPECT_TRUE(session.CommConnected());
}

} // namespace
