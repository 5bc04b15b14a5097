// The display stream against a loopback server: frames cut from any pieces of the stream, the
// keep-alive byte on a driven clock, and the connected and closed events.
#include "platform/tick_clock.h"
#include "silent_listener.h"
#include "vfd/display_session.h"
#include "wait_until.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// One repeated byte per frame, so a cut at the wrong offset between two frames gives mixed bytes
// and fails the comparison.
QByteArray Frame(char fill)
{
    return QByteArray(vfd::kFrameSize, fill);
}

class DisplaySessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port; Connect() reads it back through serverPort().
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&session, &DisplaySession::FrameReceived,
                         [this](const QByteArray& f) { frames.append(f); });
    }

    // Connects and waits until both ends see the connection.
    void Connect()
    {
        ConnectionProfile profile;
        profile.toppyIp = QStringLiteral("127.0.0.1");
        profile.toppyVfdPort = server.serverPort();
        // True only means that the attempt has started. Its outcome comes later through the event
        // loop, hence the waits below.
        ASSERT_TRUE(session.OpenDisplaySocket(profile));
        ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        peer = server.nextPendingConnection();
        // Hooked up before a test makes the session send anything, so `received` collects the
        // keep-alive bytes from the first one on.
        QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        ASSERT_TRUE(WaitUntil([&] { return session.CommConnected(); }));
    }

    void Send(const QByteArray& bytes)
    {
        peer->write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop. TCP may
        // still deliver them in other pieces.
        peer->flush();
    }

    // Everything the viewer sent, once `count` bytes are in and nothing more is on its way.
    QByteArray ReceivedAfter(int count)
    {
        // The result is ignored on purpose: if too few bytes come, the caller's comparison shows
        // what did arrive.
        WaitUntil([&] { return received.size() >= count; });
        // The condition never holds, so this is a fixed 50 ms in which a surplus byte can still
        // turn up.
        WaitUntil([] { return false; }, 50);
        return received;
    }

    // Starts well above the keep-alive timer's initial 0, so the first byte after connecting is
    // due at once. Declared before the session, which is built on it and reads it later.
    ManualTickClock clock{10000};
    DisplaySession session{clock};
    QTcpServer server;
    // Belongs to the server, which is its parent; each Connect() points this at the newest
    // connection.
    QTcpSocket* peer = nullptr;
    QList<QByteArray> frames;
    QByteArray received;
};

TEST_F(DisplaySessionTest, TwoFramesInOneEventAreBothShownInOrder)
{
    Connect();
    Send(Frame(1) + Frame(2));
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == 2; }));
    EXPECT_EQ(frames[0], Frame(1));
    EXPECT_EQ(frames[1], Frame(2));
    EXPECT_EQ(session.PendingFrameBytes(), 0);
}

TEST_F(DisplaySessionTest, APartFrameWaitsForTheRestInLaterEvents)
{
    Connect();
    // The first and last byte differ from the filling, so the comparison at the end also proves
    // that both ends of the frame landed in their places.
    QByteArray third = Frame(3);
    third[0] = 0x30;
    third[47] = 0x3F;
    // 48 + 48 + 4 bytes: two frames are cut off and 4 bytes stay pending.
    Send(Frame(1) + Frame(2) + third.left(4));
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == 2 && session.PendingFrameBytes() == 4; }));
    // 4 + 20 = 24 bytes, still half a frame. Waiting for the count before the next send keeps TCP
    // from joining the pieces into one read.
    Send(third.mid(4, 20));
    ASSERT_TRUE(WaitUntil([&] { return session.PendingFrameBytes() == 24; }));
    EXPECT_EQ(frames.size(), 2);
    Send(third.mid(24));
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == 3; }));
    EXPECT_EQ(frames[2], third);
}

TEST_F(DisplaySessionTest, AFrameCutShortByTheEndOfASessionIsDropped)
{
    Connect();
    Send(Frame(1).left(10));
    ASSERT_TRUE(WaitUntil([&] { return session.PendingFrameBytes() == 10; }));
    // The 10 pending bytes must go with the session. If they stayed, the next 48 would be cut into
    // a frame of ten 1s and thirty-eight 2s, with 10 bytes left over.
    session.CloseDisplaySocket();
    ASSERT_TRUE(WaitUntil([&] { return !session.CommConnected(); }));
    Connect();
    Send(Frame(2));
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == 1; }));
    EXPECT_EQ(frames[0], Frame(2));
}

TEST_F(DisplaySessionTest, KeepAliveAtMostOnceASecondAndOnlyWhileConnected)
{
    // Without a connection the call neither sends nor moves the deadline. Were the deadline moved
    // here, the first byte after connecting would be held back.
    session.SendKeepAliveByte();
    EXPECT_EQ(session.AliveTimer(), 0);
    Connect();
    session.SendKeepAliveByte(); // the first tick after connecting
    EXPECT_EQ(ReceivedAfter(1), QByteArray("\x0D"));
    // The first byte went out at 10000 and set the deadline to 11000. Ten steps of 100 end exactly
    // there, and the deadline has to be passed, not just reached.
    for (int tick = 1; tick <= 10; ++tick) {
        clock.Advance(100);
        session.SendKeepAliveByte();
    }
    EXPECT_EQ(ReceivedAfter(1).size(), 1); // 1000 ms later is not yet after the deadline
    clock.Advance(100);
    session.SendKeepAliveByte();
    EXPECT_EQ(ReceivedAfter(2), QByteArray("\x0D\x0D"));
    // The next deadline counts from the moment of sending, 11100, and not from the old deadline of
    // 11000.
    EXPECT_EQ(session.AliveTimer(), 10000 + 1100 + 1000);
}

