// The simulated front panel: what each state of the PVR lights, and the display server that
// sends it as 48-byte frames over loopback.
#include "kavelo_server.h"
#include "osd_model.h"
#include "panel_font.h"
#include "panel_model.h"
#include "protocol/protocol.h"
#include "protocol/vfd_elements.h"
#include "vfd_server.h"
#include "wait_until.h"

#include <QSet>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace vfd;

namespace {

// An element is one bit of the frame, given by byte and bit: byte 3, bit 2 tests frame[3] against
// 4. The cast keeps a char above 127 from turning negative.
bool Lit(const QByteArray& frame, int elementIndex)
{
    const VfdElement& e = Elements().at(elementIndex);
    return quint8(frame[e.byte]) & (1u << e.bit);
}

bool Lit(const QByteArray& frame, const char* name)
{
    return Lit(frame, FindElement(QLatin1String(name)));
}

// Gathers the segments of one cell into a mask with segment s at bit s, the numbering
// panelfont::Segments14 uses, so the two compare directly. Segments 0 and 2 lit give 5.
quint32 ClockCell(const QByteArray& frame, int cell)
{
    quint32 mask = 0;
    for (int s = 0; s < k14SegCount; ++s)
        mask |= Lit(frame, ClockSegmentIndex(cell, s)) ? 1u << s : 0;
    return mask;
}

// As ClockCell, but with 17 segments the mask no longer fits into 16 bits.
quint32 TextCell(const QByteArray& frame, int cell)
{
    quint32 mask = 0;
    for (int s = 0; s < k17SegCount; ++s)
        mask |= Lit(frame, TextSegmentIndex(cell, s)) ? 1u << s : 0;
    return mask;
}

// hhmm is read by index and needs a character for each clock cell, without a colon, as in "0905";
// the colon is an element of its own.
bool ShowsClock(const QByteArray& frame, const QString& hhmm)
{
    for (int cell = 0; cell < kClockCells; ++cell)
        if (ClockCell(frame, cell) != panelfont::Segments14(hhmm.at(cell)))
            return false;
    return true;
}

// Passes the text through PanelModel::TextCells first, so callers may give a name of any length,
// and an empty text stands for a blank display.
bool ShowsText(const QByteArray& frame, const QString& text)
{
    const QString cells = PanelModel::TextCells(text);
    for (int cell = 0; cell < kTextCells; ++cell)
        if (TextCell(frame, cell) != panelfont::Segments17(cells.at(cell)))
            return false;
    return true;
}

// Counts ring elements 0 to 11. RingIndex(12) is a separate element that the playback test checks
// by itself.
int LitRingWedges(const QByteArray& frame)
{
    int lit = 0;
    for (int wedge = 0; wedge < 12; ++wedge)
        lit += Lit(frame, RingIndex(wedge));
    return lit;
}

// A mask of 0 means the font has no form for the character, which is accepted for the space alone.
// Small letters share the form of capitals, and U+00DC that of U.
TEST(PanelFont, EveryCharacterOfTheChannelNamesHasAForm)
{
    const OsdModel osd;
    for (int channel = 1; channel <= osd.ChannelCount(); ++channel)
        for (QChar c : osd.ChannelName(channel))
            EXPECT_TRUE(c == QLatin1Char(' ') || panelfont::Segments17(c) != 0)
                << osd.ChannelName(channel).toStdString();
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_NE(panelfont::Segments14(QLatin1Char(c)), 0u) << c;
    EXPECT_EQ(panelfont::Segments17(QLatin1Char('a')), panelfont::Segments17(QLatin1Char('A')));
    EXPECT_EQ(panelfont::Segments17(QChar(0x00DC)), panelfont::Segments17(QLatin1Char('U')));
    // Characters that read alike on the clock cells must not be lit alike.
    QSet<quint32> digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.insert(panelfont::Segments14(QLatin1Char(c)));
    // Equal masks collapse in the set, so 10 entries prove that no two digits look the same.
    EXPECT_EQ(digits.size(), 10);
}

TEST(PanelModel, ClockChannelAndStandby)
{
    PanelModel panel;
    panel.SetClock(QTime(9, 5, 42));
    panel.SetChannelName(QStringLiteral("Nachrichten Plus"));
    QByteArray frame = panel.Frame();
    EXPECT_TRUE(ShowsClock(frame, QStringLiteral("0905")));
    // The 16 characters of the name are cut to the first eight and shown as capitals.
    EXPECT_TRUE(ShowsText(frame, QStringLiteral("NACHRICH")));
    EXPECT_TRUE(Lit(frame, "Colon"));
    EXPECT_TRUE(Lit(frame, "HDDBar"));
    EXPECT_FALSE(Lit(frame, "REC"));
    EXPECT_FALSE(Lit(frame, "Power"));

    // Each tick flips the colon: lit at the start, dark after one tick, lit again after two.
    panel.Tick();
    EXPECT_FALSE(Lit(panel.Frame(), "Colon"));
    panel.Tick();
    EXPECT_TRUE(Lit(panel.Frame(), "Colon"));

    // Standby keeps the clock, blanks the text and lights Power.
    panel.SetStandby(true);
    frame = panel.Frame();
    EXPECT_TRUE(ShowsClock(frame, QStringLiteral("0905")));
    EXPECT_TRUE(ShowsText(frame, QString()));
    EXPECT_TRUE(Lit(frame, "Power"));
    panel.Tick();
    EXPECT_EQ(panel.Frame(), frame); // the colon stays lit in standby
}

TEST(PanelModel, RecordingFillsTheDiskBarAndLightsTheRecordSymbols)
{
    PanelModel panel;
    // The name finds the first of eight dots whose element indexes are consecutive, so adding i
    // reaches the others.
    auto dots = [](const QByteArray& frame) {
        int lit = 0;
        for (int i = 0; i < 8; ++i)
            lit += Lit(frame, FindElement(QStringLiteral("HDDDot")) + i);
        return lit;
    };
    EXPECT_EQ(dots(panel.Frame()), PanelModel::kDiskLevel);
    panel.SetRecording(true);
    const QByteArray frame = panel.Frame();
    EXPECT_TRUE(Lit(frame, "REC"));
    EXPECT_TRUE(Lit(frame, "RecSlot1"));
    EXPECT_FALSE(Lit(frame, "RecSlot2"));
    // A running recording adds one dot to the resting level.
    EXPECT_EQ(dots(frame), PanelModel::kDiskLevel + 1);
}

TEST(PanelModel, PlaybackKeysAndTheTurningRing)
{
    PanelModel panel;
    EXPECT_EQ(LitRingWedges(panel.Frame()), 0);
    // PressKey reports whether the key changed the panel, and letting go of a key does not.
    EXPECT_FALSE(panel.PressKey(pvrkey::kPlay | kavelo::kKeyReleaseFlag));
    EXPECT_TRUE(panel.PressKey(pvrkey::kPlay));
    QByteArray frame = panel.Frame();
    EXPECT_TRUE(Lit(frame, "Play"));
    EXPECT_TRUE(Lit(frame, RingIndex(12)));
    EXPECT_EQ(LitRingWedges(frame), 3);
    // The ring turns with the tick, yet the number of lit wedges stays at 3.
    panel.Tick();
    EXPECT_NE(panel.Frame(), frame);
    EXPECT_EQ(LitRingWedges(panel.Frame()), 3);

    const struct {
        quint32 key;
        const char* symbol;
    } keys[] = {
        {pvrkey::kPause, "Pause"}, {pvrkey::kFastForward, "FFWD"}, {pvrkey::kRewind, "RWD"}};
    // Playback states replace each other: the new symbol lights up and Play goes dark, without a
    // stop in between.
    for (const auto& k : keys) {
        EXPECT_TRUE(panel.PressKey(k.key)) << k.symbol;
        frame = panel.Frame();
        EXPECT_TRUE(Lit(frame, k.symbol));
        EXPECT_FALSE(Lit(frame, "Play"));
    }
    EXPECT_TRUE(panel.PressKey(pvrkey::kStop));
    EXPECT_EQ(LitRingWedges(panel.Frame()), 0);

    EXPECT_TRUE(panel.PressKey(pvrkey::kMute));
    EXPECT_TRUE(Lit(panel.Frame(), "Mute"));
    EXPECT_TRUE(panel.PressKey(pvrkey::kMute));
    EXPECT_FALSE(Lit(panel.Frame(), "Mute"));
    // A key with no meaning for the panel is reported as no change.
    EXPECT_FALSE(panel.PressKey(pvrkey::kMenu));
}

// A KaveloServer, a VfdServer that follows it, and a client that collects the frames sent. SetUp
// returns after the first frame has arrived, so tests may call frames.last() at once.
class VfdServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KaveloServerOptions kaveloOptions;
        kaveloOptions.port = 0;
        pvr = std::make_unique<KaveloServer>(kaveloOptions);
        ASSERT_TRUE(pvr->Listen());
        VfdServerOptions options;
        options.port = 0;
        // The tests call Tick() themselves, which lets them count frames per tick.
        options.tickMs = 0;
        server = std::make_unique<VfdServer>(options, pvr.get());
        ASSERT_TRUE(server->Listen());
        ASSERT_NE(server->Port(), 0);
        QObject::connect(&client, &QTcpSocket::readyRead, [this] {
            received += client.readAll();
            // TCP keeps no message borders, so bytes are collected and cut into frames of 48:
            // after 100 bytes two frames are taken and 4 bytes wait for the rest.
            while (received.size() >= kFrameSize) {
                frames.append(received.left(kFrameSize));
                received.remove(0, kFrameSize);
            }
        });
        client.connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(WaitUntil([&] { return !frames.isEmpty(); }));
    }

    // Connects and logs in on first use, then keeps the connection for later keys. ASSERT_TRUE
    // needs a function returning void, and its failure leaves just this helper, not the calling
    // test. The write is handed to the event loop, so callers have to wait for the effect.
    void PressRemoteKey(quint32 code)
    {
        if (remote.state() != QAbstractSocket::ConnectedState) {
            remote.connectToHost(QHostAddress::LocalHost, pvr->Port());
            ASSERT_TRUE(remote.waitForConnected(5000));
            remote.write(kavelo::ClientMessage(kavelo::MSG_Login, 0));
        }
        remote.write(kavelo::ClientMessage(kavelo::MSG_Key, code));
    }

    // Declared before server, which holds a pointer to it: members are destroyed in reverse order,
    // so the display server goes first.
    std::unique_ptr<KaveloServer> pvr;
    std::unique_ptr<VfdServer> server;
    QTcpSocket client;
    QTcpSocket remote;
    QByteArray received;
    QList<QByteArray> frames;
};

