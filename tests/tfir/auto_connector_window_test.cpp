#include "mainwindow/auto_connector_window.h"
#include "platform/tick_clock.h"
#include "platform/udp_socket.h"
#include "protocol/tfir_protocol.h"
#include "run_to_the_end.h"
#include "tfir/tfir_sender.h"
#include "wait_until.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// A TFIR on 127.0.0.2 that answers every status request with "on".
class FakeTfir : public QObject {
public:
    FakeTfir()
    {
        // Port 0 lets the system choose a free port, which Port() reads back. EXPECT is used
        // because ASSERT returns from the function, which a constructor does not allow.
        EXPECT_TRUE(socket.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            // Takes all that is waiting, since one readyRead can stand for several datagrams.
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                received << d.data();
                if (d.data().size() == tfir::kStatusRequestLength && answer) {
                    QByteArray reply = QByteArray::fromHex("0200000003");
                    // The reply must carry the request's sequence number, or the connector takes
                    // it for another request's.
                    reply[1] = d.data()[1];
                    socket.writeDatagram(reply, d.senderAddress(), d.senderPort());
                }
            }
        });
    }
    quint16 Port() const { return socket.localPort(); }
    QUdpSocket socket;
    QList<QByteArray> received;
    bool answer = true;
};

ConnectionProfile Profile(quint16 tfirPort, quint16 kaveloPort)
{
    ConnectionProfile p;
    p.tfirInUse = true;
    p.tfirIp = QStringLiteral("127.0.0.2");
    p.tfirPort = tfirPort;
    p.tfirPingIp = QStringLiteral("127.0.0.1");
    p.toppyIp = QStringLiteral("127.0.0.1");
    p.toppyPort = kaveloPort;
    // Keeps a run that cannot reach its server short; the remaining values stay at the profile's
    // defaults.
    p.kaveloTimeout = 5;
    return p;
}

TEST(AutoConnectorWindow, RealSocketsReachTheTfirAndTheServer)
{
    FakeTfir tfirDevice;
    QTcpServer server;
    // Nothing takes the connection from the server: being connected is all the probe asks for.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    AutoConnectorRun run(TickClock::System());
    AutoConnectorWindow window(run);
    const ConnectionProfile profile = Profile(tfirDevice.Port(), server.serverPort());
    EXPECT_EQ(RunToTheEnd(run, profile), AutoConnectOutcome::Ready);
    EXPECT_EQ(run.Model().ModalResult(), AutoConnector::Result::OK);
    ASSERT_FALSE(tfirDevice.received.isEmpty());
    EXPECT_EQ(tfirDevice.received[0].size(), tfir::kStatusRequestLength);
    auto* list = window.findChild<QTableWidget*>(QStringLiteral("ListView1"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("Action"));
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kavelo - AutoConnector"));
    // After a successful run each of the three actions has its icon.
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(list->item(row, 0)->icon().isNull()) << row;
}

TEST(AutoConnectorWindow, CloseBoxGivesAbort)
{
    FakeTfir tfirDevice;
    tfirDevice.answer = false;
    AutoConnectorRun run(TickClock::System());
    AutoConnectorWindow window(run);
    const ConnectionProfile profile = Profile(tfirDevice.Port(), 1);
    // Set up beforehand because the next call returns only when the run is over. The device stays
    // silent, so the run is still waiting for a status reply after 300 ms.
    QTimer::singleShot(300, &window, &QDialog::close);
    // The outcome tells the user's closing from a run that gave up by itself; the model's result
    // is Abort for both.
    EXPECT_EQ(RunToTheEnd(run, profile), AutoConnectOutcome::Closed);
    EXPECT_EQ(run.Model().ModalResult(), AutoConnector::Result::Abort);
    EXPECT_FALSE(run.Model().TimerOn());
    EXPECT_FALSE(window.isVisible());
}

TEST(AutoConnectorWindow, ARunThatCannotBeginShowsNoWindowAndEndsOnceItsBoxIsClosed)
{
    const QString why = QStringLiteral("No connection profile is selected.");
    AutoConnectorRun run(TickClock::System());
    AutoConnectorWindow window(run);
    QList<QPair<AutoConnectOutcome, QString>> ends;
    QObject::connect(&run, &PowerOnRun::Finished,
                     [&](AutoConnectOutcome outcome, const QString& failure) {
                         ends << qMakePair(outcome, failure);
                     });

    // Attended: the box is up and the run waits for it, without a loop of its own.
    run.Start(nullptr, false);
    // The box appears from the event loop, so it is polled for. The cast gives null while no modal
    // widget, or one of another kind, is active.
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }));
    EXPECT_EQ(box->text(), why);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(run.Running());
    EXPECT_TRUE(ends.isEmpty());
    box->accept();
    // Finished comes from within accept(), so no further waiting is needed.
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends[0], qMakePair(AutoConnectOutcome::GaveUp, why));

    // Unattended: no box, the same end at once.
    run.Start(nullptr, true);
    // Here the second end has been reported by the time Start returns.
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(ends[1], qMakePair(AutoConnectOutcome::GaveUp, why));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(window.isVisible());
}

