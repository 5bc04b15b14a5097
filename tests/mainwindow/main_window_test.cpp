// The main window offscreen: its start, the switches, the settings it reads and writes, the
// connection states, the meters, the screenshots and the live picture's repaints.
#include "buffer_source.h"
#include "main_window_harness.h"
#include "mainwindow/remote_panel.h"
#include "platform/file_version.h"
#include "platform/ini_file.h"
#include "platform/power_monitor.h"
#include "protocol/protocol.h"
#include "wait_until.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace kavelo;

namespace {

// Packs each word into four bytes, lowest byte first, whatever the host's byte order.
// Words({0x1001C}) gives 1C 00 01 00, so a list of n words is 4 * n bytes, the figure the tests
// pass to ReadFromClient.
QByteArray Words(std::initializer_list<quint32> words)
{
    QByteArray out;
    for (quint32 w : words)
        for (int i = 0; i < 4; ++i)
            out.append(char((w >> (8 * i)) & 0xFF));
    return out;
}

// Converts both images to 32-bit RGB first, so a different storage format or alpha channel does
// not count as a difference. Images of different sizes still compare unequal.
bool SamePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// The live picture as it looks with only a status line in it.
QImage StatusPicture(const QString& text, Qt::GlobalColor colour, QRgb buttonFace)
{
    // Draws the expected picture with a fresh Screen instead of loading a reference image, so it
    // uses the same font and layout as the window under test. The caller passes the window's own
    // button face, because a different background would make each comparison fail.
    Screen screen;
    screen.SetButtonFace(buttonFace);
    screen.ShowStatusText(text, colour);
    return screen.LivePicture();
}

// Fixture for the tests below. It adds lookups by widget name, reads of the stored ini values, and
// a local TCP server that plays the other end of the connection.
class MainWindowTest : public MainWindowTestBase {
protected:
    // Tries a label first and then a button of that name. If neither is found the text names the
    // missing widget, so the comparison fails with a readable message.
    QString Text(const char* name) const
    {
        if (auto* label = Child<QLabel>(name))
            return label->text();
        if (auto* button = Child<QPushButton>(name))
            return button->text();
        return QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    // Reads the colour from the widget's palette and not from painted pixels, so a highlight can
    // be checked without showing the window. The named widget must exist, since the result of the
    // lookup is used directly.
    QColor PanelColour(const char* name) const
    {
        return Child<QWidget>(name)->palette().color(QPalette::Window);
    }
    // Opens the ini file anew on each call, so the answer comes from what the window has stored
    // and not from its state in memory. A missing key gives "<missing>", which can be told apart
    // from an empty value.
    QString IniValue(const QString& section, const QString& key) const
    {
        IniFile ini(IniPath());
        return ini.ReadString(section, key, QStringLiteral("<missing>"));
    }
    // Compares the whole live picture pixel by pixel with one that holds only this status line, so
    // leftovers of an earlier status or of received blocks make it fail too.
    bool ShowsStatus(const QString& text, Qt::GlobalColor colour) const
    {
        return SamePixels(window->Session().Picture().LivePicture(),
                          StatusPicture(text, colour, window->ButtonFace().rgb()));
    }

    // A port on which nothing listens.
    static quint16 ClosedPort()
    {
        // The system picks a free port for the listener. The number is read while it still
        // listens, and the listener closes when it goes out of scope, so a later connection to
        // that port is refused.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort();
    }

    // Starts with one profile pointing at the test's own server and connects to it.
    void StartConnected(quint32 hash = 0)
    {
        // The server must listen before the ini file is written, because its port is known only
        // from then on. The helper waits for both ends: first until the server has the connection,
        // then until the session itself reports that it is connected.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        WriteIni(ProfileSection(1, QStringLiteral("Box"), server.serverPort(), 0, hash));
        Start();
        window->Button_ConnectClick();
        ASSERT_TRUE(server.waitForNewConnection(5000));
        peer.reset(server.nextPendingConnection());
        ASSERT_TRUE(WaitUntil([&] { return window->Session().CommConnected(); }));
    }
    // Waits until at least this many bytes have arrived and takes exactly that many; the rest
    // stays for the next call. If the wait runs out, the result is shorter and the caller's
    // comparison fails.
    QByteArray ReadFromClient(int bytes)
    {
        WaitUntil([&] { return peer->bytesAvailable() >= bytes; });
        return peer->read(bytes);
    }

    // Must stay declared before peer. The accepted socket is a child of the server, and members
    // are destroyed in reverse order, so the socket goes first and is not deleted a second time by
    // its parent.
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
};

// ---- start and switches

TEST_F(MainWindowTest, StartShowsTheIdleWindow)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")) + ProfileSection(2, QStringLiteral("Den")));
    TestMainWindow& w = Start();
    // The expected caption uses the version of the test executable itself. The check that it is
    // not empty keeps the caption comparison from passing with no version at all.
    const QString version = GetFileVersionText(QCoreApplication::applicationFilePath());
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kavelo - V") + version);
    EXPECT_EQ(w.OfflineCaption(), w.windowTitle());
    EXPECT_FALSE(w.MultiInstance());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
    EXPECT_EQ(Text("Button_Connect"), QStringLiteral("Connect"));
    EXPECT_TRUE(Child<QPushButton>("Button_Connect")->isEnabled());
    // Before the first connection attempt the meters show "0B" without a space. After an attempt
    // they read "0 B", as the later tests expect, so the two spellings are deliberately different
    // here.
    EXPECT_EQ(Text("Panel_NetworkXmt"), QStringLiteral("Xmt=0B"));
    EXPECT_EQ(Text("Panel_NetworkRcv"), QStringLiteral("Rcv=0B"));
    // Asks whether the panel would be visible if the window were shown. Plain isVisible() would be
    // false for each child of a window that is not shown and would prove nothing.
    EXPECT_FALSE(Child<QWidget>("Panel_NWInfo")->isVisibleTo(&w));

    auto* remotes = Child<QComboBox>("ComboBox_RemoteSelector");
    QStringList models;
    // The order matters as well as the names: the position in this list is what is stored as
    // RemoteImageIndex, so TF5000 must stay at 1.
    for (int i = 0; i < remotes->count(); ++i)
        models << remotes->itemText(i);
    EXPECT_EQ(models, QStringList({"TMS", "TF5000", "TF7100HD", "SRP2401Eco"}));
    auto* profiles = Child<QComboBox>("ComboBox_Profile");
    EXPECT_EQ(profiles->count(), 2);
    EXPECT_EQ(profiles->currentText(), QStringLiteral("Box"));

    ASSERT_NE(w.TrayIcon(), nullptr);
    EXPECT_TRUE(w.TrayIcon()->isVisible());
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Kavelo"));

