/*
 * Runs a KaveloServer and its clients in one process and checks what travels between them over
 * local TCP. A test fills in the options, calls Start, logs a client in and sends it keys or other
 * messages; the client decodes the reply as it arrives. The decoded picture is then compared with
 * the server's own picture, and notices, log lines and raw bytes with fixed values. Options have
 * to be set before Start, because the server is built from them there. Waiting is done by running
 * the event loop, which server and clients both depend on.
 */
#include "block_encoder.h"
#include "kavelo_server.h"
#include "protocol/crc32.h"
#include "stream_decoder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace kavelo;

namespace {

// An upper limit for each wait, not a delay: a wait ends as soon as its condition holds.
constexpr int kTimeoutMs = 20000;

// A client on 127.0.0.1 that records and decodes everything the server sends.
class Client {
public:
    explicit Client(quint16 port)
    {
        // Connected before connectToHost, so no early bytes are missed. The slot holds a pointer
        // to this object, which therefore has to stay at one address.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            // The bytes are kept undecoded as well, for tests that compare a message byte by byte
            // or need to see that nothing came.
            raw += bytes;
            decoder.Feed(bytes);
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // qWaitFor goes on processing events while it waits, so the server created on the same thread
    // can do its part.
    bool Connected()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; },
                               kTimeoutMs);
    }
    void Send(ClientMessageType type) { socket.write(ClientMessage(type)); }
    void Send(ClientMessageType type, quint32 argument)
    {
        socket.write(ClientMessage(type, argument));
    }
    // For bytes that ClientMessage would not build, such as an unknown type.
    void SendRaw(const QByteArray& bytes) { socket.write(bytes); }
    // Counts all blocks since the connection was made, so a caller waiting for new ones adds them
    // to the count it had before. More than n may have arrived on return.
    bool WaitForBlocks(qsizetype n)
    {
        return QTest::qWaitFor([&] { return decoder.ids.size() >= n; }, kTimeoutMs);
    }
    bool WaitForNotices(qsizetype n)
    {
        return QTest::qWaitFor([&] { return decoder.notices.size() >= n; }, kTimeoutMs);
    }
    // A socket that never got a connection is unconnected too, so callers check Connected first.
    bool WaitForClose()
    {
        return QTest::qWaitFor(
            [this] { return socket.state() == QAbstractSocket::UnconnectedState; }, kTimeoutMs);
    }
    // Blocks that differ between the server's picture before a change and after it.
    static QList<qint32> ChangedBlocks(const QImage& before, const QImage& after)
    {
        // Filled in ascending order, which is also the order the blocks are expected in on the
        // wire, so the lists can be compared directly.
        QList<qint32> ids;
        for (int i = 0; i < kBlockCount; ++i)
            if (!BlockEncoder::BlockEqual(before, after, i))
                ids.append(i);
        return ids;
    }

    QTcpSocket socket;
    QByteArray raw;
    // Keeps its pictures, ids and notices for the whole life of the connection.
    StreamDecoder decoder;
};

// Gives each test its own options and server; GoogleTest builds a new fixture object for every
// test, so a fault set in one does not reach the next.
class KaveloServerTest : public ::testing::Test {
protected:
    void Start()
    {
        // Port 0 lets the system pick a free port, so test runs do not collide; Port() then tells
        // the clients which one it was.
        options.port = 0;
        server = std::make_unique<KaveloServer>(options);
        QString error;
        ASSERT_TRUE(server->Listen(&error)) << error.toStdString();
        ASSERT_NE(server->Port(), 0);
    }
    // Returns a client that already has one full picture, so that later block counts start from
    // kBlockCount. It uses EXPECT because ASSERT works only in functions returning void.
    std::unique_ptr<Client> LoggedInClient(quint32 hash = 0)
    {
        auto client = std::make_unique<Client>(server->Port());
        EXPECT_TRUE(client->Connected());
        client->Send(MSG_Login, hash);
        client->Send(MSG_HideOsd, 0);
        EXPECT_TRUE(client->WaitForBlocks(kBlockCount));
        return client;
    }
    // Presses a key and waits until the blocks that changed have all arrived.
    void PressAndWait(Client* client, quint32 key)
    {
        // Picture and block count have to be taken before the key is sent, as the reply is
        // measured against both. Blocks of an earlier key still on their way would be counted as
        // part of this reply.
        const QImage before = server->Picture();
        const qsizetype had = client->decoder.ids.size();
        client->Send(MSG_Key, key);
        // The key has to change the picture; one that leaves it as it was runs into the timeout
        // and fails here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->Picture() != before; }, kTimeoutMs));
        const QList<qint32> changed = Client::ChangedBlocks(before, server->Picture());
        ASSERT_TRUE(client->WaitForBlocks(had + changed.size()));
        // Compares everything received since the key, so an extra, missing or misplaced block
        // shows up.
        EXPECT_EQ(client->decoder.ids.mid(had), changed);
    }

