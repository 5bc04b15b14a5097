// Kavelo's core with no window: the session, the connection's lifecycle, the AutoConnector and the
// remote model, put together as the main window puts them, against the simulated PVR. The binary
// links no widget library and runs under a QGuiApplication (the simulator draws text).
#include "core/connection_lifecycle.h"
#include "kavelo_server.h"
#include "osd_model.h"
#include "platform/tick_clock.h"
#include "protocol/protocol.h"
#include "remote/keymaps.h"
#include "remote/remote_control.h"
#include "session/kavelo_session.h"
#include "simulator.h"
#include "tfir/auto_connector_run.h"
#include "tfir/tfir_sender.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr quint8 kReturnKey = 0x0D;
constexpr quint8 kShiftKey = 0x10;
constexpr int kSlowMs = 20000;

// Pixels where the two pictures differ.
int Differences(const QImage& live, const QImage& server)
{
    if (live.size() != server.size())
        return -1;
    int differences = 0;
    for (int y = 0; y < live.height(); ++y)
        for (int x = 0; x < live.width(); ++x)
            differences += (live.pixel(x, y) & 0xFFFFFF) != (server.pixel(x, y) & 0xFFFFFF);
    return differences;
}

// What a program with no window answers for the session: the profile, and the recording question.
class HeadlessHost : public ConnectionHost, public SessionHost {
public:
    const ConnectionProfile& CurrentProfile() const override { return profile; }
    bool HideOsd() const override { return false; }
    void SaveSettings() override {}
    void OpenTfirSocket() override { tfir.Open(profile); }
    void CloseTfirSocket() override { tfir.Close(); }
    void FocusPicture() override {}
    bool AskSendSwitchOffWhileRecording() override
    {
        ++questions;
        return true;
    }

    ConnectionProfile profile;
    TfirSender tfir;
    int questions = 0;
};

class HeadlessSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QCoreApplication::instance()->inherits("QApplication"));
        session.SetHost(&host);
        ticker.setInterval(200);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            session.SendKeepAlive();
            lifecycle.Tick();
        });
        ticker.start();
        QString error;
        ASSERT_TRUE(remote.Keyboard().Maps().Load(
            Keymaps::FileFor(QStringLiteral(KAVELO_KEYMAP_DIR), 0), &error))
            << error.toStdString();
    }

    void StartSimulator(bool poweredOff, quint16 kaveloPort, quint16 tfirPort)
    {
        SimulatorOptions options;
        options.kavelo.port = kaveloPort;
        options.vfd.port = 0;
        options.tfirEnabled = true;
        options.tfir.port = tfirPort;
        options.tfir.bootMilliseconds = 400;
        options.poweredOff = poweredOff;
        simulator = std::make_unique<Simulator>(options);
        QString error;
        ASSERT_TRUE(simulator->Start(&error)) << error.toStdString();
        host.profile.profileName = QStringLiteral("Behind a TFIR");
        host.profile.toppyIp = QStringLiteral("127.0.0.1");
        host.profile.toppyPort = simulator->Kavelo().Port();
        host.profile.tfirInUse = true;
        host.profile.tfirIp = simulator->Tfir()->Address();
        host.profile.tfirPort = simulator->Tfir()->Port();
        host.profile.tfirPingIp = QStringLiteral("127.0.0.1");
        host.profile.kaveloTimeout = 10;
    }
    KaveloServer& Server() { return simulator->Kavelo(); }
    bool ShowsTheServersPicture()
    {
        return WaitUntil(
            [&] {
                return session.CommConnected() &&
                       Differences(session.Picture().LivePicture(), Server().Picture()) == 0;
            },
            kSlowMs);
    }
    bool Logged(const QString& line)
    {
        return WaitUntil([&] { return Server().LogLines().contains(line); });
    }
    // A key of the remote: its press and its release, as a click on the picture sends them.
    void Press(quint32 code)
    {
        session.SendKey(code);
        session.SendKey(code | kavelo::kKeyReleaseFlag);
    }
    void Type(quint8 virtualKey, const QString& text, Qt::KeyboardModifiers modifiers = {})
    {
        remote.Keyboard().KeyDown(virtualKey, text, modifiers);
        remote.Keyboard().KeyUp(virtualKey, modifiers);
    }

    HeadlessHost host;
    SystemTickClock clock;
    KaveloSession session{clock};
    AutoConnectorRun run{clock};
    ConnectionLifecycle lifecycle{session, host, run, clock};
    RemoteControl remote{session, clock};
    QTimer ticker;
    std::unique_ptr<Simulator> simulator;
};

