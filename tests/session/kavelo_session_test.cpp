/*
 * Drives a KaveloSession against a server socket on the loopback interface, or hands it bytes from
 * memory, and checks the bytes it sends, the picture it draws and the signals it emits. Tests
 * about sending, questions or disconnects first call ConnectSession, which yields the server's end
 * of the connection; tests about decoding call Feed and need no connection. Incoming messages are
 * built from 32-bit words: an identifier, a count, then that many values. The byte counts of the
 * session's meter tell the helpers when input has been taken and the tests whether anything was
 * sent. Time passes for the session's clock only when a test advances it.
 */
#include "buffer_source.h"
#include "platform/event_socket.h"
#include "platform/tick_clock.h"
#include "remote/direct_mode.h"
#include "session/kavelo_session.h"
#include "wait_until.h"
#include "wire.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kavelo;

namespace {

// Answers the recording question with a preset value and counts how often it was asked directly.
// With later set, the session emits RecordingQuestionAsked instead and asked stays 0.
class FakeHost : public SessionHost {
public:
    bool AskSendSwitchOffWhileRecording() override
    {
        ++asked;
        return answer;
    }
    bool AnswersRecordingQuestionLater() override { return later; }
    bool answer = false;
    bool later = false;
    int asked = 0;
};

// A session connected to a server socket of the test's own on 127.0.0.1, or fed bytes directly.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No port is given, so the system picks a free one; ConnectSession reads it back from the
        // server.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        session.SetHost(&host);
    }
    void ConnectSession()
    {
        // The spy must exist before Open, or an early Connected signal would be missed. The
        // signal's first argument is an error code, 0 for success.
        QSignalSpy connected(&session, &KaveloSession::Connected);
        session.Open(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_TRUE(connected.wait(5000));
        ASSERT_EQ(connected.at(0).at(0).toInt(), 0);
        // The events run while waiting for Connected may already have accepted the connection;
        // waiting for a new one would then time out, so the pending queue is looked at first.
        ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(5000));
        peer.reset(server.nextPendingConnection());
        ASSERT_TRUE(session.CommConnected());
    }
    // Returns fewer bytes than asked for when the wait gives up, so the caller's comparison fails
    // instead of hanging. Bytes beyond the requested number stay queued for the next call.
    QByteArray ReadFromClient(int bytes)
    {
        WaitUntil([&] { return peer->bytesAvailable() >= bytes; });
        return peer->read(bytes);
    }
    // Sends from the server and runs the events until the session has taken it all.
    void ServerSends(const QByteArray& bytes)
    {
        // Taken before writing, since the meter counts over the whole session and only the
        // difference belongs to this call.
        const qint64 before = session.Meter().ReceivedBytes();
        peer->write(bytes);
        peer->flush();
        ASSERT_TRUE(
            WaitUntil([&] { return session.Meter().ReceivedBytes() == before + bytes.size(); }));
    }

    // One data event over the bytes, without a socket.
    void Feed(const QByteArray& bytes, int sendBuffer = 64 * 1024)
    {
        const qint64 before = session.Meter().ReceivedBytes();
        BufferSource source(bytes, sendBuffer);
        session.ReadFrom(source);
        // A single ReadFrom must drain the source, even when the bytes end in the middle of a
        // message.
        ASSERT_EQ(source.BytesAvailable(), 0);
        ASSERT_EQ(session.Meter().ReceivedBytes(), before + bytes.size());
    }

    ManualTickClock clock{100000};
    QTcpServer server;
    KaveloSession session{clock};
    FakeHost host;
    // The server is the parent of this socket. Being declared after the server, the pointer is
    // destroyed first and takes the socket off the server's children, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(SessionTest, NothingIsSentOrCountedWhileNotConnected)
{
    session.SendKey(0x1000A);
    session.SendKeepAlive();
    session.SendLogin(1);
    EXPECT_EQ(session.Meter().SentBytes(), 0);
    // Zero is written without a space before the unit, unlike the "Xmt=32 B" expected of a
    // non-zero count.
    EXPECT_EQ(session.Meter().XmtCaption(), QStringLiteral("Xmt=0B"));
}