    KaveloServerOptions options;
    std::unique_ptr<KaveloServer> server;
};

TEST_F(KaveloServerTest, LoginBringsTheWholePicture)
{
    Start();
    auto client = LoggedInClient();
    // WaitForBlocks also accepts a larger number, so the exact count is checked separately.
    ASSERT_EQ(client->decoder.ids.size(), kBlockCount);
    for (int i = 0; i < kBlockCount; ++i)
        ASSERT_EQ(client->decoder.ids[i], i);
    EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd));
    EXPECT_TRUE(client->decoder.notices.isEmpty());
    EXPECT_EQ(client->decoder.skipped, 0);
}

TEST_F(KaveloServerTest, KeysSendOnlyTheChangedBlocks)
{
    Start();
    auto client = LoggedInClient();
    for (quint32 key :
         {pvrkey::kDigit0 + 7, pvrkey::kDigit0 + 1, pvrkey::kMenu, pvrkey::kRingDown}) {
        PressAndWait(client.get(), key);
        EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd)) << std::hex << key;
    }
    EXPECT_EQ(server->Model().Screen(), OsdScreen::Menu);
    // The login took kBlockCount blocks, so the four keys together must have cost less than one
    // more full picture.
    EXPECT_LT(client->decoder.ids.size(), 2 * kBlockCount);
}

TEST_F(KaveloServerTest, FullUpdatesSendEveryChangeAsTheWholePicture)
{
    options.faults.fullUpdates = true;
    Start();
    auto client = LoggedInClient();
    for (const quint32 key : {pvrkey::kMenu, pvrkey::kRingDown}) {
        // PressAndWait does not fit here, since it expects the changed blocks only. Each key must
        // bring kBlockCount blocks, numbered from 0 again.
        const qsizetype had = client->decoder.ids.size();
        const QImage before = server->Picture();
        client->Send(MSG_Key, key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->Picture() != before; }, kTimeoutMs));
        ASSERT_TRUE(client->WaitForBlocks(had + kBlockCount)) << std::hex << key;
        for (int i = 0; i < kBlockCount; ++i)
            ASSERT_EQ(client->decoder.ids[had + i], i);
        EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd)) << std::hex << key;
    }
}

TEST_F(KaveloServerTest, WrongHashIsAnsweredWithTheNotice)
{
    options.password = QStringLiteral("secret");
    Start();
    Client client(server->Port());
    ASSERT_TRUE(client.Connected());
    client.Send(MSG_Login, 0x12345678);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.raw.size() >= 12; }, kTimeoutMs));
    // Three words, low byte first: message id 2000 (0x07D0), a count of 1, and the notice code 1.
    EXPECT_EQ(client.raw.toHex(' '), QByteArray("d0 07 00 00 01 00 00 00 01 00 00 00"));

    // Keys before a good login do nothing; the right hash then brings the picture.
    client.Send(MSG_Key, pvrkey::kPower);
    quint32 hash = 0;
    ASSERT_TRUE(PasswordHash(QStringLiteral("secret"), &hash));
    // Uses the same connection, so a refused login must leave it open for another try.
    client.Send(MSG_Login, hash);
    ASSERT_TRUE(client.WaitForBlocks(kBlockCount));
    EXPECT_FALSE(server->Model().Standby());
    EXPECT_TRUE(SamePicture(server->Picture(), client.decoder.osd));
}