    // The fixed client area below the menu.
    EXPECT_EQ(w.centralWidget()->size(), QSize(991, 808));
    // The panel leaves a border of one pixel around the picture: 1 + 720 + 1 = 722 wide and 1 +
    // 576 + 1 = 578 high.
    EXPECT_EQ(Child<QWidget>("Panel_Image")->geometry(), QRect(8, 35, 722, 578));
    EXPECT_EQ(Child<QWidget>("Image1")->geometry(), QRect(1, 1, 720, 576));
    EXPECT_EQ(Child<QWidget>("Button_Connect")->geometry(), QRect(171, 8, 75, 21));
}

// The colour most pixels of a widget show.
QRgb CommonColour(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Counts each colour of the grabbed image. Text covers fewer pixels than the background, so
    // the background wins even in a panel with a label on it.
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    // Starting below zero lets the first colour win at once. The comparison is strict and the map
    // is ordered by key, so on a tie the lower colour value stays. An empty image gives 0.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    return common;
}

TEST_F(MainWindowTest, EmptyPictureAndIdleMetersTakeTheDesktopsButtonFace)
{
    // The palette belongs to the whole application, so it has to be put back for the tests that
    // follow. The destructor does that even when an ASSERT leaves the test early.
    struct PaletteGuard {
        QPalette saved = QApplication::palette();
        ~PaletteGuard() { QApplication::setPalette(saved); }
    } guard;
    QPalette dark = guard.saved;
    const QColor face(0x35, 0x36, 0x38);
    // The button face differs from the window colour set next, so a widget that filled itself with
    // the window colour would be caught.
    dark.setColor(QPalette::Button, face);
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2C, 0x2E));
    dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    dark.setColor(QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
    // Set before the window is made, so the window is built under the dark palette from the
    // beginning.
    QApplication::setPalette(dark);

    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
    auto* picture = Child<QWidget>("Image1");
    const QImage shown = picture->grab().toImage();
    // Samples two opposite corners, each two pixels in from the edges: 720 - 3 = 717 and 576 - 3 =
    // 573. The status text does not reach there, so only the background can show.
    EXPECT_EQ(QColor(shown.pixel(2, 2)), face);
    EXPECT_EQ(QColor(shown.pixel(717, 573)), face);
    EXPECT_EQ(QColor(CommonColour(picture)), face);
    for (const char* panel : {"Panel_NetworkXmt", "Panel_NetworkRcv"})
        EXPECT_EQ(QColor(CommonColour(Child<QWidget>(panel))), face) << panel;
}

TEST_F(MainWindowTest, NewInstanceSwitchMarksTheCaption)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    // Only the beginning and the end of the caption are compared; the version text in between may
    // be anything.
    TestMainWindow& w = Start({QStringLiteral("/NewInstance")});
    EXPECT_TRUE(w.MultiInstance());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" (TFIR support disabled)")));
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Kavelo - V")));
}

TEST_F(MainWindowTest, ProfileSwitchSelectsByAsciiCaseOnly)
{
    struct Case {
        const char* parameter;
        int index;
    };
    // The literals are split after the umlaut because a hex escape takes in as many hex digits as
    // follow, and the C of "CHE" is one. Against the stored name with a small umlaut, the first
    // spelling differs only in ASCII letters and gives index 2. The second has the capital umlaut,
    // matches nothing and falls back to index 0, as do an empty and an unknown name.
    const Case cases[] = {{"/PROFILE=LIVINGROOM", 1},
                          {"/profile=K\xC3\xBC"
                           "CHE",
                           2},
                          {"/profile=K\xC3\x9C"
                           "CHE",
                           0}, // umlauts must agree in case
                          {"/profile=", 0},
                          {"/profile=nowhere", 0}};
    for (const Case& c : cases) {
        WriteIni(ProfileSection(1, QStringLiteral("Box")) +
                 ProfileSection(2, QStringLiteral("LivingRoom")) +
                 ProfileSection(3, QString::fromUtf8("K\xC3\xBC"
                                                     "che")));
        Start({QString::fromUtf8(c.parameter)});
        EXPECT_EQ(window->CurrentProfileIndex(), c.index) << c.parameter;
        EXPECT_EQ(Child<QComboBox>("ComboBox_Profile")->currentIndex(), c.index) << c.parameter;
        // Destroys the window before the next round rewrites the ini file, so each case begins
        // from a fresh start.
        window.reset();
    }
}

TEST_F(MainWindowTest, RemoteSwitchSelectsTheModelAndStoresIt)
{
    // The second profile is stored with remote 3, so the switch really has to change it to 1. The
    // first profile is the control: its index must still be 0 afterwards.
    WriteIni(ProfileSection(1, QStringLiteral("Box")) +
             ProfileSection(2, QStringLiteral("Den"), 1413, 3));
    Start({QStringLiteral("/profile=den"), QStringLiteral("/remote=tf5000")});
    EXPECT_EQ(Child<QComboBox>("ComboBox_RemoteSelector")->currentIndex(), 1);
    EXPECT_EQ(IniValue("ConnectionProfile_02", "RemoteImageIndex"), QStringLiteral("1"));
    EXPECT_EQ(IniValue("ConnectionProfile_01", "RemoteImageIndex"), QStringLiteral("0"));
    // The stored profile number counts from 1, while the combo box counts from 0: index 1 is
    // written as "2".
    EXPECT_EQ(IniValue("Window", "CurrentConnectionProfile"), QStringLiteral("2"));
}

// However often the settings and the switches select a model, the keymap is loaded once at the
// start: a faulty file shows one box, which quotes a long line cut.
TEST_F(MainWindowTest, AFaultyKeymapShowsOneShortBoxAtStart)
{
    WriteFile(dir.filePath(QStringLiteral("Kavelo.ini")),
              "[Keymap]\r\n26=" + QByteArray(3000, 'z') + "\r\n");
    // The second set of switches selects a profile and a model on top of the stored settings,
    // which gives the start more occasions to load the keymap and so to repeat the message.
    const QStringList switches[] = {
        {}, {QStringLiteral("/profile=den"), QStringLiteral("/remote=tf5000")}};
    for (const QStringList& parameters : switches) {
        WriteIni(ProfileSection(1, QStringLiteral("Box")) +
                 ProfileSection(2, QStringLiteral("Den"), 1413, 3));
        // Uses Make and not Start, because the keymap folder has to be set before FormCreate runs.
        // The log of modal boxes must also exist by then to catch the message.
        Make(parameters);
        window->Remote().SetKeymapFolder(dir.path());
        ModalLog boxes;
        EXPECT_FALSE(window->FormCreate().has_value());
        ASSERT_EQ(boxes.seen.size(), 1) << boxes.seen.join(u'\n').left(2000).toStdString();
        const QString box = boxes.seen.first();
        EXPECT_TRUE(box.contains(QStringLiteral("section [Keymap], line 2"))) << box.toStdString();
        // The quoted line must break off after 79 of the 3000 letters, followed directly by an
        // ellipsis and the closing quote. The next check excludes a longer run anywhere else in
        // the box.
        EXPECT_TRUE(box.contains(QString(79, u'z') + QChar(0x2026) + u'"')) << box.toStdString();
        EXPECT_FALSE(box.contains(QString(80, u'z'))) << box.toStdString();
        window.reset();
    }
}

TEST_F(MainWindowTest, AutoConnectSwitchWithTrailingTextConnectsOnceFromTheTimer)
{
    // A port that refuses the connection lets the attempt end by itself, so the test can wait for
    // the idle state.
    WriteIni(ProfileSection(1, QStringLiteral("Box"), ClosedPort()));
    TestMainWindow& w = Start({QStringLiteral("/autoconnectnow")});
    EXPECT_TRUE(w.AutoConnectPending());
    EXPECT_EQ(w.autoConnectorRuns, 0); // not before the message loop runs
    ASSERT_TRUE(WaitUntil([&] { return w.autoConnectorRuns == 1; }));
    EXPECT_FALSE(w.AutoConnectPending());
    ASSERT_TRUE(WaitUntil(
        [&] { return w.Lifecycle().State() == ConnectionLifecycle::SessionState::Idle; }));
    // A further timer tick must not start a second attempt, because the pending mark was cleared
    // when the first one ran.
    w.Timer1Timer();
    EXPECT_EQ(w.autoConnectorRuns, 1);
}

