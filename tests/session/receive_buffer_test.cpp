#include "protocol/protocol.h"
#include "session/receive_buffer.h"
#include "wire.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace kavelo;

namespace {

// Records what was taken, as "B<index>:<count>", "V<index>:<count>", "N<code>".
class Recorder : public MessageSink {
public:
    void OnMacroBlock(const char* m) override { Add('B', GetWord(m), GetWord(m + 4)); }
    void OnVideoMacroBlock(const char* m) override { Add('V', GetWord(m), GetWord(m + 4)); }
    void OnNotice(quint8 code) override { taken << QStringLiteral("N%1").arg(code); }
    QStringList taken;

private:
    void Add(char kind, quint32 id, quint32 count)
    {
        taken << QStringLiteral("%1%2:%3").arg(QLatin1Char(kind)).arg(id).arg(count);
    }
};

QStringList Feed(ReceiveBuffer& buffer, const QByteArray& bytes)
{
    Recorder r;
    buffer.Append(bytes.constData(), quint32(bytes.size()));
    buffer.TakeMessages(r);
    buffer.EndEvent();
    return r.taken;
}

const QByteArray kStream = Words({5, 1, 0xFFFF0000}) + Words({2000, 1, 9}) +
                           Words({3001, 2, 0x01010101, 0xFF000000}) + Words({2000, 1, 1}) +
                           Words({1619, 0}) + Words({0, 1, 0xFF0000FF});
const QStringList kTaken = {"B5:1", "N9", "V3001:2", "N1", "B1619:0", "B0:1"};

TEST(ReceiveBuffer, TakesMessagesInOrder)
{
    ReceiveBuffer buffer;
    EXPECT_EQ(Feed(buffer, kStream), kTaken);
    EXPECT_EQ(buffer.WriteOffset(), 0u);
    EXPECT_EQ(buffer.ReadOffset(), 0u);
}

TEST(ReceiveBuffer, SplitAnywhereGivesTheSameMessagesAndNothingEarly)
{
    for (int cut = 1; cut < kStream.size(); ++cut) {
        ReceiveBuffer buffer;
        QStringList taken = Feed(buffer, kStream.left(cut));
        // Whatever was taken so far is a prefix, and only complete messages were taken.
        ASSERT_EQ(taken, kTaken.mid(0, taken.size())) << "cut at " << cut;
        EXPECT_LT(buffer.WriteOffset(), quint32(kMaxBlockMessageBytes));
        taken += Feed(buffer, kStream.mid(cut));
        EXPECT_EQ(taken, kTaken) << "cut at " << cut;
    }
}

TEST(ReceiveBuffer, ByteByByteDelivery)
{
    ReceiveBuffer buffer;
    QStringList taken;
    for (char c : kStream)
        taken += Feed(buffer, QByteArray(1, c));
    EXPECT_EQ(taken, kTaken);
}

TEST(ReceiveBuffer, ResynchronisesOneByteAtATime)
{
    struct Case {
        const char* name;
        QByteArray junk;
    } cases[] = {
        {"stray byte", QByteArray(1, '\x7F')},       {"identifier 1620", Words({1620})},
        {"identifier 2999", Words({2999})},          {"negative identifier", Words({0xFFFFFFFF})},
        {"count above 256", Words({7, 0xFFFFFFFF})},
    };
    // The junk is chosen so that no byte offset inside it reads as a valid header; one that
    // does is taken as a message start, as the server's stream has no other framing.
    for (const Case& c : cases) {
        ReceiveBuffer buffer;
        EXPECT_EQ(Feed(buffer, c.junk + Words({46, 1, 0xFFFF0000, 2000, 1, 2})),
                  QStringList({"B46:1", "N2"}))
            << c.name;
    }
}

TEST(ReceiveBuffer, AnEightByteMessageWaitsForOneMoreByte)
{
    ReceiveBuffer buffer;
    EXPECT_TRUE(Feed(buffer, Words({12, 0})).isEmpty());
    EXPECT_EQ(buffer.WriteOffset(), 8u); // kept at the front for the next event
    EXPECT_EQ(Feed(buffer, Words({13, 0}).left(1)), QStringList({"B12:0"}));
}

// Takes blocks whose pixel words all hold the block's index, and counts those that do.
class IntactBlocks : public MessageSink {
public:
    void OnMacroBlock(const char* m) override
    {
        bool intact = true;
        for (quint32 p = 0; p < GetWord(m + 4); ++p)
            intact = intact && GetWord(m + 8 + 4 * p) == GetWord(m);
        count += intact ? 1 : 0;
    }
    void OnVideoMacroBlock(const char*) override {}
    void OnNotice(quint8) override {}
    int count = 0;
};

// One data event as the session runs it: grow while less than a send buffer is free, read,
// take. Returns the largest size the buffer reached.
quint32 ReceiveEvent(ReceiveBuffer& buffer, const QByteArray& bytes, quint32 sendBuffer,
                     MessageSink& sink)
{
    qsizetype pos = 0;
    quint32 largest = 0;
    do {
        buffer.GrowIfNeeded(sendBuffer);
        largest = std::max(largest, buffer.Size());
        const quint32 n = std::min<quint32>(buffer.Free(), quint32(bytes.size() - pos));
        std::memcpy(buffer.WritePos(), bytes.constData() + pos, n);
        buffer.Commit(n);
        pos += n;
        buffer.TakeMessages(sink);
    } while (pos < bytes.size());
    buffer.EndEvent();
    return largest;
}

TEST(ReceiveBuffer, GrowsByDoublingAndReturnsToOneMebibyte)
{
    QByteArray full;
    for (quint32 i = 0; i < kBlockCount; ++i) {
        full += Words({i, 256});
        for (int p = 0; p < 256; ++p)
            full += Words({i});
    }
    const QByteArray small = full.left(3 * (8 + 4 * 256));
    ReceiveBuffer buffer;
    // A send buffer of several MiB, as loopback reports it, doubles the buffer in every event,
    // also in those that bring a few blocks; the bytes of a full screen then lie beyond 1 MiB.
    const quint32 sendBuffer = 3 * 1024 * 1024;
    for (const QByteArray* event :
         std::initializer_list<const QByteArray*>{&small, &full, &small, &full}) {
        IntactBlocks sink;
        EXPECT_EQ(ReceiveEvent(buffer, *event, sendBuffer, sink), 2u * 1024 * 1024);
        EXPECT_EQ(sink.count, event == &full ? kBlockCount : 3);
        EXPECT_EQ(buffer.Size(), ReceiveBuffer::kInitialSize);
        if (event == &full) { // the written part beyond 1 MiB is given back
            EXPECT_EQ(buffer.Allocated(), qsizetype(ReceiveBuffer::kInitialSize));
        }
        EXPECT_EQ(buffer.WriteOffset(), 0u);
    }
}

TEST(ReceiveBuffer, NoticeWithoutValueIsIgnoredNotReadFromTheNextMessage)
{
    ReceiveBuffer buffer;
    // Count 0: the byte after it belongs to the next message and must not become the code.
    EXPECT_EQ(Feed(buffer, Words({2000, 0}) + Words({1, 1, 0xFFFF0000})),
              QStringList({"N255", "B1:1"}));
}

} // namespace
