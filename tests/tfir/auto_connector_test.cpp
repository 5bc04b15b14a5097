/*
 * Checks the TFIR messages byte by byte, then drives the connector's state machine through whole
 * runs in simulated time. The connector sends and probes through FakeNet, which picks its answers
 * by the same manual clock the connector reads. The fixture's loop advances that clock, ticks the
 * connector and hands it the replies FakeNet has queued. A test sets the profile and the fake's
 * switches before the start, lets the run end, and then reads the result, the messages, the lines
 * and the log of what was sent.
 */
#include "platform/tick_clock.h"
#include "protocol/tfir_protocol.h"
#include "tfir/auto_connector.h"

#include <QAbstractSocket>
#include <QList>
#include <gtest/gtest.h>

namespace {

TEST(TfirMessages, Bytes)
{
    QByteArray m;
    ASSERT_TRUE(tfir::IRCodeMessage(7, 5, tfir::kPowerOnCode, &m));
    // The second byte is the sequence number (7), the pair 0a 80 stands for remote mode 5, and the
    // code follows with its high byte first, 50 af.
    EXPECT_EQ(m.toHex(' '), QByteArray("02 07 15 00 0a 80 50 af 03"));

    // Entry mode - 1 is the byte pair of that remote mode, found at offset 4 of the message. Modes
    // outside 1 to 5 have no pair, so no message is built for 0 and 6.
    const char* pairs[] = {"402c", "9200", "9299", "04fb", "0a80"};
    for (int mode = 1; mode <= 5; ++mode) {
        ASSERT_TRUE(tfir::IRCodeMessage(1, mode, 0x1234, &m));
        EXPECT_EQ(m.mid(4, 2).toHex(), QByteArray(pairs[mode - 1])) << mode;
    }
    EXPECT_FALSE(tfir::IRCodeMessage(1, 0, 0x1234, &m));
    EXPECT_FALSE(tfir::IRCodeMessage(1, 6, 0x1234, &m));

    QString error;
    ASSERT_TRUE(tfir::StatusRequest(9, "192.168.1.20", "00:11:22:AA:bb:cc", &m, &error));
    EXPECT_EQ(m.toHex(' '), QByteArray("02 09 2a c0 a8 01 14 00 11 22 aa bb cc 03"));
    QByteArray hyphens;
    ASSERT_TRUE(tfir::StatusRequest(9, "192.168.1.20", "00-11-22-aa-bb-cc", &hyphens, &error));
    EXPECT_EQ(hyphens, m);
    ASSERT_TRUE(tfir::StatusRequest(9, "", "00:11:22:aa:bb:cc", &m, &error));
    // An empty address is sent as four ff bytes and is not an error.
    EXPECT_EQ(m.mid(3, 4).toHex(), QByteArray("ffffffff"));
    EXPECT_FALSE(tfir::StatusRequest(9, "1.2.3.4", "00:11:22:aa:bb:c", &m, &error));
    EXPECT_FALSE(tfir::StatusRequest(9, "1.2.3.4", "00:11:22:aa:bb:zz", &m, &error));
    EXPECT_TRUE(error.contains(QLatin1String("00:11:22:aa:bb:zz")));
}

TEST(TfirMessages, StatusReplies)
{
    // A match needs the leading 02, the expected number in the second byte and at least five
    // bytes; extra bytes at the end are accepted. The fifth byte gives the power state: 03 and 01
    // mean on, 02 means off. An expected number of -1 matches nothing.
    struct Case {
        const char* hex;
        int seq;
        bool match;
        bool on;
    } cases[] = {
        {"0207000003", 7, true, true},    {"0207000002", 7, true, false},
        {"02070000", 7, false, false},    {"0208000003", 7, false, false},
        {"0307000003", 7, false, false},  {"0200000001ffff", 0, true, true},
        {"0207000003", -1, false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a match that leaves the flag unwritten
        // fails the test.
        bool on = !c.on;
        EXPECT_EQ(tfir::MatchStatusReply(QByteArray::fromHex(c.hex), c.seq, &on), c.match) << c.hex;
        if (c.match) {
            EXPECT_EQ(on, c.on) << c.hex;
        }
    }
}

// Plays the TFIR (answering each status request at once, or not at all) and the Kavelo server.
class FakeNet : public AutoConnectorNet {
public:
    // The real socket reports a failed bind or send at once, from inside the call.
    void OpenTfir(const QString&, quint16) override
    {
        // Set before the failure is reported, so the connector's CloseTfir, called from within
        // that report, is not undone here.
        tfirOpen = true;
        if (bindFails)
            connector->NetworkError(98, QStringLiteral("Address already in use"));
    }
    void SendTfir(const QByteArray& d) override
    {
        // A refused datagram is left out of the log, so the lists hold only what went out.
        if (sendFails) {
            connector->NetworkError(int(QAbstractSocket::NetworkError),
                                    QStringLiteral("Network unreachable"));
            return;
        }
        // Both lists grow together: entry i of one belongs to entry i of the other.
        sent << d;
        sentAt << clock->NowMs();
        // Power codes have another length and get no reply. A reply echoes the request's sequence
        // number, without which the connector would ignore it.
        if (d.size() == tfir::kStatusRequestLength && answers) {
            QByteArray reply = QByteArray::fromHex("0200000000");
            reply[1] = d[1];
            reply[4] = char(pvrOnAt >= 0 && clock->NowMs() >= pvrOnAt ? 0x03 : 0x02);
            // Queued and not delivered here, because the connector is still inside its send; the
            // test's loop hands it over after the tick.
            pending << reply;
        }
    }
    void CloseTfir() override { tfirOpen = false; }
    void StartProbe(const QString&, quint16) override
    {
        // A server that is down refuses at once; one that hangs never answers.
        probe = hangs                                      ? ProbeState::Connecting
                : serverUp && clock->NowMs() >= serverUpAt ? ProbeState::Connected
                                                           : ProbeState::Closed;
        // The outcome is settled when the probe starts. One refused before serverUpAt stays
        // refused, and the connector must start another to find the server up.
        probeStarted++;
    }
    ProbeState Probe() const override { return probe; }
    QString ProbeStateName() const override { return QStringLiteral("wsConnecting"); }
    void CloseProbe() override { probe = ProbeState::Closed; }

    QList<QByteArray> IRCodes() const
    {
        QList<QByteArray> codes;
        for (const QByteArray& d : sent)
            if (d.size() == tfir::kIRCodeLength)
                codes << d;
        return codes;
    }
    // Counts whatever is not of power code length, as the connector sends just these two kinds of
    // message.
    int StatusRequests() const { return int(sent.size() - IRCodes().size()); }

    const TickClock* clock = nullptr;
    AutoConnector* connector = nullptr;
    bool bindFails = false;
    bool sendFails = false;
    bool answers = true;
    // Clock time from which replies say "on". The default of 0 lies before the clock's starting
    // value, so the PVR is on from the beginning.
    qint64 pvrOnAt = 0; // -1: never
    bool serverUp = true;
    bool hangs = false;
    qint64 serverUpAt = 0;
    bool tfirOpen = false;
    int probeStarted = 0;
    ProbeState probe = ProbeState::Closed;
    QList<QByteArray> sent;
    QList<qint64> sentAt;
    QList<QByteArray> pending;
};

class AutoConnectorTest : public ::testing::Test {
protected:
    AutoConnectorTest()
    {
        net.clock = &clock;
        net.connector = &connector;
        // Messages are collected as "caption|text", so a test can compare both in one string.
        connector.showMessage = [this](const QString& caption, const QString& text) {
            messages << caption + QLatin1Char('|') + text;
        };
        // Three status requests 1 s apart, three power codes with 45 s each for the PVR to boot,
        // and 20 s for the server. The times expected in the tests below follow from these
        // numbers.
        profile.tfirInUse = true;
        profile.tfirRetries = 3;
        profile.tfirTimeout = 1;
        profile.bootTimeout = 45;
        profile.bootRetries = 3;
        profile.kaveloTimeout = 20;
        profile.tfirPingIp = QStringLiteral("127.0.0.1");
        profile.tfirRemoteMode = 4;
    }
    // Ticks every 200 ms, delivering the TFIR's replies between ticks, until the run ends.
    void Run(qint64 maxMs = 600000)
    {
        // The limit counts simulated time, so a run that never ends stops after 600 s of clock
        // time, which is 3000 ticks, and then fails the test's checks.
        connector.Start(&profile);
        const qint64 end = clock.NowMs() + maxMs;
        while (connector.TimerOn() && clock.NowMs() < end) {
            clock.Advance(AutoConnector::kTickMs);
            connector.Tick();
            // The queue is emptied before its replies are handled, so a reply queued meanwhile
            // waits for the next round and does not change the list being walked.
            for (const QByteArray& reply : std::exchange(net.pending, {}))
                connector.HandleTFIRData(reply);
        }
    }
    using Icon = AutoConnector::Icon;
    QList<Icon> Icons() const
    {
        QList<Icon> icons;
        for (const auto& line : connector.Lines())
            icons << line.icon;
        return icons;
    }

    // The connector holds references to the clock and the net, so both must be declared, and
    // thereby constructed, before it.
    ManualTickClock clock{1000000};
    FakeNet net;
    AutoConnector connector{clock, net};
    ConnectionProfile profile;
    QStringList messages;
};

TEST_F(AutoConnectorTest, RunsWalkTheTableAndAMoveOutsideItIsRefused)
{
    using S = AutoConnector::ConnectState;
    QList<std::pair<S, S>> moves;
    connector.stateChanged = [&](S from, S to) { moves << std::pair{from, to}; };
    // The TFIR misses the first request; the PVR comes on after a power code; its server
    // refuses the first probes.
    net.answers = false;
    // Boot and server start are staggered, at 5 s and 8 s, so that the run has to poll the status
    // again and also to repeat its probe.
    net.pvrOnAt = clock.NowMs() + 5000;
    net.serverUpAt = clock.NowMs() + 8000;
    connector.Start(&profile);
    while (connector.TimerOn()) {
        clock.Advance(AutoConnector::kTickMs);
        connector.Tick();
        // Answers begin once more than 1000 ms have passed since the first request, which is the
        // request timeout. Until something has been sent, value() falls back to the present time
        // and the condition stays false.
        net.answers = net.answers || clock.NowMs() > net.sentAt.value(0, clock.NowMs()) + 1000;
        for (const QByteArray& reply : std::exchange(net.pending, {}))
            connector.HandleTFIRData(reply);
    }
    ASSERT_EQ(connector.ModalResult(), AutoConnector::Result::OK);
    // A second run without a TFIR goes straight to the server.
    profile.tfirInUse = false;
    // Starting the same connector again also gives the moves Exit to Init and Init to
    // TryConnectKavelo, which a single run with a TFIR does not make.
    Run();
    ASSERT_EQ(connector.ModalResult(), AutoConnector::Result::OK);

    const QList<std::pair<S, S>> edges = {
        {S::Init, S::SendStatusRequest},
        {S::SendStatusRequest, S::WaitForStatusResponse},
        {S::WaitForStatusResponse, S::SendStatusRequest},
        {S::WaitForStatusResponse, S::StatusResponseReceived},
        {S::StatusResponseReceived, S::SendStatusRequest},
        {S::StatusResponseReceived, S::TryConnectKavelo},
        {S::TryConnectKavelo, S::WaitKavelo},
        {S::WaitKavelo, S::TryConnectKavelo},
        {S::WaitKavelo, S::Exit},
        {S::Exit, S::Init},
        {S::Init, S::TryConnectKavelo},
    };
    // Checked both ways: each listed edge was walked, and each move walked is one the table
    // allows.
    for (const auto& [from, to] : edges)
        EXPECT_TRUE(moves.contains(std::pair{from, to}))
            << AutoConnector::StateName(from).toStdString() << " -> "
            << AutoConnector::StateName(to).toStdString();
    for (const auto& [from, to] : std::as_const(moves))
        EXPECT_TRUE(AutoConnector::IsTransition(from, to));

    moves.clear();
    // A refused move returns false, leaves the state as it was and does not call stateChanged.
    EXPECT_FALSE(connector.SetState(S::WaitKavelo)); // Exit -> WaitKavelo
    EXPECT_FALSE(connector.SetState(S::Invalid));
    EXPECT_EQ(connector.State(), S::Exit);
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_FALSE(AutoConnector::IsTransition(S::Init, S::WaitKavelo));
}

TEST_F(AutoConnectorTest, WithoutTfirOnlyTheServerIsProbed)
{
    profile.tfirInUse = false;
    Run();
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::OK);
    EXPECT_EQ(Icons(), QList<Icon>({Icon::Cross, Icon::Cross, Icon::Tick}));
    EXPECT_TRUE(net.sent.isEmpty());
    // The probe connects as soon as it is started, so the countdown from 20 has only reached 19.
    EXPECT_EQ(connector.Lines()[2].caption, QStringLiteral("  Waiting for Kavelo (19\")"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(AutoConnectorTest, PvrOnAtOnceSendsNoPowerCode)
{
    Run();
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::OK);
    EXPECT_EQ(Icons(), QList<Icon>({Icon::Tick, Icon::Tick, Icon::Tick}));
    EXPECT_EQ(net.StatusRequests(), 1);
    EXPECT_TRUE(net.IRCodes().isEmpty());
}

TEST_F(AutoConnectorTest, PvrComesOnTenSecondsAfterOnePowerCode)
{
    net.pvrOnAt = clock.NowMs() + 10000;
    profile.tfirPowerOnMode = 0; // the remote mode (4) serves
    Run();
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::OK);
    // Ten seconds is well within the boot timeout of 45 s, so the code is not repeated.
    ASSERT_EQ(net.IRCodes().size(), 1);
    // 04fb is the pair of mode 4, followed by the power code 50af.
    EXPECT_EQ(net.IRCodes()[0].mid(4, 4).toHex(), QByteArray("04fb50af"));
    EXPECT_LE(net.sentAt.last() - net.sentAt.first(), 11000); // moved on after about 10 s
    // About 45 - 10 = 35 seconds were left; testing the first digit alone allows for the tick
    // steps.
    EXPECT_TRUE(connector.Lines()[1].caption.startsWith(QStringLiteral("  Waiting for Toppy (3")));
}

TEST_F(AutoConnectorTest, PvrNeverComesOn)
{
    net.pvrOnAt = -1;
    profile.tfirPowerOnMode = 1;
    const qint64 start = clock.NowMs();
    Run();
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Abort);
    EXPECT_EQ(messages, QStringList({"Kavelo|Failed to start Toppy"}));
    EXPECT_EQ(connector.Lines()[1].icon, Icon::Cross);
    // The log mixes status requests with power codes, so the codes' times are picked out by
    // message length.
    QList<qint64> codeTimes;
    for (int i = 0; i < net.sent.size(); ++i)
        if (net.sent[i].size() == tfir::kIRCodeLength)
            codeTimes << net.sentAt[i];
    ASSERT_EQ(codeTimes.size(), 3);
    EXPECT_EQ(net.IRCodes()[0].mid(4, 2).toHex(), QByteArray("402c"));
    EXPECT_NEAR(codeTimes[1] - codeTimes[0], 45000, 1000);
    EXPECT_NEAR(codeTimes[2] - codeTimes[1], 45000, 1000);
    // The last code gets its full wait too: 3 x 45 s after the first one the run gives up.
    EXPECT_NEAR(clock.NowMs() - codeTimes[0], 135000, 1500);
    // The first reply already says "off", and the code follows without waiting for a timeout.
    EXPECT_LT(codeTimes[0] - start, 1000);
    EXPECT_FALSE(net.tfirOpen);
}

TEST_F(AutoConnectorTest, NoTfirOnTheNetwork)
{
    net.answers = false;
    Run();
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Abort);
    EXPECT_EQ(messages, QStringList({"Kavelo|No response from TFIR"}));
    // The retry count includes the first request: three in all, not one and three more. The
    // tolerance of 400 ms is two ticks.
    ASSERT_EQ(net.StatusRequests(), 3);
    EXPECT_NEAR(net.sentAt[1] - net.sentAt[0], 1000, 400);
    EXPECT_NEAR(net.sentAt[2] - net.sentAt[1], 1000, 400);
    EXPECT_EQ(connector.Lines()[0].icon, Icon::Cross);
}