// ---- settings

TEST_F(MainWindowTest, StartWritesTheSettingsOnceOrTwiceByHideOsd)
{
    for (const bool hide : {false, true}) {
        WriteIni(ProfileSection(1, QStringLiteral("Box")) + QByteArray("[Window]\r\nHideOsd=") +
                 (hide ? "1" : "0") + "\r\n");
        TestMainWindow& w = Make();
        // The spy has to be attached before FormCreate, which does the saving, so the window is
        // made and started in two steps.
        QSignalSpy saved(&w, &MainWindow::SettingsSaved);
        ASSERT_FALSE(w.FormCreate().has_value());
        EXPECT_EQ(saved.size(), hide ? 2 : 1) << "HideOsd " << hide;
        EXPECT_EQ(Child<QCheckBox>("CheckBox_HideOsd")->isChecked(), hide);
        EXPECT_EQ(IniValue("Window", "HideOsd"), hide ? QStringLiteral("1") : QStringLiteral("0"));
        window.reset();
    }
}

TEST_F(MainWindowTest, StoredProfileNumberOutsideTheListSelectsTheFirst)
{
    // Two profiles exist and the stored number counts from 1, so only "2" is taken as it stands
    // and gives index 1. 7 is too high, 0 and -3 are too low, and "junk" is no number; these four
    // give index 0.
    for (const char* stored : {"2", "7", "0", "-3", "junk"}) {
        WriteIni(ProfileSection(1, QStringLiteral("Box")) +
                 ProfileSection(2, QStringLiteral("Den")) +
                 QByteArray("[Window]\r\nCurrentConnectionProfile=") + stored + "\r\n");
        TestMainWindow& w = Start();
        const int expected = QByteArray(stored) == "2" ? 1 : 0;
        EXPECT_EQ(w.CurrentProfileIndex(), expected) << stored;
        EXPECT_EQ(Child<QComboBox>("ComboBox_Profile")->currentIndex(), expected) << stored;
        // The start also writes the corrected number back: a stored "7" becomes "1".
        EXPECT_EQ(IniValue("Window", "CurrentConnectionProfile"), QString::number(expected + 1));
        window.reset();
    }
}

TEST_F(MainWindowTest, RegistryStoreIsReadCleanedAndWritten)
{
    // No ini file is written in this test, so the settings come from the registry store. The last
    // check makes sure that the start did not create an ini file either.
    WriteRegistry([](RegistryKey& key) {
        key.WriteString(QStringLiteral("ConnectionProfile_01_Name"), QStringLiteral("Box"));
        key.WriteString(QStringLiteral("ConnectionProfile_01_ToppyIP"), QStringLiteral("10.1.1.1"));
        for (const char* n : {"ToppyPort", "TFIRInUse", "TFIRPort", "TFIRTimeout", "TFIRRetries",
                              "TFIRRemoteMode", "BootTimeout", "BootRetires", "KaveloTimeout"})
            key.WriteInteger(QStringLiteral("ConnectionProfile_01_") + QLatin1String(n), 1);
        key.WriteString(QStringLiteral("ConnectionProfile_01_TFIRIP"), QStringLiteral("0.0.0.0"));
        // IP3 is left out on purpose. IP1 and IP2 must be gone after the start, while IP4, which
        // lies beyond the gap, must still be there.
        key.WriteString(QStringLiteral("IP1"), QStringLiteral("a"));
        key.WriteString(QStringLiteral("IP2"), QStringLiteral("b"));
        key.WriteString(QStringLiteral("IP4"), QStringLiteral("d"));
        key.WriteInteger(QStringLiteral("tcpPort"), 1413);
        // The lowest byte of the stored colour is red, so 0x0000FF has to appear as pure red in
        // the frame picture.
        key.WriteInteger(QStringLiteral("BGColor"), 0x0000FF);
        // A string where a number belongs must not stop the start. The value is read back below as
        // the integer 0, so the start has replaced it with one of the right type.
        key.WriteString(QStringLiteral("HideOsd"), QStringLiteral("wrong type"));
        key.WriteInteger(QStringLiteral("MinimizeToTray"), 1);
    });
    Start();
    EXPECT_EQ(Child<QComboBox>("ComboBox_Profile")->currentText(), QStringLiteral("Box"));
    EXPECT_TRUE(Child<QAction>("File_Menu_MinimizeToTray")->isChecked());
    EXPECT_EQ(window->Session().Picture().FramePicture().pixel(5, 5), qRgb(255, 0, 0));

    RegistryKey key(ProfileStore::kRegistryKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    EXPECT_TRUE(key.ValueExists(QStringLiteral("IP4")));
    for (const char* gone : {"IP1", "IP2", "tcpPort"})
        EXPECT_FALSE(key.ValueExists(QLatin1String(gone))) << gone;
    // Starts at -1, so a read that succeeded without setting the value could not pass for the
    // expected 0.
    qint32 value = -1;
    EXPECT_TRUE(key.ReadInteger(QStringLiteral("HideOsd"), &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(key.ReadInteger(QStringLiteral("CurrentConnectionProfile"), &value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(QFileInfo::exists(IniPath()));
}

TEST_F(MainWindowTest, ReadOnlyIniIsNeverWritten)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")) + "[Window]\r\nHideOsd=1\r\n");
    ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The content is taken before the start, so everything that follows has to leave it byte for
    // byte the same.
    const QByteArray before = ReadFile(IniPath());
    // Three occasions that would otherwise store settings follow each other: a start with a remote
    // switch, a click on the check box and a connection attempt.
    TestMainWindow& w = Start({QStringLiteral("/remote=tf5000")});
    Child<QCheckBox>("CheckBox_HideOsd")->click();
    w.Button_ConnectClick();
    EXPECT_EQ(ReadFile(IniPath()), before);
    // The settings must not move to the registry file when the ini file cannot be written.
    EXPECT_FALSE(QFileInfo::exists(RegPath()));
}

TEST_F(MainWindowTest, FirstStartWithoutProfilesEndsWithTheMessageAndExitCode1)
{
    TestMainWindow& w = Make();
    QString message;
    // The answer has to be arranged before FormCreate is called, because that call does not return
    // while the message box is open.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->windowTitle() + QLatin1Char('|') + box->text();
        box->accept();
    });
    // A value returned by FormCreate is the exit code with which the program should end. On a
    // normal start the result is empty, which the other tests check with has_value().
    EXPECT_EQ(w.FormCreate(), 1);
    EXPECT_EQ(w.profilesDialogRuns, 1);
    EXPECT_EQ(message, QStringLiteral("Kavelo|At least one connection profile is necessary.\r\n"
                                      "Please restart Kavelo and define a profile."));
}

TEST_F(MainWindowTest, MinimizeToTrayIsStoredOnlyAtTheNextOccasion)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    Start();
    Child<QAction>("File_Menu_MinimizeToTray")->trigger();
    EXPECT_EQ(IniValue("Window", "MinimizeToTray"), QStringLiteral("0"));
    // A click on this box saves the settings as a whole, so the tray choice made earlier, still
    // "0" in the file until now, is written along with it.
    Child<QCheckBox>("CheckBox_HideOsd")->click();
    EXPECT_EQ(IniValue("Window", "MinimizeToTray"), QStringLiteral("1"));
    EXPECT_EQ(IniValue("Window", "HideOsd"), QStringLiteral("1"));
}

TEST_F(MainWindowTest, MinimizingHidesTheWindowOnlyWithATray)
{
    for (const bool tray : {true, false}) {
        WriteIni(ProfileSection(1, QStringLiteral("Box")));
        TestMainWindow& w = Start();
        // Changed after the start, so the test also shows that the window asks for a tray when it
        // is minimized and does not remember an earlier answer.
        w.trayAvailable = tray;
        Child<QAction>("File_Menu_MinimizeToTray")->trigger();
        w.show();
        w.setWindowState(Qt::WindowMinimized);
        // Lets the event loop run for a moment, so that the window can react to its changed state
        // before the check.
        QTest::qWait(20);
        EXPECT_EQ(w.isVisible(), !tray) << "tray " << tray;
        // The click must bring the window back from both states, hidden in the first round and
        // merely minimized in the second.
        w.TrayIcon1Click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isMinimized());
        window.reset();
    }
}

