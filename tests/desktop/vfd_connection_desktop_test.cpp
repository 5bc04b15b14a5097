// KaveloVFD's connect in the real program under its own Xvfb: the caption while a connect is
// under way and after one failed, the button that ends an attempt, and the reconnect waits
// against a pvrsim whose display server drops every session. What the user sees is read from
// the window's caption; the button is clicked through XTest.
#include "desktop_session.h"
#include "silent_listener.h"

#include <QTcpServer>

namespace {

// The Connect button, on the window's central widget.
constexpr QPoint kVfdConnect{167 + 37, 8 + 10};
constexpr int kVfdCentralHeight = 166;
// Longer than the first two reconnect waits.
constexpr int kNoReconnectMs = 7000;

class VfdConnectionDesktop : public DesktopSession {
protected:
    // The one profile, "Simulator", with its display server at that port; reconnecting on.
    void WriteReconnectingProfile(quint16 port) { WriteProfiles("AutoReconnect=1\r\n", port); }

    // KaveloVFD connecting at once, as after a click on "Connect"; the window once its caption
    // matches.
    QString StartVfd(const QString& captionPattern)
    {
        ProgramProcess& vfd =
            StartProgram(Program(QStringLiteral("KaveloVFD"), QStringLiteral(KAVELO_VFD_PATH)),
                         QStringLiteral("KaveloVFD"), {QStringLiteral("/AutoConnect")});
        const QString window = WaitForWindow(captionPattern);
        EXPECT_FALSE(window.isEmpty()) << vfd.errors.toStdString();
        return window;
    }

    void ClickConnect(const QString& window)
    {
        Click(window, kVfdConnect + QPoint(0, GeometryOf(window).height - kVfdCentralHeight));
    }
};

TEST_F(VfdConnectionDesktop, WaitsGrowWhileTheDisplayServerDropsEverySession)
{
    RestartPvrsim({QStringLiteral("--vfd-drop")});
    WriteReconnectingProfile(vfdPort);
    ASSERT_FALSE(StartVfd(QStringLiteral("^Simulator - Kavelo VFD \\(Reconnecting in [12] s\\)$"))
                     .isEmpty());
    // The second wait starts at 4 s, the third at 8 s: each countdown shows a number the one
    // before it never reached.
    EXPECT_FALSE(
        WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD \\(Reconnecting in [34] s\\)$"))
            .isEmpty());
    EXPECT_FALSE(
        WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD \\(Reconnecting in [5-8] s\\)$"))
            .isEmpty());
}

TEST_F(VfdConnectionDesktop, ARefusedConnectIsNamedInTheCaption)
{
    quint16 closedPort = 0;
    {
        QTcpServer free;
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost));
        closedPort = free.serverPort();
    }
    WriteReconnectingProfile(closedPort);
    EXPECT_FALSE(StartVfd(QStringLiteral(
                              "^Simulator - Kavelo VFD \\(cannot connect: Connection refused\\)$"))
                     .isEmpty());
    // A connect the user asked for is not retried.
    EXPECT_FALSE(WaitUntil([&] { return !Windows(QStringLiteral("Reconnecting")).isEmpty(); },
                           kNoReconnectMs));
}

TEST_F(VfdConnectionDesktop, AConnectThatGetsNoAnswerShowsAndItsButtonEndsIt)
{
    SilentListener silent;
    ASSERT_TRUE(silent.Fill());
    WriteReconnectingProfile(silent.Port());
    const QString window =
        StartVfd(QStringLiteral("^Simulator - Kavelo VFD \\(connecting\\.\\.\\.\\)$"));
    ASSERT_FALSE(window.isEmpty());

    // Room for it: the system's next SYN gets through, and the link is up.
    ASSERT_TRUE(silent.Take());
    ASSERT_FALSE(WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD$")).isEmpty());
    ASSERT_TRUE(silent.Take());
    ASSERT_TRUE(silent.Fill());
    // The link ends; the reconnect after the wait gets no answer.
    silent.CloseLastTaken();
    ASSERT_FALSE(
        WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD \\(Reconnecting in [0-9]+ s\\)$"))
            .isEmpty());
    ASSERT_FALSE(WaitForWindow(QStringLiteral("^Simulator - Kavelo VFD \\(connecting\\.\\.\\.\\)$"))
                     .isEmpty());

    ClickConnect(window);
    EXPECT_FALSE(WaitForWindow(QStringLiteral("^Kavelo VFD - V")).isEmpty());
    // The attempt the user ended is not made again.
    EXPECT_FALSE(
        WaitUntil([&] { return !Windows(QStringLiteral("Simulator")).isEmpty(); }, kNoReconnectMs));
}

} // namespace
