/*
 * Pastes text and digits through a queue and records what it sends, with the time of each unit.
 * The fixture plays the key sender itself, and a manual clock makes the times exact: a test starts
 * a paste, moves the clock, polls the queue and compares the list. The first unit goes out during
 * the call that starts the paste, the others when their pause has passed. Interrupted, dropped and
 * late pastes are covered too, and one test leaves the polling to the queue's own timer.
 */
#include "platform/tick_clock.h"
#include "remote/paste_queue.h"
#include "session/key_sender.h"
#include "wait_until.h"

#include <gtest/gtest.h>

namespace {

// One unit as the sender received it; direct tells a character of a text from a key code.
struct Sent {
    qint64 atMs;
    bool direct;
    quint32 code;

    // Lets a whole list be compared at once, so a missing, extra or late unit fails the test.
    bool operator==(const Sent&) const = default;
};

// The stream goes back to decimal before the time, which would otherwise be printed in hexadecimal
// as well.
void PrintTo(const Sent& s, std::ostream* os)
{
    *os << (s.direct ? "direct " : "key ") << std::hex << s.code << std::dec << " at " << s.atMs;
}

class PasteQueueTest : public ::testing::Test, protected KeySender {
protected:
    bool CommConnected() const override { return true; }
    void SendKey(quint32 code) override { sent.push_back({clock.NowMs(), false, code}); }
    void SendDirectKey(quint32 code) override { sent.push_back({clock.NowMs(), true, code}); }

    // Advances the clock a millisecond at a time, so that every unit shows when it went out.
    void RunFor(qint64 ms)
    {
        // The clock moves before the poll, so RunFor(100) from 1000 ends with a poll at 1100 and
        // includes a unit due at that moment.
        for (qint64 i = 0; i < ms; ++i) {
            clock.Advance(1);
            queue.Poll();
        }
    }