struct LoginCase {
    const char* name;
    // With nullopt no password is configured and any hash is accepted; a password that is present
    // has to match.
    std::optional<QString> password;
    quint32 hash;
    bool accepted;
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginCheck : public KaveloServerTest, public ::testing::WithParamInterface<LoginCase> {};

// Waits for either kind of answer, so a wrong decision shows at once in the checks below instead
// of as a timeout.
TEST_P(LoginCheck, AcceptsOnlyTheConfiguredHash)
{
    options.password = GetParam().password;
    Start();
    Client client(server->Port());
    ASSERT_TRUE(client.Connected());
    client.Send(MSG_Login, GetParam().hash);
    // The server answers either way: with the picture or with the refusal.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !client.decoder.ids.isEmpty() || !client.decoder.notices.isEmpty(); },
        kTimeoutMs));
    if (GetParam().accepted) {
        EXPECT_TRUE(client.WaitForBlocks(kBlockCount));
        EXPECT_TRUE(client.decoder.notices.isEmpty());
    } else {
        // A refusal is a single notice, with no part of the picture before or after it.
        EXPECT_EQ(client.decoder.notices, QList<quint8>{NOTICE_AuthFailed});
        EXPECT_TRUE(client.decoder.ids.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hashes, LoginCheck,
    ::testing::Values(LoginCase{"NoPasswordAcceptsAny", std::nullopt, 0xDEADBEEF, true},
                      LoginCase{"EmptyPasswordIsZero", QString(""), 0, true},
                      LoginCase{"EmptyPasswordRefusesOthers", QString(""), 1, false},
                      // CRC-32/MPEG-2 of "123456789"
                      LoginCase{"Password", QString("123456789"), 0x0376E6E7, true},
                      LoginCase{"PasswordRefusesZero", QString("123456789"), 0, false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(KaveloServerTest, PowerWhileRecordingSendsTheRecordingNotice)
{
    Start();
    auto client = LoggedInClient();
    PressAndWait(client.get(), pvrkey::kRecord);
    // Sent without PressAndWait, because the answer to wait for is a notice and not a changed
    // picture.
    client->Send(MSG_Key, pvrkey::kPower);
    ASSERT_TRUE(client->WaitForNotices(1));
    EXPECT_EQ(client->decoder.notices, QList<quint8>{NOTICE_RecordingActive});
    // The last 12 bytes are id 2000, count 1 and notice code 0, so no block follows the notice.
    EXPECT_TRUE(client->raw.endsWith(QByteArray::fromHex("d007000001000000"
                                                         "00000000")));
    EXPECT_FALSE(server->Model().Standby());

    // Unlike kPower, this code switches off even while a recording runs.
    PressAndWait(client.get(), kSwitchOffKeyCode);
    EXPECT_TRUE(server->Model().Standby());
    EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd));
    EXPECT_EQ(client->decoder.osd, server->Picture());
}

TEST_F(KaveloServerTest, TextEntrySwitchesDirectModeAndTakesCharacters)
{
    Start();
    auto client = LoggedInClient();
    // Neither key is waited for: TCP keeps their order, and the notice shows that both have been
    // handled.
    client->Send(MSG_Key, pvrkey::kMenu);
    client->Send(MSG_Key, pvrkey::kOk);
    ASSERT_TRUE(client->WaitForNotices(1));
    EXPECT_EQ(client->decoder.notices, QList<quint8>{NOTICE_DirectModeOn});

    // A second client joining now is told to type directly as well.
    auto late = LoggedInClient();
    ASSERT_TRUE(late->WaitForNotices(1));
    EXPECT_EQ(late->decoder.notices, QList<quint8>{NOTICE_DirectModeOn});

    // Empties the field first, since the name is later checked to be exactly what is typed here.
    for (int i = 0; i < 11; ++i)
        client->Send(MSG_DirectKey, directkey::kBackspace);
    for (char c : QByteArray("News"))
        client->Send(MSG_DirectKey, quint32(c));
    client->Send(MSG_DirectKey, directkey::kEnter);
    ASSERT_TRUE(client->WaitForNotices(2));
    ASSERT_TRUE(late->WaitForNotices(2));
    // Notices pile up per client, so index 1 is the one that came after DirectModeOn.
    EXPECT_EQ(client->decoder.notices[1], NOTICE_DirectModeOff);
    EXPECT_EQ(late->decoder.notices[1], NOTICE_DirectModeOff);
    EXPECT_EQ(server->Model().ChannelName(1), QStringLiteral("News"));

    PressAndWait(client.get(), pvrkey::kExit);
    EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd));
    // PressAndWait waited for the first client only, so the late one needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SamePicture(server->Picture(), late->decoder.osd); },
                                kTimeoutMs));
}