TEST_F(DisplaySessionTest, TheKeepAliveDeadlineOutlivesTheSession)
{
    Connect();
    session.SendKeepAliveByte();
    ASSERT_EQ(ReceivedAfter(1).size(), 1);
    session.CloseDisplaySocket();
    ASSERT_TRUE(WaitUntil([&] { return !session.CommConnected(); }));
    // Drops the first session's byte, so that the final comparison counts the second session
    // alone.
    received.clear();
    Connect();
    // The byte sent at 10000 left a deadline of 11000. At 10500 it still holds in the new session;
    // at 11001 it has passed.
    clock.Advance(500);
    session.SendKeepAliveByte();
    clock.Advance(501);
    session.SendKeepAliveByte();
    EXPECT_EQ(ReceivedAfter(1), QByteArray("\x0D"));
}

TEST_F(DisplaySessionTest, ServerClosingEndsTheSession)
{
    QSignalSpy closed(&session, &DisplaySession::Closed);
    Connect();
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return closed.size() == 1; }));
    EXPECT_FALSE(session.CommConnected());
    // Far enough on that time is no reason to hold the byte back, only the missing connection is.
    clock.Advance(5000);
    session.SendKeepAliveByte(); // nothing to send on
}

TEST_F(DisplaySessionTest, ARefusedConnectReportsAnErrorThenCloses)
{
    // Read before close(), since a server that no longer listens reports port 0. Afterwards nobody
    // listens on this port and a connect to it is refused.
    const quint16 port = server.serverPort();
    server.close();
    // One list for both signals, so that their order is checked as well as their number.
    QList<QString> events;
    // Reduced to 0 or 1, as the test only cares whether there was an error, not which.
    QObject::connect(&session, &DisplaySession::Connected,
                     [&](int error) { events << QStringLiteral("connected %1").arg(error != 0); });
    QObject::connect(&session, &DisplaySession::Closed,
                     [&](int) { events << QStringLiteral("closed"); });
    ConnectionProfile profile;
    profile.toppyIp = QStringLiteral("127.0.0.1");
    profile.toppyVfdPort = port;
    ASSERT_TRUE(session.OpenDisplaySocket(profile));
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QList<QString>{"connected 1", "closed"}));
    EXPECT_FALSE(session.CommConnected());
    EXPECT_FALSE(DisplaySession::IsLookupFailure(1));
}

TEST_F(DisplaySessionTest, ClosingEndsAConnectThatGetsNoAnswerAtOnce)
{
    SilentListener silent;
    ASSERT_TRUE(silent.Fill());
    QList<QString> events;
    QObject::connect(&session, &DisplaySession::Connected,
                     [&](int error) { events << QStringLiteral("connected %1").arg(error); });
    QObject::connect(&session, &DisplaySession::Closed,
                     [&](int) { events << QStringLiteral("closed"); });
    ConnectionProfile profile;
    profile.toppyIp = QStringLiteral("127.0.0.1");
    profile.toppyVfdPort = silent.Port();
    ASSERT_TRUE(session.OpenDisplaySocket(profile));
    WaitUntil([] { return false; }, 300); // under way, unanswered
    // Neither accepted nor refused: the attempt is still open when it is closed below.
    ASSERT_TRUE(events.isEmpty());
    session.CloseDisplaySocket();
    // Compared with no wait in between: Closed has to be emitted inside CloseDisplaySocket(), and
    // no Connected may come before it.
    EXPECT_EQ(events, (QList<QString>{"closed"}));
    EXPECT_FALSE(session.CommConnected());
}

TEST_F(DisplaySessionTest, AProfileWithoutAddressCannotStart)
{
    QSignalSpy connected(&session, &DisplaySession::Connected);
    ConnectionProfile profile;
    // A blank address counts as none. Both are turned down through the return value and the
    // reason, with no signal.
    for (const QString& address : {QString(), QStringLiteral("  ")}) {
        profile.toppyIp = address;
        QString reason;
        EXPECT_FALSE(session.OpenDisplaySocket(profile, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(connected.isEmpty());
}

// Qt takes a plain function as message handler, which can capture nothing, so the list is reached
// through this pointer. Null means that nothing is collected.
QStringList* gMessages = nullptr;

void CaptureMessage(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (gMessages && qstrcmp(context.category, "kavelo.vfd") == 0)
        gMessages->append(text);
}

TEST_F(DisplaySessionTest, EachReadIsReportedInTheDiagnostics)
{
    QStringList messages;
    gMessages = &messages;
    QLoggingCategory::setFilterRules(QStringLiteral("kavelo.vfd.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    Connect();
    Send(Frame(1) + Frame(2));
    // Not an ASSERT, because leaving the test here would skip the clean-up and keep the handler
    // pointing at a list that is gone.
    WaitUntil([&] { return frames.size() == 2; });
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    gMessages = nullptr;
    // However the bytes arrived, the first read saw all that was waiting.
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Rcv=")));
    // 96 when both frames came in one read, 48 when the stream was split between them.
    EXPECT_TRUE(messages.contains(QStringLiteral("Rcv=96")) ||
                messages.contains(QStringLiteral("Rcv=48")))
        << messages.join(' ').toStdString();
}

} // namespace
