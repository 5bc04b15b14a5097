// "Reconnect automatically" and the remembered window position, in the real programs under
// their own Xvfb: pvrsim is switched off and on again on the same ports, and the windows are
// moved with XTest's window calls and read back from the X server.
#include "desktop_session.h"

namespace {

// The Connect buttons, on the central widgets of the two windows.
constexpr QPoint kKaveloConnect{171 + 37, 8 + 10};
constexpr int kKaveloCentralHeight = 808;
constexpr QPoint kVfdConnect{167 + 37, 8 + 10};
constexpr int kVfdCentralHeight = 166;
// Longer than the first wait of 2 s and the AutoConnector's first probe after it.
constexpr int kNoReconnectMs = 8000;

class ReconnectDesktop : public DesktopSession {
protected:
    QString Vfd() const
    {
        return Program(QStringLiteral("KaveloVFD"), QStringLiteral(KAVELO_VFD_PATH));
    }

    void ClickConnect(const QString& window, QPoint button, int centralHeight)
    {
        Click(window, button + QPoint(0, GeometryOf(window).height - centralHeight));
    }

    // True when no line starting so shows in pvrsim's log for the time given.
    bool LogStaysWithout(const QString& startOfLine, int ms)
    {
        return !WaitUntil(
            [&] {
                const QStringList lines = PvrsimLog();
                return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
                    return line.startsWith(startOfLine);
                });
            },
            ms);
    }

    // Ends the program through File > Exit, as a user would, and waits for its end.
    void Exit(ProgramProcess& program, const QString& window)
    {
        Focus(window);
        Keys({QStringLiteral("alt+f"), QStringLiteral("x")});
        EXPECT_EQ(program.ExitCode(), 0);
    }
};

TEST_F(ReconnectDesktop, KaveloReconnectsWhenPvrsimComesBackOnTheSamePort)
{
    WriteProfiles("AutoReconnect=1\r\n");
    const QString window = StartConnectedKavelo(KaveloProgram());
    ASSERT_FALSE(window.isEmpty());
    ProgramProcess& kavelo = *programs.front();

    StopPvrsim();
    ASSERT_TRUE(kavelo.Says(QStringLiteral("state Connected -> Reconnecting")))
        << kavelo.errors.toStdString();
    RestartPvrsim();
    // Through the AutoConnector, then the session's login as after a click on "Connect".
    EXPECT_TRUE(kavelo.Says(QStringLiteral("state Reconnecting -> Trying")));
    EXPECT_TRUE(WaitForLog(QStringLiteral("LOGIN")));
    EXPECT_TRUE(WaitForLog(QStringLiteral("HIDEOSD")));
    EXPECT_TRUE(kavelo.Says(QStringLiteral("state Connecting -> Connected")));
    EXPECT_FALSE(WaitForWindow(QStringLiteral("^Simulator - Kavelo$")).isEmpty());
}

TEST_F(ReconnectDesktop, KaveloDoesNotReconnectAfterDisconnect)
{
    WriteProfiles("AutoReconnect=1\r\n");
    const QString window = StartConnectedKavelo(KaveloProgram());
    ASSERT_FALSE(window.isEmpty());
    ProgramProcess& kavelo = *programs.front();

    ClickConnect(window, kKaveloConnect, kKaveloCentralHeight);
    ASSERT_TRUE(kavelo.Says(QStringLiteral("state Disconnecting -> Idle")))
        << kavelo.errors.toStdString();
    const qsizetype logins = PvrsimLog().filter(QStringLiteral("LOGIN")).size();
    EXPECT_FALSE(
        WaitUntil([&] { return PvrsimLog().filter(QStringLiteral("LOGIN")).size() > logins; },
                  kNoReconnectMs));
    EXPECT_FALSE(kavelo.errors.contains(QStringLiteral("Reconnecting")));
}

