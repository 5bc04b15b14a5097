// The main window with the real AutoConnector against the simulated PVR behind its TFIR: a PVR
// without power is switched on by infrared before the session opens.
#include "kavelo_server.h"
#include "main_window_harness.h"
#include "simulator.h"
#include "tfir/tfir_sender.h"
#include "wait_until.h"

namespace {

// Connects the main window to a simulated PVR and its TFIR, both on local ports, and checks the
// infrared traffic in the simulator's log. StartSimulator has to come before Start, because it
// writes the profile with the ports the simulator was given. The tests then set realAutoConnector
// before the connect click, or send a code directly without connecting.
class KaveloTfirE2E : public MainWindowTestBase {
protected:
    void StartSimulator(bool poweredOff)
    {
        SimulatorOptions options;
        options.kavelo.port = 0;
        options.vfd.port = 0;
        options.tfirEnabled = true;
        options.tfir.port = 0;
        // The boot delay is short against the 15000 ms the tests wait for a session, yet long
        // enough that the PVR isn't ready at once.
        options.tfir.bootMilliseconds = 400;
        options.poweredOff = poweredOff;
        simulator = std::make_unique<Simulator>(options);
        QString error;
        ASSERT_TRUE(simulator->Start(&error)) << error.toStdString();
        TfirServer* tfir = simulator->Tfir();
        // Written after the simulator has started, since with port 0 the real numbers exist only
        // from then on.
        WriteIni(
            QStringLiteral("[ConnectionProfile_01]\r\nName=Behind a TFIR\r\nToppyIP=127.0.0.1\r\n"
                           "ToppyPort=%1\r\nTFIRInUse=1\r\nTFIRIP=%2\r\nTFIRPort=%3\r\n"
                           "TFIRPingIP=127.0.0.1\r\nTFIRPingMAC=00:00:00:00:00:00\r\n"
                           "KaveloTimeout=10\r\n")
                .arg(simulator->Kavelo().Port())
                .arg(tfir->Address())
                .arg(tfir->Port())
                .toUtf8());
    }
    QStringList TfirLog() const { return simulator->Tfir()->LogLines(); }

    std::unique_ptr<Simulator> simulator;
};

TEST_F(KaveloTfirE2E, ConnectSwitchesThePvrOnThroughTheTfir)
{
    StartSimulator(true);
    TestMainWindow& w = Start();
    w.realAutoConnector = true;
    w.Button_ConnectClick();
    ASSERT_TRUE(WaitUntil([&] { return w.Session().CommConnected(); }, 15000));
    const QStringList log = TfirLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("STATUS ")));
    // Exactly one log line may carry this code, so a connect that sent it twice would fail here.
    EXPECT_EQ(log.filter(QStringLiteral("code=0x50af")).size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("BOOTED")));
    EXPECT_TRUE(simulator->PoweredOn());
    ASSERT_TRUE(
        WaitUntil([&] { return simulator->Kavelo().LogLines().contains("LOGIN 0x00000000"); }));
}

TEST_F(KaveloTfirE2E, MultiInstanceModeSendsNoDatagram)
{
    // The PVR is already on, so the session can open without infrared and an empty TFIR log is
    // possible.
    StartSimulator(false);
    TestMainWindow& w = Start({QStringLiteral("/newinstance")});
    ASSERT_TRUE(w.MultiInstance());
    w.realAutoConnector = true;
    w.Button_ConnectClick();
    ASSERT_TRUE(WaitUntil([&] { return w.Session().CommConnected(); }, 15000));
    // Sent with the session open, so the empty log below covers both the connect and a direct
    // request.
    w.SendTFIRCode(0xF807);
    QCoreApplication::processEvents();
    EXPECT_TRUE(TfirLog().isEmpty());
}

TEST_F(KaveloTfirE2E, InfraredCodeGoesOutWithoutASession)
{
    StartSimulator(false);
    TestMainWindow& w = Start();
    ASSERT_FALSE(w.Session().CommConnected());
    w.SendTFIRCode(0x58A7); // MENU
    ASSERT_TRUE(WaitUntil([&] { return !TfirLog().isEmpty(); }));
    // The sequence number 1 shows that nothing was sent before this code.
    EXPECT_EQ(TfirLog()[0], QStringLiteral("IR seq=1 mode=0a80 code=0x58a7"));
    EXPECT_FALSE(w.Tfir().IsOpen());
    // The log proves arrival; the menu screen proves that the simulated PVR also acted on the
    // code.
    ASSERT_TRUE(WaitUntil([&] { return simulator->Kavelo().Model().Screen() == OsdScreen::Menu; }));
}

} // namespace