TEST_F(AutoConnectorTest, BadPingMacIsReportedOnceAndNothingIsSent)
{
    profile.tfirPingMac = QStringLiteral("00:11:22:33:44:zz");
    Run();
    EXPECT_TRUE(net.sent.isEmpty());
    // Each of the three tries meets the same bad MAC, yet its error is shown once, followed by the
    // message that ends the run.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains(QLatin1String("00:11:22:33:44:zz")));
    EXPECT_EQ(messages[1], QStringLiteral("Kavelo|No response from TFIR"));
}

TEST_F(AutoConnectorTest, ServerNeverAnswersCountsDownToZero)
{
    net.serverUp = false;
    for (bool tfirInUse : {false, true}) {
        net.hangs = tfirInUse; // refused connects, then one that never answers
        messages.clear();
        profile.tfirInUse = tfirInUse;
        connector.SetMultiInstance(tfirInUse); // the TFIR is not asked, the text still follows it
        net.sent.clear();
        QStringList captions;
        // Records the server line at each change, so the whole countdown can be checked and not
        // just its last value.
        connector.linesChanged = [&] { captions << connector.Lines()[2].caption; };
        const qint64 start = clock.NowMs();
        Run();
        // The callback refers to this round's captions, which are gone when the round ends, so it
        // must not outlive them.
        connector.linesChanged = nullptr;
        EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Abort);
        EXPECT_TRUE(net.sent.isEmpty());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_NEAR(clock.NowMs() - start, 20000, 600);
        EXPECT_EQ(messages[0],
                  tfirInUse ? QStringLiteral("Kavelo|Toppy is on but Kavelo does not respond")
                            : QStringLiteral("Kavelo|Toppy is not reachable (powered off or "
                                             "Kavelo is not responding)"));
        EXPECT_TRUE(captions.contains(QStringLiteral("  Waiting for Kavelo (0\")")));
        // A minus sign would mean that the countdown ran on below zero.
        for (const QString& c : captions)
            EXPECT_FALSE(c.contains(QLatin1Char('-'))) << c.toStdString();
    }
}