// Each message is an identifier word, followed by an argument word where it has one: login
// 0x0376E6E7 goes out as 01000000 E7E67603. Reboot and capture are a lone word, so the seven
// messages make 5 * 8 + 2 * 4 = 48 bytes.
TEST_F(SessionTest, ClientMessagesAreLittleEndianWords)
{
    ConnectSession();
    session.SendLogin(0x0376E6E7);
    session.SendHideOsd(true);
    session.SendKey(kSwitchOffKeyCode);
    session.SendReboot();
    session.SendCaptureFrame();
    session.SendDirectKey(0x20AC);
    session.SendHideOsd(false);
    const QByteArray expected = QByteArray::fromHex("01000000E7E67603"
                                                    "0400000001000000"
                                                    "030000000A000110"
                                                    "05000000"
                                                    "06000000"
                                                    "07000000AC200000"
                                                    "0400000000000000");
    EXPECT_EQ(ReadFromClient(expected.size()).toHex(), expected.toHex());
    EXPECT_EQ(session.Meter().SentBytes(), expected.size());
}

TEST_F(SessionTest, AKeyIsOnTheWireBeforeTheEventLoopRunsAgain)
{
    // While a flood keeps the event loop busy with data events, a key must not wait for the
    // loop's next turn: the peer's blocking wait runs no events of the session's socket.
    ConnectSession();
    session.SendKey(0x1000A);
    ASSERT_TRUE(peer->waitForReadyRead(5000));
    EXPECT_EQ(peer->read(8).toHex(), QByteArray("030000000a000100"));
}

TEST_F(SessionTest, KeepAliveOncePerSecondCountedWithoutHighlight)
{
    ConnectSession();
    session.SendKeepAlive(); // the first tick after connecting sends at once
    clock.Advance(1000);
    session.SendKeepAlive(); // not yet: the deadline is not passed
    clock.Advance(1);
    session.SendKeepAlive();
    EXPECT_EQ(ReadFromClient(8).toHex(), QByteArray("0000000000000000"));
    // A keep-alive is one zero word, so the two that were sent make 8 bytes; a send at exactly
    // 1000 ms would have made it 12.
    EXPECT_EQ(session.Meter().SentBytes(), 8);
    EXPECT_FALSE(session.Meter().XmtHighlighted());

    session.SendLogin(0);
    session.SendHideOsd(false);
    session.SendKey(0x10001);
    // The 8 bytes of keep-alives plus three messages of 8 bytes each.
    EXPECT_EQ(session.Meter().XmtCaption(), QStringLiteral("Xmt=32 B"));
}

TEST_F(SessionTest, AuthFailedNoticeShowsTheTextAndLaterBlocksAreTaken)
{
    QSignalSpy changed(&session, &KaveloSession::PictureChanged);
    // The leading bytes are the words 2000, 1, 1: a notice with code 1, which sets the reason to
    // Auth. Block 46 follows in the same event and must still be drawn.
    Feed(QByteArray::fromHex("D00700000100000001000000") + Words({46, 1, 0xFFFF0000}));
    EXPECT_EQ(session.DisconnectReason(), SessionEndReason::Auth);
    const QImage& live = session.Picture().LivePicture();
    bool redText = false;
    // Looks for one clearly red pixel around the middle of the picture, from row 288 down where
    // the text starts. The thresholds leave room for smoothed glyph edges.
    for (int x = 200; x < 520 && !redText; ++x)
        for (int y = 288; y < 330 && !redText; ++y)
            redText = qRed(live.pixel(x, y)) > 200 && qGreen(live.pixel(x, y)) < 80;
    EXPECT_TRUE(redText);
    EXPECT_EQ(live.pixel(20, 20), 0xFFFF0000u); // block 46, drawn after the notice
    EXPECT_EQ(changed.last().at(0).toRect(), QRect(16, 16, 16, 16));
}

TEST_F(SessionTest, OneRedrawPerDataEvent)
{
    QSignalSpy changed(&session, &KaveloSession::PictureChanged);
    QByteArray two = Words({0, 1, 0xFFFF0000}) + Words({1619, 1, 0xFF00FF00});
    Feed(two);
    ASSERT_EQ(changed.size(), 1);
    // Block 0 is the top left corner and block 1619 (row 35, column 44) the bottom right one, so
    // the single signal carries the rectangle around both, the whole picture.
    EXPECT_EQ(changed.at(0).at(0).toRect(), QRect(QPoint(0, 0), QPoint(719, 575)));
}