TEST_F(VfdServerTest, SendsThePanelAtOnceAndFollowsTheChannel)
{
    const OsdModel& osd = pvr->Model();
    EXPECT_TRUE(ShowsText(frames.last(), osd.ChannelName(osd.Channel())));
    EXPECT_TRUE(ShowsClock(frames.last(), PanelModel::ClockCells(osd.Clock())));
    // Copied before the key press because osd refers to the live model and would already report
    // the new channel.
    const int channel = osd.Channel();
    PressRemoteKey(pvrkey::kChannelUp);
    ASSERT_TRUE(WaitUntil([&] { return ShowsText(frames.last(), osd.ChannelName(channel + 1)); }));
    PressRemoteKey(pvrkey::kPlay);
    ASSERT_TRUE(WaitUntil([&] { return Lit(frames.last(), "Play"); }));
    PressRemoteKey(pvrkey::kRecord);
    ASSERT_TRUE(WaitUntil([&] { return Lit(frames.last(), "REC"); }));
}

// In standby the colon does not blink, so a tick changes nothing: the first one sends no frame and
// the second repeats the steady panel. That gives before + 1; waking up makes it + 2 and the
// blinking colon + 3.
TEST_F(VfdServerTest, SendsOnEveryChangeAndAtLeastEverySecondTick)
{
    PressRemoteKey(pvrkey::kPower); // standby: a steady panel
    ASSERT_TRUE(WaitUntil([&] { return Lit(frames.last(), "Power"); }));
    const int before = frames.size();
    server->Tick();
    // The condition never holds, so this runs the event loop for 50 ms and gives an unwanted frame
    // time to arrive.
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(frames.size(), before);
    server->Tick();
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == before + 1; }));

    PressRemoteKey(pvrkey::kPower);
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == before + 2; }));
    EXPECT_FALSE(Lit(frames.last(), "Power"));
    server->Tick(); // the colon blinks
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == before + 3; }));
    EXPECT_TRUE(received.isEmpty()); // whole frames only
}