TEST_F(AutoConnectorTest, SequenceNumberWrapsAndRepliesMatchOnce)
{
    // The number is a single byte and is raised before use, so the request after 255 carries 0.
    connector.SetSequence(255);
    net.answers = false;
    connector.Start(&profile);
    clock.Advance(200);
    connector.Tick(); // Init
    clock.Advance(200);
    connector.Tick(); // status request
    ASSERT_EQ(net.sent.size(), 1);
    EXPECT_EQ(quint8(net.sent[0][1]), 0);
    connector.HandleTFIRData(QByteArray::fromHex("0201000003")); // another number
    EXPECT_EQ(connector.State(), AutoConnector::ConnectState::WaitForStatusResponse);
    connector.HandleTFIRData(QByteArray::fromHex("0200000002"));
    EXPECT_EQ(connector.State(), AutoConnector::ConnectState::StatusResponseReceived);
    EXPECT_FALSE(connector.PvrOn());
    // The first reply has been taken, so a copy with the same number is ignored. It says "on"
    // where the first said "off", so PvrOn would show it if it were used.
    connector.HandleTFIRData(QByteArray::fromHex("0200000003")); // a second copy
    EXPECT_FALSE(connector.PvrOn());
}

TEST_F(AutoConnectorTest, CloseBoxAndNetworkError)
{
    connector.Start(&profile);
    clock.Advance(200);
    // The first tick does the Init step, which opens the TFIR socket.
    connector.Tick();
    EXPECT_TRUE(net.tfirOpen);
    connector.Close();
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Abort);
    EXPECT_TRUE(connector.ClosedByUser());
    EXPECT_FALSE(connector.TimerOn());
    EXPECT_FALSE(net.tfirOpen);
    connector.Close(); // the window's reject after its close event
    EXPECT_TRUE(connector.ClosedByUser());

    connector.Start(&profile);
    EXPECT_FALSE(connector.ClosedByUser());
    clock.Advance(200);
    connector.Tick();
    connector.NetworkError(10048, QStringLiteral("Address already in use"));
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Cancel);
    EXPECT_EQ(messages, QStringList({"AutoConnector|Network error"}));
    connector.Close(); // the close that follows keeps Cancel
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Cancel);
    EXPECT_FALSE(connector.ClosedByUser());

    // A run that failed by itself was not given up by the user when its window closes.
    net.answers = false;
    Run();
    ASSERT_EQ(connector.ModalResult(), AutoConnector::Result::Abort);
    connector.Close();
    EXPECT_FALSE(connector.ClosedByUser());
}