TEST_F(KaveloServerTest, ClientsHaveTheirOwnStreams)
{
    Start();
    auto first = LoggedInClient();
    PressAndWait(first.get(), pvrkey::kInfo);
    auto second = LoggedInClient();
    // The picture had changed before this client joined, yet it gets exactly one full picture and
    // no earlier changes.
    EXPECT_EQ(second->decoder.ids.size(), kBlockCount);
    PressAndWait(second.get(), pvrkey::kChannelUp);
    // The key came from the second client but changes the picture of both, so the first has to
    // catch up before it is compared.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return first->decoder.osd == second->decoder.osd; }, kTimeoutMs));
    EXPECT_TRUE(SamePicture(server->Picture(), first->decoder.osd));
    EXPECT_TRUE(SamePicture(server->Picture(), second->decoder.osd));
    EXPECT_EQ(server->ClientCount(), 2);
}

TEST_F(KaveloServerTest, CaptureSendsTheFrameAsVideoBlocks)
{
    Start();
    auto client = LoggedInClient();
    client->Send(MSG_CaptureFrame);
    ASSERT_TRUE(client->WaitForBlocks(2 * kBlockCount));
    // The first kBlockCount ids belong to the login picture, so the captured frame starts right
    // behind them.
    for (int i = 0; i < kBlockCount; ++i)
        ASSERT_EQ(client->decoder.ids[kBlockCount + i], kFirstVideoBlockId + i);
    const QImage& video = client->decoder.video;
    int black = 0;
    std::set<QRgb> colours;
    // Every third pixel in both directions, a ninth of the picture, is enough to tell a real frame
    // from a plain fill.
    for (int y = 0; y < video.height(); y += 3)
        for (int x = 0; x < video.width(); x += 3) {
            // The mask drops the alpha byte, and the comparison adds 1 for each black sample.
            black += (video.pixel(x, y) & 0xFFFFFF) == 0;
            colours.insert(video.pixel(x, y));
        }
    EXPECT_GT(black, 0);
    EXPECT_GT(colours.size(), 100u);
    EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd));
}

