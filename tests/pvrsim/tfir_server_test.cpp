// The simulated TFIR with the AutoConnector's real sockets: a PVR in standby is asked, switched
// on with the power-on code, boots, and its Kavelo server is reached.
#include "platform/tick_clock.h"
#include "run_to_the_end.h"
#include "tfir/auto_connector_run.h"
#include "tfir_server.h"
#include "wait_until.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// A TfirServer and a listening Kavelo socket, both on ports the system chooses, with a profile
// that points at them. Port, boot time and MAC are set here over whatever a test passes in; a test
// adjusts the profile afterwards, before it starts the run.
struct SimulatedTfir {
    explicit SimulatedTfir(TfirServerOptions options = {})
    {
        options.port = 0;
        options.bootMilliseconds = 600;
        options.pvrMac = QStringLiteral("00:11:22:33:44:55");
        tfir = std::make_unique<TfirServer>(options);
        QString error;
        EXPECT_TRUE(tfir->Listen(&error)) << error.toStdString();
        EXPECT_TRUE(kavelo.listen(QHostAddress::LocalHost));
        profile.tfirInUse = true;
        profile.tfirIp = tfir->Address();
        profile.tfirPort = tfir->Port();
        profile.tfirPingIp = QStringLiteral("127.0.0.1");
        // The same address as options.pvrMac but with dashes for colons, so the match must not
        // depend on the separator.
        profile.tfirPingMac = QStringLiteral("00-11-22-33-44-55");
        profile.toppyIp = QStringLiteral("127.0.0.1");
        profile.toppyPort = kavelo.serverPort();
        profile.bootTimeout = 5;
        profile.kaveloTimeout = 5;
    }
    std::unique_ptr<TfirServer> tfir;
    // Nothing reads from this server; accepting the connection is enough for the run to end as
    // Ready.
    QTcpServer kavelo;
    ConnectionProfile profile;
};

TEST(TfirServer, SwitchesAStandbyPvrOnForTheAutoConnector)
{
    SimulatedTfir s;
    s.tfir->SetPvrOn(false);
    AutoConnectorRun run(TickClock::System());
    EXPECT_EQ(RunToTheEnd(run, s.profile), AutoConnectOutcome::Ready);
    EXPECT_TRUE(s.tfir->PvrOn());
    const QStringList log = s.tfir->LogLines();
    // Fatal, because the lines below read the log by index.
    ASSERT_GE(log.size(), 4);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("STATUS "))) << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("IR "))) << log[1].toStdString();
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("code=0x50af")));
    EXPECT_TRUE(log.contains(QStringLiteral("BOOTED")));
    // A single code in the whole run: none is repeated while the PVR boots.
    EXPECT_EQ(log.filter(QStringLiteral("IR ")).size(), 1);
}

TEST(TfirServer, AnotherPvrReadsOffAndWrongNumbersAreNotReplies)
{
    TfirServerOptions wrongSeq;
    // Replies carrying a wrong number must count as no reply at all, so the run gives up.
    wrongSeq.wrongSequence = true;
    SimulatedTfir s(wrongSeq);
    s.profile.tfirRetries = 2;
    s.profile.tfirTimeout = 1;
    AutoConnectorRun run(TickClock::System());
    QString shown;
    QObject::connect(&run, &AutoConnectorRun::Message,
                     [&](const QString&, const QString& text) { shown = text; });
    EXPECT_EQ(RunToTheEnd(run, s.profile), AutoConnectOutcome::GaveUp);
    EXPECT_EQ(run.Model().ModalResult(), AutoConnector::Result::Abort);
    EXPECT_EQ(shown, QStringLiteral("No response from TFIR"));
    // tfirRetries is the total number of requests, not the number after the first: 2 gives two
    // STATUS lines.
    EXPECT_EQ(s.tfir->LogLines().filter(QStringLiteral("STATUS ")).size(), 2);
}

} // namespace
