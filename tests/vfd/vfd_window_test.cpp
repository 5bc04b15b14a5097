// The viewer's window offscreen: start and instances, settings shared with Kavelo, the Connect
// button against a loopback server, the tray and the screenshots.
#include "platform/ini_file.h"
#include "platform/registry_key.h"
#include "profiles/profile_store.h"
#include "vfd/vfd_bitmap_store.h"
#include "vfd_window_harness.h"
#include "wait_until.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Runs the viewer's window inside the test process: a test writes profiles to an INI or registry
// file in a temporary folder, starts a window through FormCreate, works its menus and buttons, and
// reads the outcome from the window and the store. Windows stay in the fixture's list after a test
// is done with them, so a further start in the same test needs the earlier window closed or
// destroyed, another semaphore name or the /NewInstance switch. The connect tests add a server on
// the loopback address, and the screenshot tests answer the file dialog.
const QString kCaption = QStringLiteral("Kavelo VFD - V%1.%2")
                             .arg(KAVELO_TEST_VERSION_MAJOR)
                             .arg(KAVELO_TEST_VERSION_MINOR);

class VfdWindowTest : public VfdWindowFixture {};

// With no INI and no registry file written, the store holds no profile.
TEST_F(VfdWindowTest, WithoutAnyProfileTheStartEndsWithTheMessageAndCode1)
{
    QString text, title;
    // Set up before the start, because the message box is modal and FormCreate does not return
    // until it is answered.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        box->accept();
    });
    EXPECT_EQ(StartExpectingExit(), std::optional<int>(1));
    EXPECT_EQ(title, QStringLiteral("Kavelo"));
    EXPECT_EQ(text, QStringLiteral("At least one connection profile is necessary.\r\n"
                                   "Please restart Kavelo and define a profile."));
}