TEST_F(HeadlessSession, OperatesThePvrAndReconnectsOnItsOwn)
{
    StartSimulator(true, 0, 0);
    ASSERT_FALSE(simulator->PoweredOn());
    lifecycle.SetAutoReconnect(true);

    // Connect: the AutoConnector switches the PVR on through its TFIR, then the session opens
    // and shows what the PVR shows.
    lifecycle.ConnectOrDisconnect();
    ASSERT_TRUE(ShowsTheServersPicture());
    EXPECT_EQ(lifecycle.State(), ConnectionLifecycle::SessionState::Connected);
    EXPECT_TRUE(simulator->PoweredOn());
    EXPECT_EQ(simulator->Tfir()->LogLines().filter(QStringLiteral("code=0x50af")).size(), 1);

    // Remote keys.
    Press(pvrkey::kMenu);
    ASSERT_TRUE(WaitUntil([&] { return Server().Model().Screen() == OsdScreen::Menu; }));
    ASSERT_TRUE(ShowsTheServersPicture());

    // OK on "rename channel" through the keymap opens the PVR's text entry, which switches
    // Direct mode on; typed keys then go as characters, and Enter closes the entry.
    Type(kReturnKey, QStringLiteral("\r"));
    ASSERT_TRUE(WaitUntil([&] { return remote.Direct().On(); }));
    const QString before = Server().Model().EnteredText();
    remote.Keyboard().KeyDown(kShiftKey, {}, Qt::ShiftModifier);
    Type('H', QStringLiteral("H"), Qt::ShiftModifier);
    remote.Keyboard().KeyUp(kShiftKey);
    Type('I', QStringLiteral("i"));
    EXPECT_TRUE(Logged(QStringLiteral("DIRECTKEY 0x48")));
    EXPECT_TRUE(WaitUntil([&] { return Server().Model().EnteredText() == before + "Hi"; }));
    Type(kReturnKey, QStringLiteral("\r"));
    EXPECT_TRUE(WaitUntil([&] { return !remote.Direct().On(); }));
    EXPECT_EQ(Server().Model().ChannelName(Server().Model().Channel()), before.trimmed() + "Hi");

    // Power while recording: the PVR asks, the host answers Yes, and the switch-off goes out.
    Press(pvrkey::kExit);
    Press(pvrkey::kRecord);
    ASSERT_TRUE(WaitUntil([&] { return Server().Model().Recording(); }));
    Press(pvrkey::kPower);
    ASSERT_TRUE(WaitUntil([&] { return Server().Model().Standby(); }));
    EXPECT_EQ(host.questions, 1);

    // The PVR goes away and comes back on the same ports: the session opens again by itself.
    const quint16 kaveloPort = Server().Port();
    const quint16 tfirPort = simulator->Tfir()->Port();
    simulator.reset();
    ASSERT_TRUE(WaitUntil(
        [&] { return lifecycle.State() == ConnectionLifecycle::SessionState::Reconnecting; }));
    EXPECT_FALSE(session.CommConnected());
    StartSimulator(false, kaveloPort, tfirPort);
    ASSERT_TRUE(ShowsTheServersPicture());
    EXPECT_EQ(lifecycle.State(), ConnectionLifecycle::SessionState::Connected);
    EXPECT_TRUE(Logged(QStringLiteral("LOGIN 0x00000000")));
}

} // namespace
