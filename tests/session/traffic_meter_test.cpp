/*
 * Pins down how byte counts become text and how a meter counts, captions and lights up its
 * traffic, on a hand-driven clock so that expiry is tested to the tick without waiting.
 */
#include "platform/tick_clock.h"
#include "session/traffic_meter.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(FormatByteCount, UsesEachUnitUpTo10240)
{
    // A unit is kept up to and including 10240 and left just above it: 10241 / 1024 reads 10.0 kB,
    // while 50 << 40 is 51200 GB, past the limit, and so reads 50.0 TB.
    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {10240, "10240 B"},
        {10241, "10.0 kB"},
        {1048576, "1024.0 kB"},
        {10485760, "10240.0 kB"},
        {10485761, "10.0 MB"},
        {qint64(5) << 40, "5120.0 GB"},
        {qint64(50) << 40, "50.0 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteCount(c.bytes), QLatin1String(c.text)) << c.bytes;
}

TEST(FormatByteCount, TakesTheUsersDecimalSeparatorWithoutGrouping)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatByteCount(1048576), QStringLiteral("1024,0 kB"));
    // The default locale belongs to the whole process, so later tests would get German separators
    // if it were not put back.
    QLocale::setDefault(before);
}

TEST(TrafficMeter, CountsHighlightsAndExpires)
{
    ManualTickClock clock(1000);
    TrafficMeter meter(clock);
    EXPECT_EQ(meter.XmtCaption(), QStringLiteral("Xmt=0B"));
    EXPECT_EQ(meter.RcvCaption(), QStringLiteral("Rcv=0B"));

    meter.CountReceived(0);
    meter.CountReceived(-1);
    EXPECT_EQ(meter.ReceivedBytes(), 0);
    EXPECT_FALSE(meter.RcvHighlighted());

    meter.CountSent(8);
    meter.CountSent(8);
    meter.CountKeepAlive(4); // counted, but neither shown nor lit
    EXPECT_EQ(meter.SentBytes(), 20);
    // The total is 8 + 8 + 4 = 20, but the keep-alive leaves the caption at 16. The next send
    // words the whole total again, 20 + 4 = 24.
    EXPECT_EQ(meter.XmtCaption(), QStringLiteral("Xmt=16 B"));
    meter.CountSent(4);
    EXPECT_EQ(meter.XmtCaption(), QStringLiteral("Xmt=24 B"));
    EXPECT_TRUE(meter.XmtHighlighted());

    clock.Advance(200);
    meter.ExpireHighlights();
    EXPECT_TRUE(meter.XmtHighlighted()); // lasts until the tick count is past the deadline
    clock.Advance(1);
    meter.ExpireHighlights();
    EXPECT_FALSE(meter.XmtHighlighted());

    meter.Reset();
    EXPECT_EQ(meter.SentBytes(), 0);
    EXPECT_EQ(meter.XmtCaption(), QStringLiteral("Xmt=0 B"));
}

} // namespace