TEST_F(VfdWindowTest, StartCaptionsAndInstances)
{
    WriteIni(ProfileSection(1, QStringLiteral("Living")));
    VfdWindow& first = Start();
    EXPECT_EQ(first.windowTitle(), kCaption);
    EXPECT_EQ(first.OfflineCaption(), kCaption);
    EXPECT_FALSE(first.MultiInstance());
    EXPECT_EQ(first.TrayIcon()->toolTip(), QStringLiteral("KaveloVFD"));
    EXPECT_EQ(first.Form().Button_Connect->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(first.Form().Button_Connect->isEnabled());
    // QImage compares the format as well as the pixels, so the bitmap is brought to RGB32 first.
    EXPECT_EQ(
        first.Panel().Picture(),
        VfdBitmapStore().Bitmap(QStringLiteral("VFD_Off")).convertToFormat(QImage::Format_RGB32));

    // A second normal instance ends; with the switch in any case, or with text after it, it
    // runs beside the first.
    EXPECT_EQ(StartExpectingExit(), std::optional<int>(2));
    for (const QString& parameter :
         {QStringLiteral("/NEWINSTANCE"), QStringLiteral("/NewInstanceNow")}) {
        // The switch is passed as the second parameter, so it has to be found at any position, not
        // just the first.
        VfdWindow& other = Start({QStringLiteral("/other"), parameter});
        EXPECT_TRUE(other.MultiInstance());
        EXPECT_EQ(other.windowTitle(), QStringLiteral("Kavelo VFD"));
    }
    // One letter short of the switch, so it does not count and the start ends with code 2, as for
    // a plain second instance.
    EXPECT_EQ(StartExpectingExit({QStringLiteral("/newinstanc")}), std::optional<int>(2));
}

TEST_F(VfdWindowTest, StoredProfileNumberSelectsTheProfile)
{
    // The store counts profiles from 1 and the window from 0, so 2 selects index 1. A number
    // beyond the three profiles, a zero and a missing value all give the first profile.
    const struct {
        const char* stored;
        int expected;
    } cases[] = {{"CurrentConnectionProfile=2\r\n", 1},
                 {"CurrentConnectionProfile=3\r\n", 2},
                 {"CurrentConnectionProfile=7\r\n", 0},
                 {"CurrentConnectionProfile=0\r\n", 0},
                 {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The stored line goes last so that it falls into the [Window] section, which is still
        // open there.
        WriteIni(ProfileSection(1, "A") + ProfileSection(2, "B") + ProfileSection(3, "C") +
                 "[Window]\r\nMinimizeToTray=1\r\nScreenshotFormat=.png\r\n" + c.stored);
        // The windows of earlier rounds are still alive. A new semaphore name lets this one start
        // as a first instance instead of ending with code 2.
        environment.semaphoreName += QLatin1Char('x');
        VfdWindow& w = Start();
        EXPECT_EQ(w.CurrentProfileIndex(), c.expected);
        EXPECT_EQ(w.Form().ComboBox_Profile->currentIndex(), c.expected);
        EXPECT_EQ(w.Form().ComboBox_Profile->count(), 3);
        EXPECT_TRUE(w.Form().File_Menu_MinimizeToTray->isChecked());
        EXPECT_EQ(w.ScreenshotFormat(), QStringLiteral(".png"));
    }
}

TEST_F(VfdWindowTest, IniSettingsAreWrittenButNeverTheRemotePicture)
{
    // RemoteImageIndex follows directly on the first profile's section and so belongs to it; the
    // second profile has none.
    WriteIni(ProfileSection(1, "A") + "RemoteImageIndex=3\r\n" + ProfileSection(2, "B") +
             "[Window]\r\nHideOsd=1\r\nCurrentConnectionProfile=1\r\n");
    VfdWindow& w = Start();
    // Index 1 is the second profile, which the store must then hold as 2.
    w.Form().ComboBox_Profile->setCurrentIndex(1);
    w.ComboBox_ProfileChange();
    w.Form().File_Menu_MinimizeToTray->trigger();
    w.SaveSettings();
    const IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("Window", "CurrentConnectionProfile", ""), QStringLiteral("2"));
    EXPECT_EQ(ini.ReadString("Window", "MinimizeToTray", ""), QStringLiteral("1"));
    EXPECT_TRUE(ini.ValueExists("Window", "ScreenshotFormat"));
    // HideOsd was in the file before and is not a setting the viewer changes: saving must keep it.
    EXPECT_EQ(ini.ReadString("Window", "HideOsd", ""), QStringLiteral("1"));
    // The picture number stays where it was, and none is added to the profile that had no such
    // value.
    EXPECT_EQ(ini.ReadString("ConnectionProfile_01", "RemoteImageIndex", ""), QStringLiteral("3"));
    EXPECT_FALSE(ini.ValueExists("ConnectionProfile_02", "RemoteImageIndex"));
    EXPECT_EQ(ini.ReadString("ConnectionProfile_02", "ToppyVFDPort", ""), QStringLiteral("1415"));
}

TEST_F(VfdWindowTest, ViewSizeIsTheViewersOwnInBothStores)
{
    // The main program's choice in the same place is not the viewer's.
    WriteIni(ProfileSection(1, "A") + "[Window]\r\nViewSize=200\r\n");
    {
        VfdWindow& w = Start();
        EXPECT_EQ(w.CurrentViewSize(), ViewSize::Percent100);
        EXPECT_EQ(w.Form().Image_VFD->geometry(), QRect(-8, 35, 820, 128));
        w.Form().Menu_View_150->trigger();
        // Position and size grow with the view, -8 to -12 and 820 x 128 to 1230 x 192, while the
        // top stays at 35. The client area ends 2 pixels right of the panel and 3 below it: -12 +
        // 1230 + 2 = 1220 and 35 + 192 + 3 = 230.
        EXPECT_EQ(w.Form().Image_VFD->geometry(), QRect(-12, 35, 1230, 192));
        EXPECT_EQ(w.Form().ClientArea->size(), QSize(1220, 230));
        // Read before the window is closed: choosing a size writes it at once.
        const QByteArray ini = ReadFile(IniPath());
        EXPECT_TRUE(ini.contains("\r\nVFDViewSize=150\r\n")) << ini.constData();
        EXPECT_TRUE(ini.contains("\r\nViewSize=200\r\n")) << ini.constData();
        w.close();
    }
    {
        VfdWindow& w = Start({QStringLiteral("/NewInstance")});
        EXPECT_EQ(w.CurrentViewSize(), ViewSize::Percent150);
        EXPECT_TRUE(w.Form().Menu_View_150->isChecked());
        w.close();
    }

    // Without the INI file the next start takes its profiles and settings from the registry file.
    QFile::remove(IniPath());
    ASSERT_NO_FATAL_FAILURE(WriteRegistryProfiles(
        IniPath(), environment.registryFile, {QStringLiteral("A")}, [](RegistryKey& key) {
            key.WriteInteger(QStringLiteral("VFDViewSize"), 43); // the TV aspect is Kavelo's alone
        }));
    {
        VfdWindow& w = Start({QStringLiteral("/NewInstance")});
        // 43 is not one of the viewer's sizes, so the start falls back to 100 %.
        EXPECT_EQ(w.CurrentViewSize(), ViewSize::Percent100);
        w.Form().Menu_View_200->trigger();
        EXPECT_EQ(w.Form().ClientArea->size(), QSize(1626, 294));
        w.close();
    }
    // Opened after the window has closed, to see what it left in the file. The value is the
    // percentage itself, and no ViewSize may have been added beside it.
    RegistryKey key(ProfileStore::kRegistryKeyPath, environment.registryFile);
    key.Open();
    qint32 number = 0;
    EXPECT_TRUE(key.ReadInteger("VFDViewSize", &number));
    EXPECT_EQ(number, 200);
    EXPECT_FALSE(key.ValueExists("ViewSize"));
}

// On a 1366 x 768 screen the panel at 200 % (a window 1626 pixels wide) does not fit: it is
// offered disabled, and a stored 200 % shows 150 % but stays the choice. Fitted to the window, the
// panel takes the room it is given at its aspect, and the choice is kept as 0.
TEST_F(VfdWindowTest, SizesThatDoNotFitGiveWayAndFitToWindowScalesThePanel)
{
    // Set before Start, which hands it to the window ahead of FormCreate; the sizes that fit are
    // worked out there.
    availableArea = {0, 0, 1366, 768};
    WriteIni(ProfileSection(1, "A") + "[Window]\r\nVFDViewSize=200\r\n");
    {
        TestVfdWindow& w = Start();
        // Two values are kept apart: the size in use, which has to fit, and the chosen one, which
        // is what gets saved. Saving the size in use would lose the 200 % for a larger screen.
        EXPECT_EQ(w.CurrentViewSize(), ViewSize::Percent150);
        EXPECT_EQ(w.ChosenViewSize(), ViewSize::Percent200);
        EXPECT_EQ(w.FrameSizeAt(ViewSize::Percent150), w.frameGeometry().size());
        EXPECT_EQ(w.FrameSizeAt(ViewSize::Percent200).width(), 1626);
        EXPECT_FALSE(w.Form().Menu_View_200->isEnabled());
        EXPECT_EQ(w.Form().Menu_View_200->toolTip(),
                  viewsize::DoesNotFitText(w.FrameSizeAt(ViewSize::Percent200)));
        EXPECT_TRUE(w.Form().Menu_View_150->isEnabled());
        EXPECT_TRUE(w.Form().Menu_View_Fit->isEnabled());
        w.SaveSettings();
        EXPECT_TRUE(ReadFile(IniPath()).contains("\r\nVFDViewSize=200\r\n"));

        w.show();
        w.Form().Menu_View_Fit->trigger();
        EXPECT_TRUE(ReadFile(IniPath()).contains("\r\nVFDViewSize=0\r\n"));
        EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // What the window needs beyond its client area. Adding it to a client size gives the
        // window size to ask for.
        const QSize menu = w.size() - w.Form().ClientArea->size();
        // The panel keeps 820 : 128. With a client of 1900 x 200 the height left is 200 - 35 - 3 =
        // 162, which gives a width of 162 * 820 / 128 = 1037 and a left edge of -10. With 1220 x
        // 400 the width allows a factor of 1.5, though the height would allow more.
        const struct {
            QSize client;
            QRect panel;
        } cases[] = {
            {{1626, 294}, {-16, 35, 1640, 256}}, // twice the panel, pixel for pixel
            {{1220, 400}, {-12, 35, 1230, 192}}, // the width decides
            {{1900, 200}, {-10, 35, 1037, 162}}, // the height decides
            {{100, 50}, {-4, 35, 410, 64}},      // never below half the panel
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.client.width());
            w.resize(c.client + menu);
            // A window does not get smaller than its minimum size, so for the 100 x 50 client the
            // size to wait for is that minimum.
            ASSERT_TRUE(WaitUntil(
                [&] { return w.size() == (c.client + menu).expandedTo(w.minimumSize()); }));
            EXPECT_EQ(w.Form().Image_VFD->geometry(), c.panel);
            EXPECT_LE(c.panel.right(), w.Form().ClientArea->width());
        }
        w.close();
    }
    // The stored 0 is read back as the fitted view, not as an unknown size that would give 100 %.
    TestVfdWindow& w = Start({QStringLiteral("/NewInstance")});
    EXPECT_EQ(w.CurrentViewSize(), ViewSize::FitToWindow);
    EXPECT_TRUE(w.Form().Menu_View_Fit->isChecked());
}