    ManualTickClock clock{1000};
    // Takes the clock and the fixture by name, so the clock has to stay declared above it.
    PasteQueue queue{clock, *this};
    std::vector<Sent> sent;
};

// Characters other than digits are dropped and cost no time: from "Ch. 12-3" the keys 1, 2 and 3
// go at 1000, 1100 and 1200.
TEST_F(PasteQueueTest, NumbersAreTheDigitKeysAHundredMillisecondsApart)
{
    queue.PasteNumbers(QStringLiteral("Ch. 12-3"));
    RunFor(400);
    EXPECT_EQ(sent, (std::vector<Sent>{
                        {1000, false, 0x10001}, {1100, false, 0x10002}, {1200, false, 0x10003}}));
    EXPECT_FALSE(queue.IsRunning());
}

// The only unit goes at 1000, yet the paste ends at 1100, not with the sending.
TEST_F(PasteQueueTest, PauseAfterTheLastUnitStillRuns)
{
    queue.PasteNumbers(QStringLiteral("7"));
    RunFor(99);
    EXPECT_TRUE(queue.IsRunning());
    RunFor(1);
    EXPECT_FALSE(queue.IsRunning());
}

// The break is already 13 and 10 and is not doubled. U+1F600 lies beyond 16 bits and goes as its
// surrogates D83D and DE00, each with a pause of its own.
TEST_F(PasteQueueTest, TextIsEveryCodeUnitFiftyMillisecondsApart)
{
    queue.PasteText(QStringLiteral("Ab\r\n") + QString::fromUcs4(U"\U0001F600", 1));
    RunFor(300);
    EXPECT_EQ(sent, (std::vector<Sent>{{1000, true, 0x41},
                                       {1050, true, 0x62},
                                       {1100, true, 13},
                                       {1150, true, 10},
                                       {1200, true, 0xD83D},
                                       {1250, true, 0xDE00}}));
}

// Four letters and a pair for each break make 14 units, which take 700 ms at 50 ms each, well
// within the second that is run.
TEST_F(PasteQueueTest, EveryFormOfLineBreakGoesAs13And10)
{
    // LF, CRLF, CR, and two LF in a row: four line breaks.
    queue.PasteText(QStringLiteral("a\nb\r\nc\rd\n\n"));
    RunFor(1000);
    std::vector<quint32> codes;
    for (const Sent& s : sent)
        codes.push_back(s.code);
    EXPECT_EQ(codes,
              (std::vector<quint32>{'a', 13, 10, 'b', 13, 10, 'c', 13, 10, 'd', 13, 10, 13, 10}));
}

// The last text is an Arabic digit three, which Unicode counts as a digit, but only 0 to 9 have
// keys here.
TEST_F(PasteQueueTest, NothingToPasteSendsNothing)
{
    for (const QString& text : {QString(), QStringLiteral("no digits here"), QStringLiteral("٣")}) {
        queue.PasteNumbers(text);
        EXPECT_FALSE(queue.IsRunning());
    }
    queue.PasteText(QString());
    RunFor(200);
    EXPECT_TRUE(sent.empty());
    // -1 stands for nothing due.
    EXPECT_EQ(queue.NextDueMs(), -1);
}

// The digit 2 is due at 1100, but the text begun at 1030 holds it back. After y at 1080 the text's
// last pause runs to 1130, and the 2 follows at once as its own time has passed.
TEST_F(PasteQueueTest, PasteStartedMeanwhileGoesFirst)
{
    queue.PasteNumbers(QStringLiteral("12"));
    RunFor(30);
    queue.PasteText(QStringLiteral("xy"));
    RunFor(300);
    EXPECT_EQ(
        sent,
        (std::vector<Sent>{
            {1000, false, 0x10001}, {1030, true, 'x'}, {1080, true, 'y'}, {1130, false, 0x10002}}));
}

// Both the interrupting text and the numbers waiting behind it go: neither b nor 3 is sent.
TEST_F(PasteQueueTest, DropEndsEveryPasteUnderWay)
{
    queue.PasteNumbers(QStringLiteral("123"));
    RunFor(100);
    queue.PasteText(QStringLiteral("ab")); // interrupts the numbers
    queue.Drop();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(queue.NextDueMs(), -1);
    RunFor(1000);
    EXPECT_EQ(sent, (std::vector<Sent>{
                        {1000, false, 0x10001}, {1100, false, 0x10002}, {1100, true, 0x61}}));

    // The next paste runs as usual.
    sent.clear();
    // The clock ran on while nothing was queued, 1000 + 100 + 1000, hence 2100.
    queue.PasteNumbers(QStringLiteral("9"));
    EXPECT_EQ(sent, (std::vector<Sent>{{2100, false, 0x10009}}));
}

// At 2000 both remaining digits are overdue, but one poll sends one unit. The next pause counts
// from that sending, so the last digit goes at 2100 and no burst reaches the receiver.
TEST_F(PasteQueueTest, LateClockSendsOneUnitAndKeepsThePace)
{
    queue.PasteNumbers(QStringLiteral("123"));
    clock.Advance(1000);
    queue.Poll();
    EXPECT_EQ(sent.size(), 2u);
    RunFor(99);
    EXPECT_EQ(sent.size(), 2u);
    RunFor(1);
    EXPECT_EQ(sent.size(), 3u);
}

// Nothing here calls Poll. The clock jumps to the due time once, and the wait gives the queue's
// timer the chance to notice.
TEST_F(PasteQueueTest, ItsOwnTimerSendsTheUnits)
{
    queue.PasteNumbers(QStringLiteral("45"));
    clock.Advance(100);
    EXPECT_TRUE(WaitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent.back().code, 0x10005u);
}

// A paste moves only by its table: a move left out of it would be refused, with a warning, and
// leave the queue in the wrong state.
TEST_F(PasteQueueTest, EveryMoveIsInTheTable)
{
    // Static because the message handler is a plain function pointer: its lambda cannot capture,
    // but it can use a static variable. It is cleared since it outlives a repeated run of the
    // test.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg || type == QtCriticalMsg)
                warnings.append(text);
        });
    queue.Drop(); // while idle: no move
    queue.PasteNumbers(QStringLiteral("12"));
    RunFor(30);
    queue.PasteText(QStringLiteral("x"));
    RunFor(300);
    EXPECT_FALSE(queue.IsRunning());
    // The first Drop ends a running paste, the second finds the queue idle again.
    queue.PasteText(QStringLiteral("yz"));
    queue.Drop();
    queue.Drop();
    // Restored before the results are judged. Up to here the checks must be EXPECT, as a failing
    // ASSERT would return with the handler still installed.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(queue.IsRunning());
    // 1, x and 2 from the first two pastes, then y; z was dropped.
    EXPECT_EQ(sent.size(), 4u);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();

    using State = PasteQueue::PasteState;
    // The table has no move from idle to idle, so a Drop while idle has to do without one to stay
    // free of warnings.
    EXPECT_FALSE(PasteQueue::IsTransition(State::Idle, State::Idle));
}

} // namespace