// ---- connection states and meters

TEST_F(MainWindowTest, RefusedConnectionEndsIdleWithTheCaptionOnTheProfile)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box"), ClosedPort()));
    TestMainWindow& w = Start();
    // Created after the start, so the save made by the start is not counted and the expected
    // number is 1.
    QSignalSpy saved(&w, &MainWindow::SettingsSaved);
    w.Button_ConnectClick();
    EXPECT_EQ(saved.size(), 1); // before every attempt
    // The refusal can arrive only through the event loop, so directly after the click the
    // connecting state can still be observed.
    EXPECT_EQ(w.Lifecycle().State(), ConnectionLifecycle::SessionState::Connecting);
    EXPECT_FALSE(Child<QPushButton>("Button_Connect")->isEnabled());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Box - Kavelo"));
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Box"));
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Trying to connect to 'Box'"), Qt::black));

    ASSERT_TRUE(WaitUntil(
        [&] { return w.Lifecycle().State() == ConnectionLifecycle::SessionState::Idle; }));
    EXPECT_EQ(Text("Button_Connect"), QStringLiteral("Connect"));
    EXPECT_TRUE(Child<QPushButton>("Button_Connect")->isEnabled());
    // After a refused attempt the caption stays on the profile. It returns to the offline caption
    // when the user disconnects or the AutoConnector is aborted.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Box - Kavelo"));
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
    EXPECT_EQ(Text("Panel_NetworkXmt"), QStringLiteral("Xmt=0 B"));
    EXPECT_EQ(Text("Panel_NetworkRcv"), QStringLiteral("Rcv=0 B"));
}

TEST_F(MainWindowTest, AbortedAutoConnectorEndsIdleAtOnce)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Start();
    // Makes the AutoConnector report an abort. The checks follow the click without any wait, so
    // the return to the idle state has to happen within the click itself.
    w.autoConnectorResult = false;
    w.Button_ConnectClick();
    EXPECT_EQ(w.autoConnectorRuns, 1);
    EXPECT_EQ(w.Lifecycle().State(), ConnectionLifecycle::SessionState::Idle);
    EXPECT_TRUE(Child<QPushButton>("Button_Connect")->isEnabled());
    EXPECT_EQ(w.windowTitle(), w.OfflineCaption());
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
    EXPECT_EQ(Text("Panel_NetworkXmt"), QStringLiteral("Xmt=0 B"));
}

TEST_F(MainWindowTest, LoginHideOsdAndAKeyCount24BytesAndLightTheSendPanel)
{
    StartConnected(0xCAFE0001);
    TestMainWindow& w = *window;
    EXPECT_EQ(Text("Button_Connect"), QStringLiteral("Disconnect"));
    EXPECT_TRUE(Child<QPushButton>("Button_Connect")->isEnabled());
    w.Session().SendKey(0x1001C);
    // Three messages of two words each: 6 * 4 = 24 bytes. The login carries the profile's hash,
    // and the OSD setting follows it without being asked for.
    EXPECT_EQ(ReadFromClient(24), Words({MSG_Login, 0xCAFE0001, MSG_HideOsd, 0, MSG_Key, 0x1001C}));
    EXPECT_EQ(Text("Panel_NetworkXmt"), QStringLiteral("Xmt=24 B"));
    EXPECT_EQ(PanelColour("Panel_NetworkXmt"), QColor(255, 0, 0));

    // The test clock moves only when told to, so the limit can be tested exactly: at 200 ms the
    // panel is still red, and at 201 ms it has its normal colour again.
    clock.Advance(200);
    w.Timer1Timer(); // a keep-alive is due, but the highlight is not over yet
    EXPECT_EQ(PanelColour("Panel_NetworkXmt"), QColor(255, 0, 0));
    EXPECT_EQ(ReadFromClient(4), Words({MSG_KeepAlive}));
    clock.Advance(1);
    w.Timer1Timer();
    EXPECT_EQ(PanelColour("Panel_NetworkXmt"), w.palette().color(QPalette::Button));
    EXPECT_EQ(Text("Panel_NetworkXmt"), QStringLiteral("Xmt=24 B")); // the keep-alive shows later
    // The meter already counts the four bytes of the keep-alive, 24 + 4 = 28, although the panel
    // still shows 24.
    EXPECT_EQ(w.Session().Meter().SentBytes(), 28);

    // Block number 0, a count of 1 and one pixel word: three words, hence the 12 bytes expected in
    // the receive panel.
    peer->write(Words({0, 1, 0x00FF0000u | 0xFF000000u}));
    ASSERT_TRUE(WaitUntil([&] { return Text("Panel_NetworkRcv") == QStringLiteral("Rcv=12 B"); }));
    EXPECT_EQ(PanelColour("Panel_NetworkRcv"), QColor(0, 255, 0));

    w.Button_ConnectClick(); // disconnect
    // Caption and tray text change at once, while the session may need some more turns of the
    // event loop to become idle.
    EXPECT_EQ(w.windowTitle(), w.OfflineCaption());
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Kavelo"));
    ASSERT_TRUE(WaitUntil(
        [&] { return w.Lifecycle().State() == ConnectionLifecycle::SessionState::Idle; }));
    EXPECT_EQ(Text("Button_Connect"), QStringLiteral("Connect"));
    EXPECT_TRUE(Child<QPushButton>("Button_Connect")->isEnabled());
    EXPECT_EQ(Text("Panel_NetworkXmt"), QStringLiteral("Xmt=0 B"));
    EXPECT_EQ(Text("Panel_NetworkRcv"), QStringLiteral("Rcv=0 B"));
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
}