TEST_F(VfdWindowTest, AutoReconnectAndItsOwnPositionRoundTripInBothStores)
{
    // One round for each store. Both files are removed first, so the registry round finds no INI
    // file left by the round before.
    for (const bool iniStore : {true, false}) {
        SCOPED_TRACE(iniStore ? "INI" : "registry");
        QFile::remove(IniPath());
        QFile::remove(environment.registryFile);
        // The main window's place is its own and stays where it is.
        if (iniStore) {
            WriteIni(ProfileSection(1, "A") + "[Window]\r\nLeft=500\r\nTop=400\r\n");
        } else {
            ASSERT_NO_FATAL_FAILURE(WriteRegistryProfiles(
                IniPath(), environment.registryFile, {QStringLiteral("A")}, [](RegistryKey& key) {
                    key.WriteInteger(QStringLiteral("Left"), 500);
                    key.WriteInteger(QStringLiteral("Top"), 400);
                }));
        }
        VfdWindow& w = Start();
        EXPECT_FALSE(w.Form().Menu_File_AutoReconnect->isChecked());
        w.Form().Menu_File_AutoReconnect->trigger();
        // Moved before closing, since closing saves the position.
        w.move(30, 20);
        w.close();
        // The offscreen screen (800 x 600) is narrower than the window: it comes back at its
        // left edge.

        if (iniStore) {
            const QByteArray text = ReadFile(IniPath());
            EXPECT_TRUE(text.contains("\r\nAutoReconnect=1\r\n")) << text.constData();
            EXPECT_TRUE(text.contains("\r\nLeft=500\r\nTop=400\r\n")) << text.constData();
            EXPECT_TRUE(text.contains("\r\nVfdLeft=30\r\nVfdTop=20\r\n")) << text.constData();
        } else {
            // The registry file is UTF-16LE with a BOM.
            const QByteArray bytes = ReadFile(environment.registryFile);
            // The text begins one 16-bit unit in, after the BOM, and the length is the number of
            // units less that one.
            const QString text = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(bytes.constData()) + 1, bytes.size() / 2 - 1);
            // DWORD values are written as eight hex digits: 500 is 1f4, 400 is 190, 30 is 1e and
            // 20 is 14. Each pair is looked for as neighbouring lines, so the order counts too.
            for (const char* line : {"\"AutoReconnect\"=dword:00000001\r\n",
                                     "\"Left\"=dword:000001f4\r\n\"Top\"=dword:00000190\r\n",
                                     "\"VfdLeft\"=dword:0000001e\r\n\"VfdTop\"=dword:00000014\r\n"})
                EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n"
                                                                << text.toStdString();
        }
        // The first window has been closed, so this start needs no switch to run. The stored 30,
        // 20 comes back as 0, 20.
        VfdWindow& again = Start();
        EXPECT_TRUE(again.Form().Menu_File_AutoReconnect->isChecked());
        EXPECT_EQ(again.pos(), QPoint(0, 20));
        again.close();
    }
}

