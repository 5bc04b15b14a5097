// The main window against the simulated PVR's Kavelo server on loopback: the automatic
// connect, keys, the end of a session from either side, a refused login, sleep and capture.
#include "kavelo_server.h"
#include "main_window_harness.h"
#include "osd_model.h"
#include "platform/power_monitor.h"
#include "wait_until.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <set>

namespace {

// Pixels where the live picture differs from the OSD drawn over the frame picture.
int Differences(const QImage& live, const QImage& osd, const QImage& frame)
{
    int differences = 0;
    for (int y = 0; y < live.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(live.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(osd.constScanLine(y));
        const QRgb* f = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < live.width(); ++x) {
            // An OSD pixel of colour 0 lets the frame picture through. With alpha masked off,
            // 0xFF000000 counts as 0 and the frame's pixel is expected, while 0xFF0000FF is
            // expected as it stands. The loops follow the live picture's size, so the other two
            // must be at least as large and hold 32 bits a pixel.
            const QRgb expected = (b[x] & 0xFFFFFF) != 0 ? b[x] : f[x];
            differences += (a[x] & 0xFFFFFF) != (expected & 0xFFFFFF);
        }
    }
    return differences;
}

// Draws the expected status on a Screen of its own, so a test compares two results of the same
// drawing code. They match only if the button face passed in is the window's own colour; the text
// colour is fixed to red.
QImage StatusPicture(const QString& text, QRgb buttonFace)
{
    Screen screen;
    screen.SetButtonFace(buttonFace);
    screen.ShowStatusText(text, Qt::red);
    return screen.LivePicture();
}

class KaveloWindowE2E : public MainWindowTestBase {
protected:
    // Has to run before Start(): the profile needs the port, and with port 0 the system picks one
    // that is known only after Listen(). A failed ASSERT leaves just this helper, before the INI
    // is written; the calling test goes on.
    void StartServer(std::optional<QString> password = std::nullopt, KaveloFaults faults = {})
    {
        KaveloServerOptions options;
        options.port = 0;
        options.password = password;
        options.faults = faults;
        server = std::make_unique<KaveloServer>(options);
        QString error;
        ASSERT_TRUE(server->Listen(&error)) << error.toStdString();
        WriteIni(ProfileSection(1, QStringLiteral("Simulator"), server->Port()));
    }
    // Fetches the server's picture afresh on each poll, so the comparison keeps up with an OSD
    // that changes meanwhile. The frame comes from the same Screen as the live picture, so this
    // checks how the OSD is laid over it, not what the frame holds.
    bool ShowsServerPicture()
    {
        return WaitUntil(
            [&] {
                const Screen& s = window->Session().Picture();
                return Differences(s.LivePicture(), server->Picture(), s.FramePicture()) == 0;
            },
            10000);
    }
    bool ShowsStatus(const QString& text)
    {
        return WaitUntil([&] {
            return window->Session().Picture().LivePicture() ==
                   StatusPicture(text, window->ButtonFace().rgb());
        });
    }
    bool Idle()
    {
        return WaitUntil(
            [&] { return window->Lifecycle().State() == ConnectionLifecycle::SessionState::Idle; });
    }
    // Searches the whole log, so a line written before the call counts too.
    bool Logged(const QString& line)
    {
        return WaitUntil([&] { return server->LogLines().contains(line); });
    }

    std::unique_ptr<KaveloServer> server;
};

TEST_F(KaveloWindowE2E, AutoConnectShowsTheSimulatorsPictureAndKeysReachIt)
{
    StartServer();
    QElapsedTimer elapsed;
    elapsed.start();
    TestMainWindow& w = Start({QStringLiteral("/autoconnect")});
    ASSERT_TRUE(WaitUntil([&] { return w.Session().CommConnected(); }));
    // One timer tick and a loopback connect; generous for a loaded machine.
    EXPECT_LT(elapsed.elapsed(), 3000);
    ASSERT_TRUE(ShowsServerPicture());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Simulator - Kavelo"));
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("Button_Connect"))->text(),
              QStringLiteral("Disconnect"));
    EXPECT_TRUE(Logged(QStringLiteral("LOGIN 0x00000000")));
    EXPECT_TRUE(Logged(QStringLiteral("HIDEOSD 0")));

    w.Session().SendKey(pvrkey::kMenu);
    EXPECT_TRUE(Logged(QStringLiteral("KEY 0x0001001C")));
    // The model has to reach the menu first; until the key takes effect, the old screen on both
    // sides would satisfy the picture comparison.
    ASSERT_TRUE(WaitUntil([&] { return server->Model().Screen() == OsdScreen::Menu; }));
    EXPECT_TRUE(ShowsServerPicture());

    // The same handler connects and disconnects, depending on the session. Ending it here brings
    // the offline caption back, unlike an end from the server's side.
    w.Button_ConnectClick();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected")));
    EXPECT_EQ(w.windowTitle(), w.OfflineCaption());
}