TEST_F(MainWindowTest, HideOsdWhileDisconnectedIsStoredAndSentAtTheNextLogin)
{
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    WriteIni(ProfileSection(1, QStringLiteral("Box"), server.serverPort()));
    TestMainWindow& w = Start();
    Child<QCheckBox>("CheckBox_HideOsd")->click();
    EXPECT_EQ(IniValue("Window", "HideOsd"), QStringLiteral("1"));
    // The setting is stored but nothing may be sent, since there is no connection yet.
    EXPECT_EQ(w.Session().Meter().SentBytes(), 0);

    w.Button_ConnectClick();
    ASSERT_TRUE(server.waitForNewConnection(5000));
    peer.reset(server.nextPendingConnection());
    // Four words, 16 bytes: the login with hash 0 and then the OSD setting, now 1 because of the
    // click made while offline.
    EXPECT_EQ(ReadFromClient(16), Words({MSG_Login, 0, MSG_HideOsd, 1}));
    Child<QCheckBox>("CheckBox_HideOsd")->click();
    EXPECT_EQ(ReadFromClient(8), Words({MSG_HideOsd, 0}));
}

TEST_F(MainWindowTest, RebootAsksFirstAndSendsOnlyOnYes)
{
    StartConnected();
    TestMainWindow& w = *window;
    // Takes the login and the OSD message out of the stream, so that the next bytes read can only
    // come from the reboot command.
    ReadFromClient(16);
    // No comes first. If it sent the command as well, the stream would hold eight bytes instead of
    // four and the last check would find the surplus.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(answer)->click();
        });
        w.Menu_TMS_RebootClick();
        EXPECT_EQ(question, QStringLiteral("Do you really want to reboot your Toppy?"));
    }
    EXPECT_EQ(ReadFromClient(4), Words({MSG_Reboot}));
    // Gives a surplus message time to arrive; without the wait, the check for no further bytes
    // could pass too early.
    QTest::qWait(20);
    EXPECT_EQ(peer->bytesAvailable(), 0);
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheSessionAndRemovesTheTrayIcon)
{
    StartConnected();
    window->close();
    EXPECT_FALSE(window->TrayIcon()->isVisible());
    // Observed from the server's end: its socket becomes unconnected only when the client has
    // really closed the connection.
    ASSERT_TRUE(WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(MainWindowTest, SuspendClosesTheSessionAndClearsTheFrame)
{
    StartConnected();
    TestMainWindow& w = *window;
    // The same three-word form as a screen block, but the number 3000 makes it a video block,
    // which is what sets the captured mark.
    peer->write(Words({3000, 1, 0x00123456u | 0xFF000000u}));
    ASSERT_TRUE(WaitUntil([&] { return w.Session().Picture().VideoCaptured(); }));
    emit w.Power().SuspendQuery();
    // Checked straight after the signal, without a wait: the frame has to be cleared before the
    // handler returns, even though the session may end a little later.
    EXPECT_FALSE(w.Session().Picture().VideoCaptured());
    EXPECT_EQ(w.Session().Picture().FramePicture().pixel(3, 3), qRgb(0, 0, 0));
    ASSERT_TRUE(WaitUntil(
        [&] { return w.Lifecycle().State() == ConnectionLifecycle::SessionState::Idle; }));
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
    // The caption stays on the profile here, unlike after a disconnect by the user.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Box - Kavelo"));

    emit w.Power().SuspendQuery(); // not connected: nothing to close
    EXPECT_EQ(w.Lifecycle().State(), ConnectionLifecycle::SessionState::Idle);
}

TEST_F(MainWindowTest, ReconnectAutomaticallyFromTheMenuTheTimerAndTheWakeUp)
{
    using State = ConnectionLifecycle::SessionState;
    StartConnected();
    TestMainWindow& w = *window;
    auto* item = Child<QAction>("Menu_File_AutoReconnect");
    EXPECT_EQ(item->text(), QStringLiteral("Reconnect automatically"));
    EXPECT_FALSE(item->isChecked());
    // Not written until it is ticked: the store stays as older programs left it.
    EXPECT_EQ(IniValue("Window", "AutoReconnect"), QStringLiteral("<missing>"));
    item->trigger();
    EXPECT_EQ(IniValue("Window", "AutoReconnect"), QStringLiteral("1")); // stored at once

    // The server goes away: the window says when it tries again, and its timer does it,
    // through the AutoConnector.
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return w.Lifecycle().State() == State::Reconnecting; }));
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Reconnecting in 2 s"), Qt::red));
    EXPECT_EQ(Text("Button_Connect"), QStringLiteral("Disconnect"));
    // Remembered before the clock moves, so the check counts only the run that the timer starts.
    const int runs = w.autoConnectorRuns;
    // Moves the clock by exactly the two seconds the status line announced, so the next tick is
    // the first one that may try again.
    clock.Advance(2000);
    w.Timer1Timer();
    EXPECT_EQ(w.autoConnectorRuns, runs + 1);
    ASSERT_TRUE(server.waitForNewConnection(5000));
    peer.reset(server.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([&] { return w.Lifecycle().State() == State::Connected; }));

    // Connected before the sleep: connected again after it.
    emit w.Power().SuspendQuery();
    // The wake-up is sent only after the connection is really down, so the reconnecting state
    // below must come from the wake-up and not from the old session.
    ASSERT_TRUE(WaitUntil([&] { return !w.Session().CommConnected(); }));
    emit w.Power().Resumed();
    EXPECT_EQ(w.Lifecycle().State(), State::Reconnecting);

    // Unticking ends the wait, and a new start finds the item as it was left.
    item->trigger();
    EXPECT_EQ(w.Lifecycle().State(), State::Idle);
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
    // Ticks the item again, so the new window below has a set option to find.
    item->trigger();
    // The position is written when the window closes, so the move must come before the close.
    w.move(12, 34);
    w.close();
    EXPECT_EQ(IniValue("Window", "Left"), QStringLiteral("12"));
    EXPECT_EQ(IniValue("Window", "Top"), QStringLiteral("34"));
    window.reset();
    Start();
    EXPECT_TRUE(Child<QAction>("Menu_File_AutoReconnect")->isChecked());
    EXPECT_TRUE(window->Lifecycle().AutoReconnect());
}