TEST_F(VfdWindowTest, AReadOnlyIniIsNeverWritten)
{
    WriteIni(ProfileSection(1, "A"));
    QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::ReadGroup);
    const QByteArray before = ReadFile(IniPath());
    VfdWindow& w = Start();
    // Toggled so that the settings differ from the file; a save that got through would then show
    // in the comparison.
    w.Form().File_Menu_MinimizeToTray->trigger();
    w.SaveSettings();
    w.close();
    EXPECT_EQ(ReadFile(IniPath()), before);
}

TEST_F(VfdWindowTest, RegistrySettingsAndTheOldValues)
{
    {
        // The block ends before the window starts, so the store and the key are gone and what they
        // wrote is in the file when the window reads it.
        ProfileStore store(IniPath(), environment.registryFile);
        ConnectionProfile p;
        p.profileName = QStringLiteral("A");
        p.remoteImageIndex = 2;
        // Both profiles start as the same copy and the second is then renamed through SetProfile,
        // so both keep picture number 2.
        store.SetProfiles({p, p});
        {
            ConnectionProfile edited = store.Profile(1);
            edited.profileName = QStringLiteral("B");
            store.SetProfile(1, edited);
        }
        ASSERT_TRUE(store.SaveAllProfiles());
        RegistryKey key(ProfileStore::kRegistryKeyPath, environment.registryFile);
        key.Open();
        // Values from before there were profiles. The start is expected to remove IP1, IP2 and
        // tcpPort but to leave IP4 in place.
        for (const char* name : {"IP1", "IP2", "IP4"})
            key.WriteString(QLatin1String(name), QStringLiteral("10.0.0.1"));
        key.WriteInteger(QStringLiteral("tcpPort"), 1413);
        key.WriteInteger(QStringLiteral("CurrentConnectionProfile"), 2);
        key.WriteInteger(QStringLiteral("MinimizeToTray"), 1);
        key.WriteInteger(QStringLiteral("HideOsd"), 1);
        ASSERT_TRUE(key.Close());
    }
    VfdWindow& w = Start();
    // The stored 2 counts from 1, so the window is at index 1.
    EXPECT_EQ(w.CurrentProfileIndex(), 1);
    EXPECT_TRUE(w.Form().File_Menu_MinimizeToTray->isChecked());
    RegistryKey key(ProfileStore::kRegistryKeyPath, environment.registryFile);
    key.Open();
    EXPECT_FALSE(key.ValueExists("IP1"));
    EXPECT_FALSE(key.ValueExists("IP2"));
    EXPECT_TRUE(key.ValueExists("IP4"));
    EXPECT_FALSE(key.ValueExists("tcpPort"));
    // Closed before the window saves. The result is then read through a new key, opened after the
    // save.
    key.Close();

    // The value was 1, so the toggle must be stored as 0, not dropped.
    w.Form().File_Menu_MinimizeToTray->trigger();
    w.SaveSettings();
    RegistryKey after(ProfileStore::kRegistryKeyPath, environment.registryFile);
    after.Open();
    qint32 number = 0;
    EXPECT_TRUE(after.ReadInteger("CurrentConnectionProfile", &number));
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(after.ReadInteger("MinimizeToTray", &number));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(after.ValueExists("ScreenshotFormat"));
    EXPECT_TRUE(after.ReadInteger("HideOsd", &number)); // Kavelo's own, left alone
    EXPECT_EQ(number, 1);
    // The first profile's picture number was set through the store above and must survive the
    // viewer's save.
    EXPECT_TRUE(after.ReadInteger("ConnectionProfile_01_RemoteImageIndex", &number));
    EXPECT_EQ(number, 2);
}