TEST_F(KaveloServerTest, LogsEveryClientMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    options.logFile = dir.filePath(QStringLiteral("pvrsim.log"));
    options.bootMilliseconds = 0;
    Start();
    // Has to be in place before the first message, as a spy records only the signals sent after it
    // was created.
    QSignalSpy logged(server.get(), &KaveloServer::MessageLogged);
    Client client(server->Port());
    ASSERT_TRUE(client.Connected());
    client.Send(MSG_KeepAlive);
    client.Send(MSG_Login, 0xDEADBEEF);
    client.Send(MSG_HideOsd, 1);
    client.Send(MSG_Key, 0x01010005);
    client.Send(MSG_DirectKey, 'a');
    client.SendRaw(QByteArray::fromHex("09000000")); // unknown type: its four bytes are skipped
    client.Send(MSG_Key, pvrkey::kChannelUp | kKeyReleaseFlag);
    client.Send(MSG_CaptureFrame);
    // Comes last because a reboot drops the clients, and with them anything sent later.
    client.Send(MSG_Reboot);

    // Listed in sending order. The KEY after UNKNOWN shows that the server is still in step once
    // it has skipped the four bytes.
    const QStringList expected = {"KEEPALIVE",      "LOGIN 0xDEADBEEF", "HIDEOSD 1",
                                  "KEY 0x01010005", "DIRECTKEY 0x61",   "UNKNOWN 0x00000009",
                                  "KEY 0x02010045", "CAPTURE",          "REBOOT"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged.size() >= expected.size(); }, kTimeoutMs));
    EXPECT_EQ(server->LogLines(), expected);
    // Row 3 is the fourth message, the first KEY.
    EXPECT_EQ(logged.at(3).at(0).toString(), QStringLiteral("KEY 0x01010005"));
    EXPECT_TRUE(server->HideOsd());

    QFile file(options.logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The server is still running here, so each line must have reached the file by now, the last
    // one with its newline too.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST_F(KaveloServerTest, RebootDropsClientsAndRefusesUntilBooted)
{
    // Long enough for the connection attempt below to be refused while the server is still down.
    options.bootMilliseconds = 1000;
    Start();
    // Kept for the attempt made while the server is not listening.
    const quint16 port = server->Port();
    QSignalSpy finished(server.get(), &KaveloServer::RebootFinished);
    auto client = LoggedInClient();
    PressAndWait(client.get(), pvrkey::kMenu);
    client->Send(MSG_Reboot);
    ASSERT_TRUE(client->WaitForClose());
    EXPECT_FALSE(server->IsListening());

    QTcpSocket refused;
    QSignalSpy failed(&refused, &QTcpSocket::errorOccurred);
    refused.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(failed.wait(kTimeoutMs));
    EXPECT_EQ(failed.at(0).at(0).value<QAbstractSocket::SocketError>(),
              QAbstractSocket::ConnectionRefusedError);

    // wait() returns true only for a signal sent after the call, so the refusal above has to come
    // before booting ends.
    ASSERT_TRUE(finished.wait(kTimeoutMs));
    // The server must come back on its old port, although the options asked for port 0.
    EXPECT_EQ(server->Port(), port);
    auto again = LoggedInClient();
    // The menu was open before the reboot, so Viewing shows that the model was started anew.
    EXPECT_EQ(server->Model().Screen(), OsdScreen::Viewing);
    EXPECT_TRUE(SamePicture(server->Picture(), again->decoder.osd));
}

// Which faults are put on the stream; both together check that junk is still skipped when messages
// arrive in pieces.
struct FaultCase {
    const char* name;
    bool junk;
    bool split;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamFaults : public KaveloServerTest, public ::testing::WithParamInterface<FaultCase> {};

// A client that follows the wire rules (skip a byte where no message starts, wait for the rest
// of a message) still ends up with the server's picture.
TEST_P(StreamFaults, ClientStillGetsThePicture)
{
    options.faults.junk = GetParam().junk;
    options.faults.split = GetParam().split;
    Start();
    auto client = LoggedInClient();
    // Junk must not be taken for blocks, so the count stays that of one picture.
    EXPECT_EQ(client->decoder.ids.size(), kBlockCount);
    EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd));
    PressAndWait(client.get(), pvrkey::kInfo);
    // Both keys go out together. The notice answers the second, so the blocks of the first have to
    // be ahead of it in the stream for the picture check below.
    client->Send(MSG_Key, pvrkey::kRecord);
    client->Send(MSG_Key, pvrkey::kPower);
    ASSERT_TRUE(client->WaitForNotices(1));
    EXPECT_EQ(client->decoder.notices, QList<quint8>{NOTICE_RecordingActive});
    EXPECT_TRUE(SamePicture(server->Picture(), client->decoder.osd));
    // Proves that junk really was sent; otherwise the case would pass without testing it.
    // Splitting alone must not lose a single byte.
    if (GetParam().junk)
        EXPECT_GT(client->decoder.skipped, 0);
    else
        EXPECT_EQ(client->decoder.skipped, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamFaults,
                         ::testing::Values(FaultCase{"Junk", true, false},
                                           FaultCase{"Split", false, true},
                                           FaultCase{"JunkAndSplit", true, true}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(KaveloServerTest, CloseMidMessageCutsTheFirstPicture)
{
    options.faults.closeMidMessage = true;
    Start();
    // Built by hand, since LoggedInClient would wait for a full picture that never comes.
    Client client(server->Port());
    ASSERT_TRUE(client.Connected());
    client.Send(MSG_Login, 0);
    ASSERT_TRUE(client.WaitForClose());
    EXPECT_EQ(client.decoder.ids.size(), kBlockCount / 2);
    EXPECT_FALSE(client.decoder.buffer.isEmpty()); // the start of a message, never completed
    // Ids start at 0, so after kBlockCount / 2 whole blocks the cut message carries just that
    // number as its id.
    EXPECT_EQ(GetWord(client.decoder.buffer.constData()), quint32(kBlockCount / 2));
}

TEST_F(KaveloServerTest, DropAfterLoginClosesEverySessionWithoutAnAnswer)
{
    options.faults.dropAfterLogin = true;
    Start();
    // Two sessions, to show that the fault is not used up by the first one.
    for (int session = 0; session < 2; ++session) {
        Client client(server->Port());
        ASSERT_TRUE(client.Connected());
        client.Send(MSG_Login, 0);
        ASSERT_TRUE(client.WaitForClose());
        EXPECT_TRUE(client.raw.isEmpty());
    }
    // Both logins are in the log, so each was read before its connection was closed.
    EXPECT_EQ(server->LogLines(), QStringList({"LOGIN 0x00000000", "LOGIN 0x00000000"}));
}

TEST_F(KaveloServerTest, DropAfterKeysClosesEachSessionAtItsNthKey)
{
    options.faults.dropAfterKeys = 3;
    Start();
    for (int session = 0; session < 2; ++session) {
        auto client = LoggedInClient();
        client->Send(MSG_DirectKey, 'a'); // a character is no key message
        // Five keys are sent but only three may be read. Were the character counted as well, each
        // session would log two keys and the total would be 4 instead of 6.
        for (int i = 0; i < 5; ++i)
            client->Send(MSG_Key, pvrkey::kInfo | kKeyReleaseFlag);
        ASSERT_TRUE(client->WaitForClose());
    }
    // The keys after the third of a session are not read.
    const QStringList lines = server->LogLines();
    // The space after KEY and the match at the start of the line leave out KEEPALIVE and
    // DIRECTKEY.
    const auto keys = std::count_if(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(QLatin1String("KEY "));
    });
    EXPECT_EQ(keys, 6) << lines.join(u',').toStdString();
}

TEST_F(KaveloServerTest, FloodSendsFullScreensThenThePicture)
{
    options.faults.flood = 3;
    Start();
    Client client(server->Port());
    ASSERT_TRUE(client.Connected());
    client.Send(MSG_Login, 0);
    // Three flood screens and the real picture make four full sets of blocks.
    ASSERT_TRUE(client.WaitForBlocks(4 * kBlockCount));
    // Each screen numbers its blocks from 0, so the ids start over after every kBlockCount of
    // them.
    for (int i = 0; i < client.decoder.ids.size(); ++i)
        ASSERT_EQ(client.decoder.ids[i], i % kBlockCount);
    EXPECT_TRUE(SamePicture(server->Picture(), client.decoder.osd));

    // After the flood the stream is an ordinary one.
    PressAndWait(&client, pvrkey::kChannelUp);
    EXPECT_TRUE(SamePicture(server->Picture(), client.decoder.osd));
}

} // namespace