TEST_F(MainWindowTest, AReconnectTheAutoConnectorGivesUpOnWaitsOnWithoutABox)
{
    using State = ConnectionLifecycle::SessionState;
    const QString why =
        QStringLiteral("Toppy is not reachable (powered off or Kavelo is not responding)");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // No TFIR; the AutoConnector gives up once the server has not answered for a second.
    WriteIni(ProfileSection(1, QStringLiteral("Box"), server.serverPort()) + "KaveloTimeout=1\r\n");
    // The KaveloTimeout line is appended directly to the profile's section and therefore belongs
    // to that profile. One second keeps the wait of the AutoConnector short.
    Start();
    TestMainWindow& w = *window;
    Child<QAction>("Menu_File_AutoReconnect")->trigger();
    w.Button_ConnectClick();
    ASSERT_TRUE(server.waitForNewConnection(5000));
    peer.reset(server.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([&] { return w.Lifecycle().State() == State::Connected; }));

    // The AutoConnector's time passes while it is up; its message boxes are answered and kept.
    QStringList boxes;
    QTimer modal;
    // This timer runs inside the event loop of whatever modal window is up. It records and accepts
    // message boxes, and for any other modal window it moves the test clock on.
    QObject::connect(&modal, &QTimer::timeout, [&] {
        QWidget* up = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(up)) {
            boxes << box->text();
            box->accept();
        } else if (up != nullptr) {
            // Half a second per tick, so the one-second limit is reached after a few ticks of real
            // time.
            clock.Advance(500);
        }
    });
    modal.start(5);

    // Switched on only after the first connection is up, so that the real AutoConnector is used
    // only for the attempts that follow.
    w.realAutoConnector = true;
    peer->close();
    // The server stops listening as well; otherwise the next attempt would simply find it again.
    server.close();
    ASSERT_TRUE(WaitUntil([&] { return w.Lifecycle().State() == State::Reconnecting; }));
    clock.Advance(2000);
    w.Timer1Timer();
    // The attempt goes on once its AutoConnector has ended.
    ASSERT_TRUE(WaitUntil([&] { return !w.Lifecycle().PowerOnRunning(); }));
    EXPECT_EQ(w.Lifecycle().State(), State::Reconnecting);
    // The first wait was 2000 ms, and after the failed attempt it is 4000 ms, which the status
    // line shows as 4 s below the reason.
    EXPECT_EQ(w.Lifecycle().ReconnectWaitMs(), 4000);
    EXPECT_TRUE(ShowsStatus(why + QStringLiteral("\nReconnecting in 4 s"), Qt::red));
    EXPECT_EQ(boxes, QStringList());

    // The user's own click keeps its box, and is not retried.
    w.Button_ConnectClick(); // ends the wait
    // During a wait the button ends the reconnecting, so it takes a second click to start an
    // attempt of the user's own.
    ASSERT_EQ(w.Lifecycle().State(), State::Idle);
    w.Button_ConnectClick();
    ASSERT_TRUE(WaitUntil([&] { return !w.Lifecycle().PowerOnRunning(); }));
    // Exactly one box in total: the failed reconnect added none, and the attempt started by the
    // click added this one.
    EXPECT_EQ(boxes, QStringList{why});
    EXPECT_EQ(w.Lifecycle().State(), State::Idle);
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Disconnected"), Qt::red));
}

TEST_F(MainWindowTest, EscapeOnAReconnectsAutoConnectorStopsReconnecting)
{
    using State = ConnectionLifecycle::SessionState;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    WriteIni(ProfileSection(1, QStringLiteral("Box"), server.serverPort()));
    Start();
    TestMainWindow& w = *window;
    QAction* option = Child<QAction>("Menu_File_AutoReconnect");
    option->trigger();
    w.Button_ConnectClick();
    ASSERT_TRUE(server.waitForNewConnection(5000));
    peer.reset(server.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([&] { return w.Lifecycle().State() == State::Connected; }));

    // The server stays away; the user presses Escape on the window of the reconnect.
    int escapes = 0;
    QTimer modal;
    QObject::connect(&modal, &QTimer::timeout, [&] {
        // Presses Escape on each tick that finds a modal window and counts it. The expected count
        // of 1 shows that the first key press already closes the window and that no other one
        // follows.
        if (QWidget* up = QApplication::activeModalWidget()) {
            ++escapes;
            QTest::keyClick(up, Qt::Key_Escape);
        }
    });
    modal.start(5);
    w.realAutoConnector = true;
    peer->close();
    server.close();
    ASSERT_TRUE(WaitUntil([&] { return w.Lifecycle().State() == State::Reconnecting; }));
    clock.Advance(2000);
    w.Timer1Timer();
    ASSERT_TRUE(WaitUntil([&] { return !w.Lifecycle().PowerOnRunning(); }));
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(w.Lifecycle().State(), State::Idle);
    EXPECT_TRUE(ShowsStatus(QStringLiteral("Reconnecting stopped"), Qt::red));
    EXPECT_EQ(Text("Button_Connect"), QStringLiteral("Connect"));
    EXPECT_EQ(w.windowTitle(), w.OfflineCaption());
    // Escape ends the reconnecting of this session only; the option itself stays ticked.
    EXPECT_TRUE(option->isChecked());
    // Two minutes are far beyond the wait of two seconds, so a retry that was still planned would
    // run on the next tick.
    clock.Advance(120000);
    w.Timer1Timer();
    // One run for the user's click and one for the reconnect that Escape ended.
    EXPECT_EQ(w.autoConnectorRuns, 2);
}

// ---- live picture

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a paint event and 0 for any other.
        paints += event->type() == QEvent::Paint;
        // Returning false passes the event on, so the widget still paints itself while it is being
        // counted.
        return false;
    }
};

TEST_F(MainWindowTest, AFullScreenInOneDataEventPaintsAtMostTwice)
{
    StartConnected();
    TestMainWindow& w = *window;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Lets the paints caused by showing the window pass before the counter is attached.
    QTest::qWait(50);
    PaintCounter counter;
    QWidget* view = Child<QWidget>("Image1");
    view->installEventFilter(&counter);

    QByteArray blocks;
    // One run of one colour for each block. Multiplying by an odd number and keeping 24 bits gives
    // each block a colour of its own, so a block drawn in the wrong place would show.
    for (quint32 i = 0; i < quint32(kBlockCount); ++i)
        blocks += Words({i, 1, 0xFF000000u | (i * 2654435761u & 0xFFFFFF)});
    BufferSource source(blocks);
    QSignalSpy changed(&w.Session(), &KaveloSession::PictureChanged);
    // The whole picture is read in one call, which must end in a single PictureChanged signal and
    // not in one per block.
    w.Session().ReadFrom(source);
    ASSERT_EQ(changed.size(), 1);
    QTest::qWait(100);
    EXPECT_GE(counter.paints, 1);
    EXPECT_LE(counter.paints, 2);
    // Looks inside the block in column 44 and row 35. With blocks of 16 pixels a row holds 720 /
    // 16 = 45 of them, so its number is 35 * 45 + 44 = 1619. The unsigned product wraps around,
    // which leaves the lowest 24 bits unchanged.
    EXPECT_EQ(w.Session().Picture().LivePicture().pixel(16 * 44 + 3, 16 * 35 + 3) & 0xFFFFFF,
              (1619u * 2654435761u) & 0xFFFFFF);
}

// ---- screenshots, background colour, diagnostics

struct ScreenshotStep {
    const char* name;  // typed into the dialog
    int filter;        // chosen in the dialog
    int offeredFilter; // the filter the dialog opened with
    // The extension that was the default when the dialog opened, not the one that results from the
    // step.
    const char* offeredExtension;
    const char* written; // the file written, or null
    const char* type;    // its format, or the start of the message shown
    // The extension stored after the step. It changes even when the save fails, as with ".xyz".
    const char* remembered;
};

