// A session against the simulated PVR on loopback: login, the first picture, a key, and the
// redraw of only what changed; also the simulator's fault modes through the real socket path.
#include "block_encoder.h"
#include "kavelo_server.h"
#include "osd_model.h"
#include "platform/tick_clock.h"
#include "protocol/protocol.h"
#include "session/kavelo_session.h"
#include "test_card.h"
#include "wait_until.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Pixels where the two pictures differ; the OSD's colour 0 shows the black frame picture.
int Differences(const QImage& live, const QImage& osd)
{
    int differences = 0;
    for (int y = 0; y < live.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(live.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(osd.constScanLine(y));
        for (int x = 0; x < live.width(); ++x)
            differences += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
    }
    return differences;
}

// The first half of a test card's messages and the first ten bytes of the next one.
QByteArray HalfAPictureAndTenBytes()
{
    const QByteArray stream = BlockEncoder::EncodeAll(TestCard::Render(1, QStringLiteral("cut")));
    qsizetype cut = 0;
    for (int i = 0; i < kavelo::kBlockCount / 2; ++i)
        cut += 8 + 4 * qsizetype(kavelo::GetWord(stream.constData() + cut + 4));
    return stream.left(cut + 10);
}

class SessionE2E : public ::testing::TestWithParam<KaveloFaults> {
protected:
    void SetUp() override
    {
        QObject::connect(&session, &KaveloSession::Connected, [this](int connectError) {
            if (connectError == 0) {
                session.SendLogin(0);
                session.SendHideOsd(false);
            }
        });
    }
    void Start(const KaveloFaults& faults = {})
    {
        KaveloServerOptions options;
        options.port = 0;
        options.faults = faults;
        server = std::make_unique<KaveloServer>(options);
        QString error;
        ASSERT_TRUE(server->Listen(&error)) << error.toStdString();
        session.Open(QStringLiteral("127.0.0.1"), server->Port());
    }
    bool ShowsServerPicture()
    {
        return WaitUntil(
            [&] { return Differences(session.Picture().LivePicture(), server->Picture()) == 0; },
            10000);
    }

    ManualTickClock clock;
    KaveloSession session{clock};
    std::unique_ptr<KaveloServer> server;
};

TEST_F(SessionE2E, FirstPictureThenOnlyTheChangedBlocks)
{
    Start();
    ASSERT_TRUE(ShowsServerPicture());
    EXPECT_TRUE(server->LogLines().contains(QStringLiteral("LOGIN 0x00000000")));
    const int channel = server->Model().Channel();

    QSignalSpy changed(&session, &KaveloSession::PictureChanged);
    const qint64 before = session.Meter().ReceivedBytes();
    session.SendKey(pvrkey::kChannelUp);
    ASSERT_TRUE(WaitUntil([&] { return server->Model().Channel() != channel; }));
    ASSERT_TRUE(ShowsServerPicture());
    // A full picture is at least 1620 block messages of 12 bytes or more.
    EXPECT_LT(session.Meter().ReceivedBytes() - before, 1620 * 12);
    ASSERT_FALSE(changed.isEmpty());
    QRect all;
    for (const auto& args : changed)
        all |= args.at(0).toRect();
    EXPECT_LT(all.width() * all.height(), 720 * 576);
}

TEST_P(SessionE2E, FaultyStreamsStillDrawTheRightPicture)
{
    Start(GetParam());
    ASSERT_TRUE(ShowsServerPicture());
    session.SendKey(pvrkey::kMenu);
    ASSERT_TRUE(WaitUntil([&] { return server->Model().Screen() == OsdScreen::Menu; }));
    ASSERT_TRUE(ShowsServerPicture());
    EXPECT_EQ(session.Buffer().Size(), ReceiveBuffer::kInitialSize);
}

INSTANTIATE_TEST_SUITE_P(Faults, SessionE2E,
                         ::testing::Values(KaveloFaults{true, false, false, 0},
                                           KaveloFaults{false, true, false, 0},
                                           KaveloFaults{true, true, false, 0},
                                           KaveloFaults{false, false, false, 3},
                                           KaveloFaults{false, false, false, 3, false, 1000}),
                         [](const auto& param) {
                             const KaveloFaults& f = param.param;
                             return std::string(f.junk ? "Junk" : "") + (f.split ? "Split" : "") +
                                    (f.flood ? "Flood" : "") + (f.writePiece ? "InPieces" : "");
                         });

TEST_F(SessionE2E, ConnectionClosedMidMessageEndsTheSessionCleanly)
{
    QSignalSpy closed(&session, &KaveloSession::Closed);
    Start(KaveloFaults{false, false, true, 0});
    ASSERT_TRUE(closed.wait(10000));
    EXPECT_FALSE(session.CommConnected());
    EXPECT_EQ(session.Buffer().ReadOffset(), 0u);
    EXPECT_LT(session.Buffer().WriteOffset(), 1032u);
}

// A session that ends inside a message (the server closes, or the user disconnects during an
// update) leaves nothing for the next one: the next PVR's first blocks are drawn whole at their
// places. The next PVR shows another screen and the window shows "Disconnected" in between, so
// a block that is lost or drawn from mixed bytes stays visible.
TEST_F(SessionE2E, NextSessionStartsWithoutTheCutMessage)
{
    enum class End { ServerClosesMidMessage, DisconnectDuringUpdate };
    for (const End end : {End::ServerClosesMidMessage, End::DisconnectDuringUpdate}) {
        SCOPED_TRACE(end == End::ServerClosesMidMessage ? "server closes" : "disconnect");
        QSignalSpy closed(&session, &KaveloSession::Closed);
        if (end == End::ServerClosesMidMessage) {
            Start(KaveloFaults{false, false, true, 0});
            ASSERT_TRUE(closed.wait(10000));
            ASSERT_GT(session.Buffer().Waiting(), 0u) << "the cut message is held";
        } else {
            // A link that stops inside a message and stays open, so that the session holds
            // part of a message when the user disconnects. (Catching that moment in a stream
            // that goes on depends on how the reads happen to fall.)
            const QByteArray cut = HalfAPictureAndTenBytes();
            QTcpServer stalled;
            ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
            QObject::connect(&stalled, &QTcpServer::newConnection,
                             [&] { stalled.nextPendingConnection()->write(cut); });
            const qint64 before = session.Meter().ReceivedBytes();
            session.Open(QStringLiteral("127.0.0.1"), stalled.serverPort());
            ASSERT_TRUE(WaitUntil(
                [&] { return session.Meter().ReceivedBytes() - before == cut.size(); }, 10000));
            ASSERT_EQ(session.Buffer().Waiting(), 10u) << "the cut message is held";
            session.Close();
            ASSERT_TRUE(closed.count() > 0 || closed.wait(5000));
        }
        session.Picture().ShowStatusText(KaveloSession::kDisconnectedText, Qt::red);

        KaveloServerOptions options;
        options.port = 0;
        KaveloServer next(options);
        ASSERT_TRUE(next.Listen());
        next.PressKey(pvrkey::kMenu);
        ASSERT_TRUE(WaitUntil([&] { return next.Model().Screen() == OsdScreen::Menu; }));
        session.Open(QStringLiteral("127.0.0.1"), next.Port());
        EXPECT_TRUE(WaitUntil(
            [&] { return Differences(session.Picture().LivePicture(), next.Picture()) == 0; },
            5000))
            << Differences(session.Picture().LivePicture(), next.Picture())
            << " pixels differ from the new session's picture";
        session.Close();
        server.reset();
    }
}

} // namespace