TEST_F(ReconnectDesktop, KaveloDoesNotReconnectAfterARefusedLogin)
{
    RestartPvrsim({QStringLiteral("--password"), QStringLiteral("secret")});
    WriteProfiles("AutoReconnect=1\r\n");
    const QString window = StartConnectedKavelo(KaveloProgram());
    ASSERT_FALSE(window.isEmpty());
    ProgramProcess& kavelo = *programs.front();

    // pvrsim keeps the refused session open; it ends when pvrsim goes.
    StopPvrsim();
    ASSERT_TRUE(kavelo.Says(QStringLiteral("state Connected -> Idle")))
        << kavelo.errors.toStdString();
    RestartPvrsim(); // one that would take the login
    EXPECT_TRUE(LogStaysWithout(QStringLiteral("LOGIN"), kNoReconnectMs));
    EXPECT_FALSE(kavelo.errors.contains(QStringLiteral("Reconnecting")));
}

TEST_F(ReconnectDesktop, KaveloVfdReconnectsWhenPvrsimComesBackAndNotAfterDisconnect)
{
    WriteProfiles("AutoReconnect=1\r\n");
    ProgramProcess& vfd =
        StartProgram(Vfd(), QStringLiteral("KaveloVFD"), {QStringLiteral("/AutoConnect")});
    const QString window = WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD$"));
    ASSERT_FALSE(window.isEmpty()) << vfd.errors.toStdString();

    StopPvrsim();
    EXPECT_FALSE(
        WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD \\(Reconnecting in [0-9]+ s\\)$"))
            .isEmpty());
    RestartPvrsim();
    EXPECT_FALSE(WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD$")).isEmpty());
    // The link holds: no wait for a next attempt comes up again.
    EXPECT_FALSE(
        WaitUntil([&] { return !Windows(QStringLiteral("Reconnecting")).isEmpty(); }, 6000));

    // "Disconnect" ends the link for good.
    ClickConnect(window, kVfdConnect, kVfdCentralHeight);
    EXPECT_FALSE(WaitForWindow(QStringLiteral("^Kavelo VFD - V")).isEmpty());
    RestartPvrsim();
    EXPECT_FALSE(
        WaitUntil([&] { return !Windows(QStringLiteral("Simulator")).isEmpty(); }, kNoReconnectMs));
}

TEST_F(ReconnectDesktop, BothWindowsComeBackWhereTheyWereMoved)
{
    WriteProfiles("");
    ProgramProcess& kavelo = StartProgram(KaveloProgram(), QStringLiteral("Kavelo"), {});
    const QString main = WaitForWindow(QStringLiteral("^Kavelo - V"));
    ProgramProcess& vfd = StartProgram(Vfd(), QStringLiteral("KaveloVFD"), {});
    const QString viewer = WaitForWindow(QStringLiteral("^Kavelo VFD - V"));
    ASSERT_FALSE(main.isEmpty());
    ASSERT_FALSE(viewer.isEmpty());

    Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), main, QStringLiteral("230"),
         QStringLiteral("40")});
    Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), viewer, QStringLiteral("310"),
         QStringLiteral("820")});
    Exit(kavelo, main);
    Exit(vfd, viewer);
    const QString ini = IniText();
    EXPECT_TRUE(ini.contains(QStringLiteral("\r\nLeft=230\r\nTop=40\r\n"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("\r\nVfdLeft=310\r\nVfdTop=820\r\n")))
        << ini.toStdString();

    StartProgram(KaveloProgram(), QStringLiteral("Kavelo"), {});
    StartProgram(Vfd(), QStringLiteral("KaveloVFD"), {});
    const Geometry m = GeometryOf(WaitForWindow(QStringLiteral("^Kavelo - V")));
    const Geometry v = GeometryOf(WaitForWindow(QStringLiteral("^Kavelo VFD - V")));
    EXPECT_EQ(QPoint(m.x, m.y), QPoint(230, 40));
    EXPECT_EQ(QPoint(v.x, v.y), QPoint(310, 820));
}

} // namespace