// Adds a server on a free loopback port that plays the receiver. A test starts the window with
// StartWith, lets it connect and takes the server's end from Accept; whatever the window sends on
// that connection is gathered in received.
class VfdWindowConnectTest : public VfdWindowFixture {
protected:
    void SetUp() override
    {
        VfdWindowFixture::SetUp();
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // serverPort tells which one it is.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }

    VfdWindow& StartWith(const QString& address, quint16 port)
    {
        WriteIni(ProfileSection(1, QStringLiteral("Panel"), port, address));
        return Start();
    }

    // Waits for the window's connection and returns the server's end of it, or null when none
    // comes in time, so callers check it before use. The socket is a child of the server and goes
    // with it; nobody has to delete it.
    QTcpSocket* Accept()
    {
        if (!WaitUntil([&] { return server.hasPendingConnections(); }))
            return nullptr;
        QTcpSocket* peer = server.nextPendingConnection();
        // Bytes may arrive in several pieces, so they are appended and tests compare the whole of
        // it.
        QObject::connect(peer, &QTcpSocket::readyRead,
                         [this, peer] { received += peer->readAll(); });
        return peer;
    }

    QTcpServer server;
    QByteArray received;
};

TEST_F(VfdWindowConnectTest, ConnectShowFramesAndDisconnect)
{
    VfdWindow& w = StartWith(QStringLiteral("127.0.0.1"), server.serverPort());
    QPushButton* button = w.Form().Button_Connect;
    // Set up before the click so that the save made when connecting is counted.
    QSignalSpy saved(&w, &VfdWindow::SettingsSaved);
    QTest::mouseClick(button, Qt::LeftButton);
    // While it connects, the button can end the attempt.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Disconnect"));
    // Checked straight after the click, before the event loop runs again: the connection cannot
    // have been completed yet, so the text must be the one for connecting.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Panel - Kavelo VFD (connecting...)"));
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Panel"));
    EXPECT_EQ(saved.size(), 1);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return w.ConnectState() == VfdConnection::LinkState::Connected; }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Panel - Kavelo VFD"));

    // A frame is 48 bytes without a header; byte 10 alone is set, so its arrival can be told from
    // the blank start.
    QByteArray frame(48, '\0');
    frame[10] = 0x14;
    peer->write(frame);
    ASSERT_TRUE(WaitUntil([&] { return w.Panel().LastFrame()[10] == 0x14; }));
    // The timer's handler is called by hand, so the test need not wait for the timer. The
    // comparison is with all the bytes received so far: one single 0x0D.
    w.Timer1Timer();
    ASSERT_TRUE(WaitUntil([&] { return received == "\x0D"; }));