TEST_F(MainWindowTest, ScreenshotNamesFormatsAndTheRememberedChoice)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Start();
    const QStringList filters = {"JPEG (*.jpg)", "Bitmap (*.bmp)", "PNG (*.png)", "All files (*)"};
    // The steps build on each other, so their order matters: what one remembers is the extension
    // the next one offers. After "a" with filter 2, ".bmp" and filter 2 are offered. A typed
    // extension beats the filter and is remembered in lower case. "f" with "All files" has no
    // extension, so nothing is remembered and the step after it starts again with ".jpg" and
    // filter 1.
    const ScreenshotStep steps[] = {
        {"a", 2, 1, ".jpg", "a.bmp", "bmp", ".bmp"},
        {"b.PNG", 3, 2, ".bmp", "b.PNG", "png", ".png"},
        {"c.jpeg", 3, 3, ".png", "c.jpeg", "jpeg", ".jpeg"},
        {"d.jpe", 1, 3, ".jpeg", "d.jpe", "jpeg", ".jpe"},
        {"e.xyz", 1, 1, ".jpe", nullptr, "Unknown picture type \".xyz\"", ".xyz"},
        {"f", 4, 1, ".xyz", nullptr, "Unknown picture type", ""},
        {"g", 1, 1, ".jpg", "g.jpg", "jpeg", ".jpg"},
        {"missing/h.png", 3, 1, ".jpg", nullptr, "The screenshot cannot be written", ".png"},
    };
    for (const ScreenshotStep& s : steps) {
        int offered = 0;
        QString message;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            // Filters are numbered from 1 here. One that is not in the list gives -1 + 1 = 0,
            // which no step expects.
            offered = int(filters.indexOf(d->selectedNameFilter())) + 1;
            d->selectNameFilter(filters[s.filter - 1]);
            d->selectFile(dir.filePath(QString::fromUtf8(s.name)));
            // accept() is protected in QFileDialog but public in QDialog. The call goes through
            // the base class and, being virtual, still runs the file dialog's own version.
            static_cast<QDialog*>(d)->accept();
            // The handler for a message is set up only now, since a message can appear only after
            // the file dialog has closed.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                message = box->text();
                box->accept();
            });
        });
        w.Menu_File_SaveScreenClick();
        EXPECT_EQ(offered, s.offeredFilter) << s.name;
        EXPECT_EQ(w.ScreenshotDefaultExtension(), QString::fromUtf8(s.offeredExtension)) << s.name;
        EXPECT_EQ(w.ScreenshotFormat(), QString::fromUtf8(s.remembered)) << s.name;
        EXPECT_EQ(IniValue("Window", "ScreenshotFormat"), QString::fromUtf8(s.remembered));
        if (s.written != nullptr) {
            const QString path = dir.filePath(QString::fromUtf8(s.written));
            QImageReader reader(path);
            EXPECT_EQ(reader.format(), QByteArray(s.type)) << s.name;
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            const QImage read = reader.read();
            // JPEG loses detail, so its pixels cannot be compared exactly; BMP and PNG must give
            // back the live picture unchanged.
            if (QByteArray(s.type) != "jpeg") {
                EXPECT_TRUE(SamePixels(read, w.Session().Picture().LivePicture())) << s.name;
            }
        } else {
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(s.type))) << message.toStdString();
        }
        // The message box helper of a step without a message must not answer the next one.
        QTest::qWait(10);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("e.xyz"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("f"))));
}

TEST_F(MainWindowTest, JpegScreenshotIsQuality90FromA24BitCopy)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Start();
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(dir.filePath(QStringLiteral("shot.jpg")));
        static_cast<QDialog*>(d)->accept();
    });
    w.Menu_File_SaveScreenClick();

    // Encodes the same picture in memory with the settings the window should use and compares the
    // files byte for byte. Both come from the same encoder, so the test needs no stored sample,
    // and another quality or pixel format would normally change the bytes.
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    ASSERT_TRUE(
        writer.write(w.Session().Picture().LivePicture().convertToFormat(QImage::Format_RGB888)));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("shot.jpg"))), expected);
}

TEST_F(MainWindowTest, AScreenshotAtAnyViewSizeIsThePvrsPicture)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Start();
    for (const ViewSize size : {ViewSize::Percent200, ViewSize::TvAspect}) {
        w.SetViewSize(size);
        // The view size is part of the file name, so the second round does not read the file of
        // the first.
        const QString path = dir.filePath(QStringLiteral("shot%1.png").arg(int(size)));
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            d->selectFile(path);
            static_cast<QDialog*>(d)->accept();
        });
        w.Menu_File_SaveScreenClick();
        const QImage read(path);
        // The saved picture keeps its own size, whatever size it is shown at.
        EXPECT_EQ(read.size(), QSize(720, 576));
        EXPECT_TRUE(SamePixels(read, w.Session().Picture().LivePicture()));
    }
}

// A size chosen on a larger screen, or on a screen since changed, does not put the window off
// this one: it shows the largest size that fits (or fits the window to the screen) and keeps
// the choice stored. The sizes that do not fit are offered disabled, saying why.
TEST_F(MainWindowTest, AStoredSizeThatDoesNotFitTheScreenGivesWayButStaysTheChoice)
{
    struct Case {
        QRect area;
        const char* stored;
        ViewSize shown;
    };
    // The last but one screen is only 600 pixels high, less than the 808 of the client area at 100
    // %, so only fitting to the window remains. "43" and "0" stand for the TV aspect and for
    // fitting to the window; both can be shown as stored.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, "150", ViewSize::Percent100},
        {{0, 0, 1920, 1200}, "200", ViewSize::Percent150},
        {{0, 0, 1920, 1080}, "43", ViewSize::TvAspect},
        {{0, 0, 1024, 600}, "100", ViewSize::FitToWindow}, // nothing fits
        {{0, 0, 1920, 1080}, "0", ViewSize::FitToWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteIni(ProfileSection(1, QStringLiteral("Box")) + "[Window]\r\nViewSize=" + c.stored +
                 "\r\n");
        TestMainWindow& w = Make();
        // The screen area must be set before FormCreate, which picks the size to show.
        w.availableArea = c.area;
        ASSERT_FALSE(w.FormCreate().has_value());
        EXPECT_EQ(w.CurrentViewSize(), c.shown);
        EXPECT_EQ(w.ChosenViewSize(),
                  viewsize::FromStored(QString::fromLatin1(c.stored).toInt(), true));
        EXPECT_TRUE(viewsize::Fits(w.frameGeometry().size(), c.area)) << w.frameGeometry().width();
        // The start writes the settings: the choice, not the size shown.
        EXPECT_EQ(IniValue(QStringLiteral("Window"), QStringLiteral("ViewSize")),
                  QLatin1String(c.stored));
        // A fixed size must give exactly the frame that FrameSizeAt predicts, because the menu
        // relies on that prediction. A window fitted to the screen has no such fixed size.
        if (c.shown != ViewSize::FitToWindow) {
            EXPECT_EQ(w.FrameSizeAt(c.shown), w.frameGeometry().size());
        }
        const std::pair<const char*, ViewSize> items[] = {
            {"Menu_View_100", ViewSize::Percent100},
            {"Menu_View_150", ViewSize::Percent150},
            {"Menu_View_200", ViewSize::Percent200},
            {"Menu_View_TvAspect", ViewSize::TvAspect},
            {"Menu_View_Fit", ViewSize::FitToWindow}};
        for (const auto& [name, size] : items) {
            auto* action = Child<QAction>(name);
            // Fitting to the window can be chosen on any screen; the other sizes depend on whether
            // their whole frame fits the area.
            const bool fits =
                size == ViewSize::FitToWindow || viewsize::Fits(w.FrameSizeAt(size), c.area);
            EXPECT_EQ(action->isEnabled(), fits) << name;
            EXPECT_EQ(action->toolTip(),
                      fits ? action->text() : viewsize::DoesNotFitText(w.FrameSizeAt(size)))
                << name;
            EXPECT_EQ(action->isChecked(), size == c.shown) << name;
        }
        EXPECT_TRUE(Child<QMenu>("Menu_View")->toolTipsVisible());
    }
    // 1920 x 1080 offers neither 150 % nor 200 %.
    window->availableArea = {0, 0, 1920, 1080};
    // The loop leaves the window of its last case open, and it is used again here. The menu is
    // brought up to date by an explicit call.
    window->UpdateViewSizeMenu();
    EXPECT_FALSE(Child<QAction>("Menu_View_150")->isEnabled());
    EXPECT_FALSE(Child<QAction>("Menu_View_200")->isEnabled());
    EXPECT_TRUE(Child<QAction>("Menu_View_100")->isEnabled());
}