TEST_F(SessionTest, RecordingNoticeAsksAndYesSendsTheSwitchOffCommand)
{
    ConnectSession();
    host.answer = true;
    ServerSends(Words({2000, 1, 0}) + Words({7, 1, 0xFFFF0000}));
    // ServerSends returns once the bytes are counted, which need not mean that the question has
    // been put, so that is waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return host.asked == 1; }));
    EXPECT_EQ(session.Picture().LivePicture().pixel(7 * 16, 0), 0xFFFF0000u);
    EXPECT_EQ(ReadFromClient(8).toHex(), QByteArray("030000000a000110"));

    host.answer = false;
    ServerSends(Words({2000, 1, 0}));
    ASSERT_TRUE(WaitUntil([&] { return host.asked == 2; }));
    // Still the 8 bytes of the earlier yes: a no sends nothing.
    EXPECT_EQ(session.Meter().SentBytes(), 8);
}

TEST_F(SessionTest, AQuestionAnsweredLaterIsAskedOnceAndEndsWithItsSession)
{
    host.later = true;
    ConnectSession();
    QSignalSpy asked(&session, &KaveloSession::RecordingQuestionAsked);
    QSignalSpy dropped(&session, &KaveloSession::RecordingQuestionDropped);
    ServerSends(Words({2000, 1, 0}));
    ASSERT_TRUE(WaitUntil([&] { return asked.size() == 1; }));
    ServerSends(Words({2000, 1, 0})); // asked again while open: still the one question
    // Gives a wrongly repeated question the chance to show up before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(host.asked, 0);
    EXPECT_TRUE(session.AnswerRecordingQuestion(true));
    // The first answer closed the question, so a second one is refused and no second command goes
    // out.
    EXPECT_FALSE(session.AnswerRecordingQuestion(true));
    EXPECT_EQ(ReadFromClient(8).toHex(), QByteArray("030000000a000110"));

    ServerSends(Words({2000, 1, 0}));
    ASSERT_TRUE(WaitUntil([&] { return asked.size() == 2; }));
    // Leaves the second question open while the connection ends: it must be reported as dropped,
    // and an answer after that sends nothing.
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return dropped.size() == 1; }));
    EXPECT_FALSE(session.AnswerRecordingQuestion(true));
    EXPECT_EQ(session.Meter().SentBytes(), 8);
}

TEST_F(SessionTest, AnObserverGetsTheBlocksOfEachEventAsSentWithoutNotices)
{
    QList<QByteArray> observed;
    const QByteArray first = Words({5, 1, 0xFFFF0000}) + Words({3004, 2, 0x01FF0000, 0xFF00FF00});
    const QByteArray empty = Words({9, 0});
    Feed(first); // nobody observes yet
    session.SetBlockObserver([&](const QByteArray& blocks) { observed.append(blocks); });
    // The empty block is taken because the start of a notice follows it in the same event.
    const QByteArray notice = Words({2000, 1, 2});
    Feed(first + empty + notice.left(6));
    Feed(notice.mid(6)); // the rest of the notice: nothing to draw
    // One call for the event, with the OSD, video and empty blocks byte for byte and in order. The
    // cut notice is left out, and the event that only completes it brings no call.
    EXPECT_EQ(observed, (QList<QByteArray>{first + empty}));
    session.SetBlockObserver(nullptr);
    Feed(first);
    EXPECT_EQ(observed.size(), 1);
}