TEST_F(VfdServerTest, KeepAliveBytesAreTolerated)
{
    client.write(QByteArray(5, '\x0D'));
    // Waits until the server has read all five bytes; a frame after that shows that the connection
    // outlived them.
    ASSERT_TRUE(WaitUntil([&] { return server->BytesFromClients() == 5; }));
    const int before = frames.size();
    server->Tick();
    ASSERT_TRUE(WaitUntil([&] { return frames.size() > before; }));
    EXPECT_EQ(server->ClientCount(), 1);
    client.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return server->ClientCount() == 0; }));
}

TEST(VfdServerFault, DropClosesEveryConnectionBeforeAFrame)
{
    VfdServerOptions options;
    options.port = 0;
    options.tickMs = 0;
    options.drop = true;
    VfdServer server(options);
    ASSERT_TRUE(server.Listen());
    // The second round shows that the server goes on accepting and closing after the first.
    for (int connection = 0; connection < 2; ++connection) {
        QTcpSocket client;
        QByteArray received;
        bool accepted = false;
        QObject::connect(&client, &QTcpSocket::connected, [&] { accepted = true; });
        QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, server.Port());
        // connectToHost leaves the unconnected state at once, so this waits for the close and not
        // for the state before the attempt.
        ASSERT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
        // Tells a connection that was accepted and then closed from one that was refused.
        EXPECT_TRUE(accepted);
        // Two ticks are enough to make even a steady panel send a frame to a connected client.
        server.Tick();
        server.Tick();
        EXPECT_TRUE(received.isEmpty());
        EXPECT_EQ(server.ClientCount(), 0);
    }
}

} // namespace