TEST_F(AutoConnectorTest, SocketErrorsEndTheRunWithNetworkErrorForGood)
{
    // A bind that fails at Init, and a send that the system refuses (no route).
    for (const bool atBind : {true, false}) {
        SCOPED_TRACE(atBind ? "bind" : "send");
        net.bindFails = atBind;
        net.sendFails = !atBind;
        messages.clear();
        // The error arrives while the connector is still inside its own open or send. When that
        // call returns, the rest of the tick must not move the run out of Exit.
        Run();
        EXPECT_EQ(messages, QStringList({"AutoConnector|Network error"}));
        EXPECT_EQ(connector.State(), AutoConnector::ConnectState::Exit);
        EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Cancel);
        // Whatever comes afterwards: more ticks, a late reply, the close box.
        clock.Advance(5000);
        connector.Tick();
        // A late "on" reply must not revive a run that has ended.
        connector.HandleTFIRData(QByteArray::fromHex("0201000003"));
        connector.Close();
        EXPECT_EQ(connector.State(), AutoConnector::ConnectState::Exit);
        EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Cancel);
        EXPECT_FALSE(net.tfirOpen);
        EXPECT_EQ(messages.size(), 1);
    }
}

TEST_F(AutoConnectorTest, PowerCodeThatCannotBeSentEndsWithNetworkError)
{
    net.pvrOnAt = -1;
    connector.Start(&profile);
    for (int i = 0; i < 50 && connector.TimerOn(); ++i) {
        clock.Advance(AutoConnector::kTickMs);
        connector.Tick();
        for (const QByteArray& reply : std::exchange(net.pending, {}))
            connector.HandleTFIRData(reply);
        // Set after the reply is handled: the status request still goes out, the reply says "off",
        // and the next send, the power code, is the one refused.
        net.sendFails = connector.State() == AutoConnector::ConnectState::StatusResponseReceived;
    }
    EXPECT_EQ(messages, QStringList({"AutoConnector|Network error"}));
    EXPECT_EQ(connector.State(), AutoConnector::ConnectState::Exit);
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Cancel);
}

TEST_F(AutoConnectorTest, RequestsThatAreNotBuiltUseUpNoSequenceNumbers)
{
    connector.SetSequence(40);
    profile.tfirPingMac = QStringLiteral("00:11:22:33:44:zz");
    Run();
    // The number is used up only when a message was built, so three failed tries leave it at 40.
    // The three requests of the next run then carry 41, 42 and 43.
    EXPECT_EQ(connector.Sequence(), 40);
    profile.tfirPingMac = QStringLiteral("00:11:22:33:44:55");
    net.answers = false;
    Run();
    ASSERT_EQ(net.StatusRequests(), 3);
    EXPECT_EQ(quint8(net.sent[0][1]), 41);
    EXPECT_EQ(connector.Sequence(), 43);
}

TEST_F(AutoConnectorTest, NoProfileEndsAtOnce)
{
    connector.Start(nullptr);
    EXPECT_EQ(connector.ModalResult(), AutoConnector::Result::Abort);
    // The run ends inside Start, without a tick.
    EXPECT_FALSE(connector.TimerOn());
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