// A flood larger than the receive buffer in one event: the buffer grows under the observer
// while it reads, and the block cut at the end is moved to the front and completed next time.
TEST_F(SessionTest, AnObserverGetsEveryBlockOfAFloodThatOutgrowsTheBuffer)
{
    QList<QByteArray> observed;
    session.SetBlockObserver([&](const QByteArray& blocks) { observed.append(blocks); });
    QByteArray flood;
    // Each message has 8 + 4 * 256 = 1032 bytes, so the loop stops after 3049 of them. That is
    // more than the 1620 blocks of a screen, hence the modulo.
    for (quint32 i = 0; flood.size() < 3 * 1024 * 1024; ++i) {
        flood += Words({i % 1620, 256});
        for (quint32 p = 0; p < 256; ++p)
            flood += Words({(i * 256 + p) & 0x00FFFFFF}); // one-pixel runs: no two alike
    }
    // The first event ends 532 bytes into the last message. The second brings the other 500, and
    // the observer then gets that message whole, all 1032 bytes.
    const qsizetype cut = flood.size() - 500;
    Feed(flood.left(cut));
    Feed(flood.mid(cut));
    ASSERT_EQ(observed.size(), 2);
    EXPECT_EQ(observed[0].size() + observed[1].size(), flood.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two arrays of 3 MB.
    EXPECT_TRUE(observed[0] + observed[1] == flood);
    EXPECT_EQ(observed[1].size(), 8 + 4 * 256);
}

TEST_F(SessionTest, DirectModeNoticesSwitchOnlyWhenNeeded)
{
    DirectMode direct;
    QObject::connect(&session, &KaveloSession::DirectModeNotice, &direct, &DirectMode::Set);
    QSignalSpy toggles(&direct, &DirectMode::Changed);
    Feed(Words({2000, 1, 2}) + Words({2000, 1, 2}));
    EXPECT_TRUE(direct.On());
    EXPECT_EQ(toggles.size(), 1);
    // Code 3 switches off. The value 0x109 has the low byte 9, a code that must leave the mode
    // alone, and the repeated 3 must not toggle again.
    Feed(Words({2000, 1, 3}) + Words({2000, 1, 0x109}) + Words({2000, 1, 3}));
    EXPECT_FALSE(direct.On());
    EXPECT_EQ(toggles.size(), 2);
}

TEST_F(SessionTest, ConnectionDroppedMidMessageLeavesTheBufferConsistent)
{
    ConnectSession();
    QSignalSpy closed(&session, &KaveloSession::Closed);
    const QByteArray block = Words({3, 2, 0x0FFF0000, 0xFF00FF00});
    ServerSends(block.left(10));
    // The header and two bytes of the first run word wait in the buffer for a remainder that never
    // comes.
    EXPECT_EQ(session.Buffer().WriteOffset(), 10u);
    peer->disconnectFromHost();
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_FALSE(session.CommConnected());
    EXPECT_EQ(session.Buffer().ReadOffset(), 0u);
    EXPECT_EQ(session.Buffer().Size(), ReceiveBuffer::kInitialSize);
}

TEST_F(SessionTest, DiagnosticsAreComputedOnlyWhileShown)
{
    // A small send buffer makes the backlog a large percentage, were it computed.
    constexpr int kSendBuffer = 16;
    const BufferDiagnostics& d = session.Diagnostics();
    // Ends 9 bytes into a 16-byte block message, so there is a remainder in the buffer that the
    // figures could show.
    Feed(Words({1619, 1, 0xFFFF0000}) + Words({3, 2, 0x0F00FF00}).left(9), kSendBuffer);
    EXPECT_EQ(d.bufferFill, 0);
    EXPECT_EQ(d.socketBacklog, 0);
    EXPECT_TRUE(d.bufferSizeText.isEmpty());

    session.SetDiagnosticsShown(true);
    QByteArray rest = Words({3, 2, 0x0F00FF00, 0x0F0000FF}).mid(9);
    Feed(rest, kSendBuffer);
    EXPECT_EQ(d.bufferSizeText, QStringLiteral("1024.0 kB"));
    EXPECT_EQ(d.bufferFill, 0); // a few bytes of 1 MiB
    // The 7 remaining bytes against a send buffer of 16 give 700 / 16 = 43 percent.
    EXPECT_EQ(d.socketBacklog, rest.size() * 100 / kSendBuffer);
    EXPECT_EQ(d.redrawProgress, 0); // back to 0 at the end of the event
    EXPECT_EQ(session.Picture().LivePicture().pixel(3 * 16, 0), 0xFF00FF00u);
}

TEST_F(SessionTest, RefusedConnectReportsAnErrorThenClosed)
{
    // Read before closing, as a closed server reports port 0. Nothing listens on the port
    // afterwards, so the connect is refused.
    const quint16 port = server.serverPort();
    server.close();
    QSignalSpy connected(&session, &KaveloSession::Connected);
    QSignalSpy closed(&session, &KaveloSession::Closed);
    session.Open(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(closed.wait(5000));
    // By the time Closed arrives, Connected must have come exactly once, carrying a non-zero
    // error.
    ASSERT_EQ(connected.size(), 1);
    EXPECT_NE(connected.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(session.CommConnected());
}

} // namespace
