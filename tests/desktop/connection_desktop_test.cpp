// Kavelo's reconnecting against a PVR that fails its sessions, on a real X server: the waits
// that grow while no session works, Escape on the AutoConnector of an attempt, and a paste that
// a lost session cuts off. pvrsim plays the failing server; Kavelo's own diagnostics (its state
// changes and status lines) and pvrsim's log say what happened.
#include "desktop_session.h"
#include "qt_print.h"

#include <QElapsedTimer>

namespace {

const QByteArray kKeymap = "[Keymap]\r\n26=10012\r\n";
const QString kAutoConnector = QStringLiteral("^Kavelo - AutoConnector$");
// The Connect button, on the central widget of the main window.
constexpr QPoint kConnect{171 + 37, 8 + 10};
constexpr int kCentralHeight = 808;
// Longer than the first wait of 2 s and the AutoConnector's first probe after it.
constexpr int kNoReconnectMs = 8000;

class ConnectionDesktop : public DesktopSession {
protected:
    // Kavelo beside its profile on pvrsim, "Reconnect automatically" ticked, started connecting.
    ProgramProcess& StartReconnectingKavelo()
    {
        WriteKeymap(kKeymap);
        WriteProfiles("AutoReconnect=1\r\n");
        return StartProgram(KaveloProgram(), QStringLiteral("Kavelo"),
                            {QStringLiteral("/autoconnect")});
    }

    void ClickConnect(const QString& window)
    {
        Click(window, kConnect + QPoint(0, GeometryOf(window).height - kCentralHeight));
    }

    qsizetype Count(const QString& startOfLine) const
    {
        const QStringList lines = PvrsimLog();
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString& line) { return line.startsWith(startOfLine); });
    }
    // The lines of the log, without keep-alives, from the n-th (1-based) that starts so.
    QStringList LogFromNth(const QString& startOfLine, int n) const
    {
        const QStringList lines = LogSince(0);
        int seen = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(startOfLine) && ++seen == n)
                return lines.mid(i);
        }
        return {};
    }
};

TEST_F(ConnectionDesktop, WaitsGrowAgainstAServerThatDropsEverySessionAtTheLogin)
{
    RestartPvrsim({QStringLiteral("--drop-after-login")});
    ProgramProcess& kavelo = StartReconnectingKavelo();

    // Each attempt gets as far as the login, so each one opens its connection: yet the waits
    // go on doubling, as the status line counts them down.
    ASSERT_TRUE(kavelo.Says(QStringLiteral("status: Reconnecting in 2 s")))
        << kavelo.errors.toStdString();
    ASSERT_TRUE(kavelo.Says(QStringLiteral("status: Reconnecting in 4 s")))
        << kavelo.errors.toStdString();
    ASSERT_TRUE(kavelo.Says(QStringLiteral("status: Reconnecting in 8 s")))
        << kavelo.errors.toStdString();
    EXPECT_EQ(Count(QStringLiteral("LOGIN")), 3);
    EXPECT_EQ(kavelo.errors.count(QStringLiteral("state Connecting -> Connected")), 3);
}

TEST_F(ConnectionDesktop, EscapeOnTheAutoConnectorOfAReconnectStopsReconnecting)
{
    ProgramProcess& kavelo = StartReconnectingKavelo();
    const QString window = WaitForWindow(QStringLiteral("^Simulator - Kavelo$"));
    ASSERT_FALSE(window.isEmpty()) << kavelo.errors.toStdString();

    // Nothing listens: the attempt's AutoConnector waits for the server up to its time-out.
    StopPvrsim();
    ASSERT_TRUE(kavelo.Says(QStringLiteral("state Reconnecting -> Trying")))
        << kavelo.errors.toStdString();
    const QString connector = WaitForWindow(kAutoConnector);
    ASSERT_FALSE(connector.isEmpty());
    Focus(connector);
    Keys({QStringLiteral("Escape")});

    EXPECT_TRUE(WaitForNoWindow(kAutoConnector));
    EXPECT_TRUE(kavelo.Says(QStringLiteral("state Trying -> Idle")));
    EXPECT_TRUE(kavelo.Says(QStringLiteral("status: Reconnecting stopped")));
    EXPECT_FALSE(WaitForWindow(QStringLiteral("^Kavelo - V")).isEmpty());
    EXPECT_FALSE(WaitUntil([&] { return !Windows(kAutoConnector).isEmpty(); }, kNoReconnectMs));
    EXPECT_FALSE(kavelo.errors.contains(QStringLiteral("state Trying -> Reconnecting")));
    EXPECT_EQ(kavelo.errors.count(QStringLiteral("state Reconnecting -> Trying")), 1);

    // The option stays on: the next session lost is reopened.
    RestartPvrsim();
    ClickConnect(window);
    ASSERT_TRUE(WaitForLog(QStringLiteral("HIDEOSD")));
    StopPvrsim();
    EXPECT_TRUE(kavelo.Says(QStringLiteral("state Connected -> Reconnecting")));
}

TEST_F(ConnectionDesktop, APasteCutOffByALostSessionDoesNotGoOnInTheNext)
{
    RestartPvrsim({QStringLiteral("--drop-after-keys"), QStringLiteral("17")});
    ProgramProcess& kavelo = StartReconnectingKavelo();
    ASSERT_TRUE(WaitForLog(QStringLiteral("HIDEOSD"))) << kavelo.errors.toStdString();
    const QString window = WaitForWindow(QStringLiteral("^Simulator - Kavelo$"));
    ASSERT_FALSE(window.isEmpty());

    // 80 digits, one every 100 ms: the server drops the session after 17 of them.
    QByteArray digits;
    for (int i = 0; i < 80; ++i)
        digits.append(char('0' + i % 10));
    SetClipboard(digits);
    Focus(window);
    QElapsedTimer pasting;
    pasting.start();
    Keys({QStringLiteral("ctrl+v")});
    ASSERT_TRUE(kavelo.Says(QStringLiteral("state Connected -> Reconnecting")));
    EXPECT_EQ(Count(QStringLiteral("KEY ")), 17);

    // The next session comes; nothing of the paste goes to it, up to well past the time the
    // paste would have taken.
    ASSERT_TRUE(WaitUntil([&] { return Count(QStringLiteral("HIDEOSD")) == 2; }, kTimeoutMs));
    const int rest = int(qMax<qint64>(0, 80 * 100 + 1000 - pasting.elapsed()));
    EXPECT_FALSE(WaitUntil([&] { return LogFromNth(QStringLiteral("LOGIN"), 2).size() > 2; }, rest))
        << LogFromNth(QStringLiteral("LOGIN"), 2).join(u' ').toStdString();

    // What the user types now goes to it, and alone.
    Focus(window);
    Keys({QStringLiteral("Up")});
    ASSERT_TRUE(WaitForLog(QStringLiteral("KEY 0x02010012")));
    WaitUntil([] { return false; }, 300); // stragglers
    EXPECT_EQ(LogFromNth(QStringLiteral("LOGIN"), 2).mid(1),
              QStringList({"HIDEOSD 0", "KEY 0x00010012", "KEY 0x02010012"}));
}

} // namespace