// Choosing a size brings a window that would reach past the screen's edge back onto it; a size
// that does not fit cannot be chosen; fitting to the window makes it resizable, and a fixed
// size fixes it again.
TEST_F(MainWindowTest, ChoosingASizeKeepsTheWindowOnTheScreen)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Make();
    w.availableArea = {0, 0, 1920, 1080};
    ASSERT_FALSE(w.FormCreate().has_value());
    // At the size of the start the window now reaches past both edges: 1500 + 991 is more than
    // 1920, and 700 + 808 is more than 1080.
    w.move(1500, 700);
    Child<QAction>("Menu_View_TvAspect")->trigger();
    EXPECT_EQ(w.CurrentViewSize(), ViewSize::TvAspect);
    // The window is moved back only as far as needed, so its right and bottom edges lie exactly on
    // those of the screen.
    EXPECT_EQ(w.frameGeometry(), QRect(QPoint(1920, 1080) - QPoint(w.frameGeometry().width(),
                                                                   w.frameGeometry().height()),
                                       w.frameGeometry().size()));
    EXPECT_EQ(IniValue(QStringLiteral("Window"), QStringLiteral("ViewSize")), QStringLiteral("43"));

    const QRect before = w.frameGeometry();
    // The item is disabled on this screen, and triggering a disabled action does nothing, so both
    // size and position have to stay the same.
    Child<QAction>("Menu_View_200")->trigger();
    EXPECT_EQ(w.CurrentViewSize(), ViewSize::TvAspect);
    EXPECT_EQ(w.frameGeometry(), before);

    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    Child<QAction>("Menu_View_Fit")->trigger();
    EXPECT_EQ(w.CurrentViewSize(), ViewSize::FitToWindow);
    EXPECT_EQ(IniValue(QStringLiteral("Window"), QStringLiteral("ViewSize")), QStringLiteral("0"));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // A minimum below the maximum is what makes the window resizable; a fixed size has both equal,
    // as checked further down.
    EXPECT_LT(w.minimumWidth(), w.maximumWidth());
    EXPECT_LT(w.minimumHeight(), w.maximumHeight());
    EXPECT_EQ(w.frameGeometry(), before); // the window keeps its size until the user changes it

    Child<QAction>("Menu_View_100")->trigger();
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(Child<QWidget>("centralwidget")->size(), QSize(991, 808));
}

TEST_F(MainWindowTest, BackgroundColourRepaintsUnlessAFrameIsCaptured)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Start();
    Screen& screen = w.Session().Picture();
    // Arranges the answer first and then opens the dialog, because the menu call does not return
    // until the dialog is closed.
    auto pick = [&](const QColor& colour, bool accept) {
        WhenModal<QColorDialog>([=](QColorDialog* d) {
            d->setCurrentColor(colour);
            accept ? d->accept() : d->reject();
        });
        w.Menu_File_BackgroundcolorClick();
    };
    pick(QColor(0, 0, 255), true);
    // Blue is kept in the third byte, so QColor(0, 0, 255) becomes 0x00FF0000, which the ini file
    // holds as the decimal number 16711680.
    EXPECT_EQ(screen.BGColor(), 0x00FF0000u);
    EXPECT_EQ(IniValue("Window", "BGColor"), QString::number(0x00FF0000));
    EXPECT_EQ(screen.FramePicture().pixel(100, 100), qRgb(0, 0, 255));

    pick(QColor(0, 255, 0), false);
    EXPECT_EQ(screen.BGColor(), 0x00FF0000u);

    // One video block marks the frame as captured (block 0, one transparent pixel word).
    const QByteArray videoBlock = QByteArray::fromHex("B80B0000010000000000FF00");
    // The bytes B8 0B 00 00 are the number 3000 with the lowest byte first, the same video block
    // number as in the suspend test.
    screen.StoreVideoMacroBlock(videoBlock.constData());
    ASSERT_TRUE(screen.VideoCaptured());
    pick(QColor(255, 0, 0), true);
    EXPECT_EQ(screen.BGColor(), 0x000000FFu);
    // The new colour is stored, but the captured frame keeps the old blue until it is cleared by
    // the menu item that follows.
    EXPECT_EQ(screen.FramePicture().pixel(100, 100), qRgb(0, 0, 255));
    w.Menu_TMS_ClearFrameClick();
    EXPECT_EQ(screen.FramePicture().pixel(100, 100), qRgb(255, 0, 0));
}

TEST_F(MainWindowTest, NetworkDiagnosticsMenuShowsAndHidesThePanel)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    TestMainWindow& w = Start();
    QAction* item = Child<QAction>("Menu_File_NetworkDiagnostics");
    ASSERT_TRUE(item->isCheckable());
    item->trigger();
    EXPECT_TRUE(Child<QWidget>("Panel_NWInfo")->isVisibleTo(&w));
    EXPECT_TRUE(w.Session().Diagnostics().shown);
    // The number is shown with the decimal sign of the system's locale, so the expected text is
    // put together from it.
    EXPECT_EQ(Text("Label_NWBufferSize"),
              QStringLiteral("1024") + QLocale().decimalPoint() + QStringLiteral("0 kB"));
    for (const char* bar : {"XiProgressBar1", "XiProgressBar2", "XiProgressBar3", "XiProgressBar4"})
        EXPECT_EQ(Child<QProgressBar>(bar)->maximum(), 100) << bar;
    item->trigger();
    EXPECT_FALSE(Child<QWidget>("Panel_NWInfo")->isVisibleTo(&w));
    EXPECT_FALSE(w.Session().Diagnostics().shown);
}

TEST_F(MainWindowTest, NewInstanceStartsTheProgramWithTheSwitchInItsFolder)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("fake-kavelo"));
    const QString record = programDir.filePath(QStringLiteral("record"));
    // The program to be started is a shell script that writes its working folder and its arguments
    // to a file, which shows both how and where it was started.
    WriteFile(program, QStringLiteral("#!/bin/sh\necho \"$PWD $*\" > '%1'\n").arg(record).toUtf8());
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The environment is filled in by hand because this window needs a program path of its own,
    // while its settings still come from the fixture's files. The random part keeps the semaphore
    // name unique to this run.
    MainWindowEnvironment e;
    e.programPath = program;
    e.profilesIniPath = IniPath();
    e.registryFile = RegPath();
    e.semaphoreName = QStringLiteral("KaveloTest-") + QUuid::createUuid().toString(QUuid::Id128);
    e.watchPower = false;
    TestMainWindow w(e);
    ASSERT_FALSE(w.FormCreate().has_value());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kavelo - V")); // a file without a version
    w.File_Menu_NewInstanceClick();
    // The script runs as a separate process, and the shell creates the file before it writes to
    // it. The wait is therefore for content and not just for the file to exist.
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(record).isEmpty(); }));
    // The folder comes first, then the switch; trimming removes the line end that echo adds.
    EXPECT_EQ(ReadFile(record).trimmed(),
              (programDir.path() + QStringLiteral(" /NewInstance")).toUtf8());
}

} // namespace