    QTest::mouseClick(button, Qt::LeftButton);
    // The caption and the tray text go back at once, while the end of the connection itself has to
    // be waited for.
    EXPECT_EQ(w.windowTitle(), kCaption);
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("KaveloVFD"));
    ASSERT_TRUE(
        WaitUntil([&] { return w.ConnectState() == VfdConnection::LinkState::Disconnected; }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Connect"));
    // The frame had lit two elements; disconnecting must leave the panel dark, not showing the
    // last frame.
    EXPECT_EQ(
        w.Panel().Picture(),
        VfdBitmapStore().Bitmap(QStringLiteral("VFD_Off")).convertToFormat(QImage::Format_RGB32));
}

TEST_F(VfdWindowConnectTest, AutoConnectSwitchConnectsAfterTheStart)
{
    WriteIni(ProfileSection(1, QStringLiteral("Panel"), server.serverPort(),
                            QStringLiteral("127.0.0.1")));
    VfdWindow& w = Start({QStringLiteral("/AutoConnect")});
    EXPECT_EQ(w.ConnectState(),
              VfdConnection::LinkState::Disconnected); // not before the start has ended
    // Accept runs the event loop while it waits, and that is what lets the connect begin.
    ASSERT_NE(Accept(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return w.Session().CommConnected(); }));
    EXPECT_EQ(w.Form().Button_Connect->text(), QStringLiteral("Disconnect"));
}

TEST_F(VfdWindowConnectTest, AServerClosingKeepsTheProfileCaption)
{
    VfdWindow& w = StartWith(QStringLiteral("127.0.0.1"), server.serverPort());
    w.Button_ConnectClick();
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return w.Session().CommConnected(); }));
    // Every bit set, so that the panel going dark afterwards can be seen in LastFrame.
    peer->write(QByteArray(48, '\xFF'));
    ASSERT_TRUE(WaitUntil([&] { return w.Panel().LastFrame()[5] == 0xFF; }));
    peer->close();
    ASSERT_TRUE(
        WaitUntil([&] { return w.ConnectState() == VfdConnection::LinkState::Disconnected; }));
    // After a close from the server the title keeps the profile's name, unlike after a click on
    // Disconnect, which brings back the plain caption.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Panel - Kavelo VFD"));
    EXPECT_EQ(w.Panel().LastFrame(), VfdPanel::Frame{});
}

TEST_F(VfdWindowConnectTest, AConnectThatCannotSucceedLeavesTheButtonUsable)
{
    // Read before the server closes, since a server that is not listening reports port 0. With
    // nothing listening there any more, the connection is refused.
    const quint16 port = server.serverPort();
    server.close();
    VfdWindow& refused = StartWith(QStringLiteral("127.0.0.1"), port);
    refused.Button_ConnectClick();
    ASSERT_TRUE(WaitUntil(
        [&] { return refused.ConnectState() == VfdConnection::LinkState::Disconnected; }));
    EXPECT_TRUE(refused.Form().Button_Connect->isEnabled());
    EXPECT_EQ(refused.Form().Button_Connect->text(), QStringLiteral("Connect"));
    EXPECT_EQ(refused.windowTitle(),
              QStringLiteral("Panel - Kavelo VFD (cannot connect: Connection refused)"));

    // The refused window is still open, so the next one gets a semaphore name of its own to start
    // as a first instance.
    environment.semaphoreName += QLatin1Char('2');
    VfdWindow& noAddress = StartWith(QString(), port);
    // Without an address no attempt gets under way: the checks follow directly, with no wait for
    // the state to change.
    noAddress.Button_ConnectClick();
    EXPECT_TRUE(noAddress.Form().Button_Connect->isEnabled());
    EXPECT_EQ(noAddress.ConnectState(), VfdConnection::LinkState::Disconnected);
    // Only the beginning of the title is checked; the reason that follows is left open.
    EXPECT_TRUE(noAddress.windowTitle().startsWith(QStringLiteral("Panel - Kavelo VFD (cannot")))
        << noAddress.windowTitle().toStdString();
}

// Starts with one stored profile, so that a window can be made. SaveAs plays the user in the file
// dialog, and Shot gives a path in the temporary folder for the picture.
class VfdScreenshotTest : public VfdWindowFixture {
protected:
    void SetUp() override
    {
        VfdWindowFixture::SetUp();
        WriteIni(ProfileSection(1, QStringLiteral("Panel")));
    }