TEST(UdpLink, OnlyThePeerIsHeard)
{
    FakeTfir tfirDevice;
    UdpSocket link;
    ASSERT_TRUE(link.Open(QStringLiteral("127.0.0.2"), tfirDevice.Port()));
    QList<QByteArray> heard;
    QObject::connect(&link, &UdpSocket::Datagram, [&](const QByteArray& d) { heard << d; });

    QUdpSocket stranger; // right address family, wrong sender
    // Sent first, so that it has had its turn by the time the peer's datagram is heard.
    stranger.writeDatagram("stranger", QHostAddress::LocalHost, tfirDevice.Port());
    tfirDevice.socket.writeDatagram("peer", QHostAddress::LocalHost, tfirDevice.Port());
    ASSERT_TRUE(WaitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QList<QByteArray>({"peer"}));

    EXPECT_FALSE(link.Open(QStringLiteral("not an address"), 1414));
}

TEST(UdpLink, ASendTheSystemRefusesIsReportedAsAnError)
{
    FakeTfir tfirDevice;
    UdpSocket link;
    ASSERT_TRUE(link.Open(QStringLiteral("127.0.0.2"), tfirDevice.Port()));
    QStringList errors;
    QObject::connect(&link, &UdpSocket::Error, [&](int, const QString& text) { errors << text; });
    EXPECT_TRUE(link.Send("ok"));
    EXPECT_TRUE(errors.isEmpty());
    // Larger than any UDP datagram: the system refuses it at once.
    EXPECT_FALSE(link.Send(QByteArray(70000, 'x')));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
}

TEST(TfirSender, CtrlClickCodesGoOutOnlyWithATfirAndNotInMultiInstanceMode)
{
    FakeTfir tfirDevice;
    ConnectionProfile profile = Profile(tfirDevice.Port(), 1);
    TfirSender sender;
    ASSERT_TRUE(sender.SendTFIRCode(profile, 0xF807)); // opened for the one send
    EXPECT_FALSE(sender.IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return tfirDevice.received.size() == 1; }));
    // The first message of a new sender has number 1. The pair 0a 80 is that of remote mode 5,
    // which the profile has by default.
    EXPECT_EQ(tfirDevice.received[0].toHex(' '), QByteArray("02 01 15 00 0a 80 f8 07 03"));

    sender.Open(profile);
    EXPECT_TRUE(sender.IsOpen());
    // With the socket already open the send uses it and leaves it open until Close.
    ASSERT_TRUE(sender.SendTFIRCode(profile, 0x50AF));
    ASSERT_TRUE(WaitUntil([&] { return tfirDevice.received.size() == 2; }));
    sender.Close();

    sender.SetMultiInstance(true);
    EXPECT_FALSE(sender.SendTFIRCode(profile, 0x50AF));
    // Each obstacle is removed before the next is set, so every refusal below has a single cause.
    sender.SetMultiInstance(false);
    profile.tfirInUse = false;
    EXPECT_FALSE(sender.SendTFIRCode(profile, 0x50AF));
    profile.tfirInUse = true;
    // There is no remote mode 9, so no message can be built.
    profile.tfirRemoteMode = 9;
    EXPECT_FALSE(sender.SendTFIRCode(profile, 0x50AF));
    // Gives a datagram sent by mistake the chance to arrive, so that the count of 2 shows that
    // none went out.
    QCoreApplication::processEvents();
    EXPECT_EQ(tfirDevice.received.size(), 2);
}

} // namespace