TEST_F(KaveloWindowE2E, SimulatorClosingLeavesTheCaptionOnTheProfile)
{
    StartServer();
    TestMainWindow& w = Start();
    w.Button_ConnectClick();
    ASSERT_TRUE(ShowsServerPicture());
    // Destroying the server closes the connection from its side. The window falls idle as after a
    // click, but the caption and the tray tip stay on the profile.
    server.reset();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected")));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Simulator - Kavelo"));
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Simulator"));
    EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("Button_Connect"))->isEnabled());
}

TEST_F(KaveloWindowE2E, WrongPasswordShowsAuthenticationFailedUntilTheNextAttempt)
{
    // WriteIni gets a profile built from name and port alone, so the password the server asks for
    // is not handed to it.
    StartServer(QStringLiteral("secret"));
    TestMainWindow& w = Start();
    w.Button_ConnectClick();
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Authentication failed")));
    EXPECT_TRUE(w.Session().CommConnected()); // the server decides whether it ends
    // The session is still connected, so this click disconnects. The refusal text has to outlast
    // that end instead of giving way to "Disconnected".
    w.Button_ConnectClick();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Authentication failed")));

    // The next attempt starts afresh: its end is an ordinary one.
    server.reset();
    // The profile still names the destroyed server's port, so this attempt ends without a login,
    // and the earlier refusal must not colour its status.
    w.Button_ConnectClick();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected")));
}

TEST_F(KaveloWindowE2E, CaptureShowsTheTestCardBehindTheOsdAndSleepClearsIt)
{
    StartServer();
    TestMainWindow& w = Start();
    w.Button_ConnectClick();
    ASSERT_TRUE(ShowsServerPicture());
    const Screen& screen = w.Session().Picture();

    w.findChild<QAction*>(QStringLiteral("Menu_TMS_CaptureFrame"))->trigger();
    EXPECT_TRUE(Logged(QStringLiteral("CAPTURE")));
    ASSERT_TRUE(WaitUntil([&] { return screen.VideoCaptured(); }));
    ASSERT_TRUE(ShowsServerPicture()); // now over the captured frame
    std::set<QRgb> colours;
    // Samples every seventh pixel both ways: 83 rows (0 to 574) of 103 columns (0 to 714), 8549 in
    // all. A frame left black would give a single colour, so more than 50 shows that a real
    // picture arrived.
    for (int y = 0; y < 576; y += 7)
        for (int x = 0; x < 720; x += 7)
            colours.insert(screen.FramePicture().pixel(x, y));
    EXPECT_GT(colours.size(), 50u);

    emit w.Power().SuspendQuery();
    // Checked straight after the signal without waiting: the frame has to be cleared while the
    // signal is being handled. Only the end of the connection may take some turns of the event
    // loop.
    EXPECT_FALSE(screen.VideoCaptured());
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(w.Session().CommConnected());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected")));
    QImage black(720, 576, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(screen.FramePicture(), black);
}

TEST_F(KaveloWindowE2E, ClearFrameShowsTheOsdOverTheBackgroundAgain)
{
    StartServer();
    TestMainWindow& w = Start();
    w.Button_ConnectClick();
    ASSERT_TRUE(ShowsServerPicture());
    w.Menu_TMS_CaptureFrameClick();
    ASSERT_TRUE(WaitUntil([&] { return w.Session().Picture().VideoCaptured(); }));
    ASSERT_TRUE(ShowsServerPicture());
    // Capture was called directly above; clearing goes through the menu action, so its wiring is
    // tested as well. The flag must drop before trigger() returns.
    w.findChild<QAction*>(QStringLiteral("Menu_TMS_ClearFrame"))->trigger();
    EXPECT_FALSE(w.Session().Picture().VideoCaptured());
    EXPECT_TRUE(ShowsServerPicture()); // over black again
}

TEST_F(KaveloWindowE2E, JunkSplitAndFloodedStreamsStillShowThePicture)
{
    // The first round has junk and splitting on together, the second only a flood count of 3. The
    // third flag, which cuts the connection, stays off in both because the session must still be
    // connected at the end.
    for (const KaveloFaults& faults :
         {KaveloFaults{true, true, false, 0}, KaveloFaults{false, false, false, 3}}) {
        StartServer(std::nullopt, faults);
        TestMainWindow& w = Start();
        w.Button_ConnectClick();
        ASSERT_TRUE(ShowsServerPicture());
        w.Session().SendKey(pvrkey::kMenu);
        ASSERT_TRUE(WaitUntil([&] { return server->Model().Screen() == OsdScreen::Menu; }));
        EXPECT_TRUE(ShowsServerPicture());
        EXPECT_EQ(w.Lifecycle().State(), ConnectionLifecycle::SessionState::Connected);
        // The window goes before its server, so it does not live through a lost connection here.
        // The next round then writes an INI with a new port and starts a new window on it.
        window.reset();
        server.reset();
    }
}

TEST_F(KaveloWindowE2E, ConnectionCutInsideAMessageEndsIdle)
{
    // Only the third flag is set: the server closes partway through a message. The incomplete
    // message must not keep the session from ending, and the button has to be usable again.
    StartServer(std::nullopt, KaveloFaults{false, false, true, 0});
    TestMainWindow& w = Start();
    w.Button_ConnectClick();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected")));
    EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("Button_Connect"))->isEnabled());
}

} // namespace