    // Runs the screenshot command; the dialog is answered with the filter and name. Returns the
    // filter the dialog opened with, or an empty text when the dialog was cancelled.
    QString SaveAs(VfdWindow& w, int filterIndex, const QString& name, QString* message = nullptr)
    {
        QString openedWith;
        // Set up before the command is run, because the dialog is modal and the command returns
        // only after it has been answered.
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            // Read before the dialog is answered, so the filter is returned for a cancelled dialog
            // too.
            openedWith = dialog->selectedNameFilter();
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            // The message comes after the dialog has been accepted, so its answer has to be ready
            // before the accept below.
            if (message) {
                WhenModal<QMessageBox>([message](QMessageBox* box) {
                    *message = box->text();
                    box->accept();
                });
            }
            // filterIndex counts from 1 and the list from 0. In the tests below 2 is the bitmap
            // filter, 3 PNG and 4 all files.
            dialog->selectNameFilter(dialog->nameFilters().value(filterIndex - 1));
            dialog->selectFile(name);
            QMetaObject::invokeMethod(dialog, &QDialog::accept); // protected in QFileDialog
        });
        w.Menu_File_SaveScreenClick();
        return openedWith;
    }

    QString Shot(const QString& name) { return dir.filePath(name); }
};

TEST_F(VfdScreenshotTest, FormatsAndTheRememberedFilter)
{
    VfdWindow& w = Start();
    // JPEG is the filter offered at first. The PNG filter chosen here is the one the next dialog
    // opens with.
    EXPECT_EQ(SaveAs(w, 3, Shot("a.png")), QStringLiteral("JPEG (*.jpg)"));
    EXPECT_EQ(QImageReader(Shot("a.png")).format(), "png");
    EXPECT_EQ(QImage(Shot("a.png")).size(), QSize(820, 128));
    EXPECT_EQ(w.ScreenshotFormat(), QStringLiteral(".png"));

    EXPECT_EQ(SaveAs(w, 2, Shot("b")), QStringLiteral("PNG (*.png)"));
    // The default extension still comes from the picture saved before, .png, yet the bare name b
    // gets .bmp from the filter chosen in the dialog.
    EXPECT_EQ(w.ScreenshotDefaultExtension(), QStringLiteral(".png"));
    EXPECT_EQ(QImageReader(Shot("b.bmp")).format(), "bmp");
    const QByteArray bmp = ReadFile(Shot("b.bmp"));
    ASSERT_GT(bmp.size(), 30);
    // A BMP header holds the bits per pixel in bytes 28 and 29, low byte first: 0x18 and 0x00 give
    // 24. The cast to quint8 keeps a high byte value from turning negative before the shift.
    EXPECT_EQ(quint8(bmp[28]) | quint8(bmp[29]) << 8, 24); // bits per pixel
    // The format is in the INI file right after the picture is saved, without closing the window.
    EXPECT_EQ(IniFile(IniPath()).ReadString("Window", "ScreenshotFormat", ""),
              QStringLiteral(".bmp"));

    SaveAs(w, 1, Shot("c.JPEG"));
    // The extension is remembered in lower case, while the file keeps its name as typed.
    EXPECT_EQ(w.ScreenshotFormat(), QStringLiteral(".jpeg"));
    // JPEG at the writer's best quality, from a 24-bit copy.
    QByteArray expected;
    // The same picture is encoded a second time in memory with the expected settings. Comparing
    // all bytes shows that both the quality and the 24-bit copy match.
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    ASSERT_TRUE(writer.write(w.Panel().Picture().convertToFormat(QImage::Format_RGB888)));
    EXPECT_EQ(ReadFile(Shot("c.JPEG")), expected);

    // An unknown type writes nothing, says so, is remembered, and the filter stays.
    QString message;
    SaveAs(w, 2, Shot("d.gif"), &message);
    EXPECT_FALSE(QFile::exists(Shot("d.gif")));
    EXPECT_EQ(message, QStringLiteral("Unknown picture type \".gif\"."));
    EXPECT_EQ(w.ScreenshotFormat(), QStringLiteral(".gif"));
    // The empty name cancels the dialog; it is opened just to see its filter. Bitmap was chosen
    // with d.gif, so the filter is remembered apart from the extension, which is now .gif.
    EXPECT_EQ(SaveAs(w, 1, QString()), QStringLiteral("Bitmap (*.bmp)"));
    EXPECT_EQ(w.ScreenshotDefaultExtension(), QStringLiteral(".gif"));

    // "All files" adds nothing to a bare name, and nothing is written.
    SaveAs(w, 4, Shot("e"), &message);
    EXPECT_FALSE(QFile::exists(Shot("e")));
    // With no extension in the name there is no format to remember, so the .gif from before is
    // replaced by an empty text.
    EXPECT_EQ(w.ScreenshotFormat(), QString());
}

TEST_F(VfdScreenshotTest, AWriteErrorNamesTheFile)
{
    VfdWindow& w = Start();
    QString message;
    // The folder does not exist, so the picture cannot be written there and the message must say
    // which file it was.
    SaveAs(w, 3, Shot("missing/folder/x.png"), &message);
    EXPECT_TRUE(message.contains(QStringLiteral("x.png"))) << message.toStdString();
}

// A registry value of the wrong type stops the load at its profile: the start says which value
// it is and goes on with the profiles before it; with none it ends as without profiles. The
// store is not written.
TEST_F(VfdWindowTest, AProfileThatCannotBeReadIsNamedAndTheStartGoesOn)
{
    // With the second profile bad, the first is still loaded and the viewer runs; with the first
    // bad, none is left.
    for (const int badProfile : {2, 1}) {
        SCOPED_TRACE(badProfile);
        QString bad;
        ASSERT_NO_FATAL_FAILURE(WriteThreeProfilesWithABadPort(IniPath(), environment.registryFile,
                                                               QStringLiteral("Panel"), badProfile,
                                                               QStringLiteral("1415"), &bad));
        const QByteArray before = ReadFile(environment.registryFile);

        ModalLog modal;
        // Used for both rounds because it returns the exit code as it is, while Start would fail
        // the test on any code.
        const std::optional<int> exitCode = StartExpectingExit();
        ASSERT_FALSE(modal.seen.isEmpty());
        EXPECT_TRUE(modal.seen[0].contains(QStringLiteral("Connection profile %1").arg(badProfile)))
            << modal.seen[0].toStdString();
        EXPECT_TRUE(modal.seen[0].contains(bad)) << modal.seen[0].toStdString();
        if (badProfile == 2) {
            EXPECT_EQ(exitCode, std::nullopt);
            EXPECT_EQ(modal.seen.size(), 1);
            ASSERT_EQ(windows.back()->Profiles().Count(), 1);
            EXPECT_EQ(windows.back()->Form().ComboBox_Profile->currentText(),
                      QStringLiteral("Panel 1"));
        } else {
            EXPECT_EQ(exitCode, std::optional<int>(1));
            // The second box, after the one naming the value. value(1) gives an empty text when
            // there is none, so the check fails instead of reading past the end.
            EXPECT_EQ(modal.seen.value(1),
                      QStringLiteral("At least one connection profile is necessary.\r\n"
                                     "Please restart Kavelo and define a profile."));
        }
        EXPECT_EQ(ReadFile(environment.registryFile), before);
        // Destroys the window, so the next round, which has the same semaphore name, is not taken
        // for a second instance.
        windows.clear();
    }
}

TEST_F(VfdWindowTest, MinimizeToTrayHidesAndTheTrayBringsBack)
{
    WriteIni(ProfileSection(1, QStringLiteral("Panel")));
    TestVfdWindow& w = Start();
    // Set after the start and still in time, because the window asks for the tray when it is
    // minimized.
    w.trayAvailable = true;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Form().File_Menu_MinimizeToTray->trigger();
    ASSERT_TRUE(w.Form().File_Menu_MinimizeToTray->isChecked());
    w.showMinimized();
    // The window is hidden by a queued call, not inside showMinimized, so the event loop has to
    // run first.
    ASSERT_TRUE(WaitUntil([&] { return !w.isVisible(); }));
    w.TrayIcon1Click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());

    // Unchecked, minimizing leaves the window on the task bar.
    w.Form().File_Menu_MinimizeToTray->trigger();
    w.showMinimized();
    // The condition never holds, so this just runs the event loop for a while and gives a wrong
    // hide the time to happen.
    WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(VfdWindowTest, WithoutATrayMinimizeToTrayOnlyMinimizes)
{
    WriteIni(ProfileSection(1, QStringLiteral("Panel")));
    // trayAvailable keeps its default, false, so the window finds no tray.
    TestVfdWindow& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Form().File_Menu_MinimizeToTray->trigger();
    ASSERT_TRUE(w.Form().File_Menu_MinimizeToTray->isChecked());
    w.showMinimized();
    // The hide would come from a queued call: let the event loop run it, if it were there.
    WaitUntil([&] { return !w.isVisible(); }, 200);
    // Hidden without a tray icon, the window could not be brought back by the user; it must stay
    // on the task bar, minimized.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_FALSE(w.TrayIcon()->isVisible());
}

TEST_F(VfdWindowTest, ClosingSavesTheSettings)
{
    WriteIni(ProfileSection(1, QStringLiteral("Panel")));
    VfdWindow& w = Start();
    QSignalSpy saved(&w, &VfdWindow::SettingsSaved);
    w.Form().Menu_File_Exit->trigger();
    // Exit saves the settings once, not a second time as the window closes.
    EXPECT_EQ(saved.size(), 1);
    // The first profile, index 0, is stored as 1.
    EXPECT_EQ(IniFile(IniPath()).ReadString("Window", "CurrentConnectionProfile", ""),
              QStringLiteral("1"));
}

} // namespace
