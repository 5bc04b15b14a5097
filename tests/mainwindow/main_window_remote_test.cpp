/*
 * Runs the real main window against a TCP server and checks what the remote picture, keyboard and
 * clipboard send, by decoding the bytes that arrive. StartWith writes the profiles and keymap,
 * starts the window and, when asked, connects it and discards the login traffic. After that a test
 * acts on the widgets and compares the key messages it takes with Messages(). Pasting runs on the
 * hand-driven clock, so its pace is tested with Advance() and Poll(), not by waiting. Other tests
 * check the layout, tooltips and keymap listing, which must agree with the place and the key that
 * a click hits.
 */
#include "main_window_harness.h"
#include "mainwindow/full_screen_view.h"
#include "mainwindow/keyboard_help_window.h"
#include "mainwindow/remote_panel.h"
#include "protocol/protocol.h"
#include "wait_until.h"
#include "widgets/picture_view.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolTip>

namespace {

// The remote pictures, the keyboard and pasting in the running window, connected to a server
// socket of the test's own.
class RemoteWindowTest : public MainWindowTestBase {
protected:
    // Starts with the keymap folder of the test, and connects when asked.
    void StartWith(int model, const QByteArray& keymap, bool connect = true)
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Both profiles lead to the same server and model. The second is there so that the profile
        // list has an entry to move to.
        WriteIni(ProfileSection(1, QStringLiteral("Box"), server.serverPort(), model) +
                 ProfileSection(2, QStringLiteral("Den"), server.serverPort(), model));
        if (!keymap.isEmpty())
            WriteFile(dir.filePath(QStringLiteral("Kavelo.ini")), keymap);
        Make();
        // Must come before FormCreate, which loads the keymap during the start and shows a message
        // box for a bad line.
        window->Remote().SetKeymapFolder(dir.path());
        ASSERT_FALSE(window->FormCreate().has_value());
        window->show();
        if (!connect)
            return;
        window->Button_ConnectClick();
        ASSERT_TRUE(server.waitForNewConnection(5000));
        peer.reset(server.nextPendingConnection());
        ASSERT_TRUE(WaitUntil([&] { return window->Session().CommConnected(); }));
        Messages(); // the login
    }

    // The key messages the client sent so far, as "key 0001000a" and "direct 0061".
    QStringList Messages(int atLeast = 0)
    {
        // Estimates the count from the bytes at eight per message, so it is a hint and not a
        // promise. Running out of the 2 seconds is no failure here; the caller's comparison
        // reports what is missing. With 0 it doesn't wait.
        WaitUntil([&] { return received.size() + peer->bytesAvailable() / 8 >= atLeast; }, 2000);
        pending += peer->readAll();
        // TCP keeps no message borders, so the stream is cut up here: the first word is the type,
        // which fixes the length at 4 or 8 bytes. A wrong length for one type would misread all
        // that follows it.
        while (pending.size() >= 4) {
            const quint32 type = kavelo::GetWord(pending.constData());
            const int size = type == kavelo::MSG_KeepAlive || type == kavelo::MSG_Reboot ||
                                     type == kavelo::MSG_CaptureFrame
                                 ? 4
                                 : 8;
            // The rest of this message is still under way; its start stays in pending for the next
            // call.
            if (pending.size() < size)
                break;
            const quint32 argument = size == 8 ? kavelo::GetWord(pending.constData() + 4) : 0;
            // Only these two types are reported. Others are cut from the stream unseen, so a
            // keep-alive can't disturb a comparison.
            if (type == kavelo::MSG_Key)
                received.append(QStringLiteral("key %1").arg(argument, 8, 16, QChar(u'0')));
            else if (type == kavelo::MSG_DirectKey)
                received.append(QStringLiteral("direct %1").arg(argument, 4, 16, QChar(u'0')));
            pending.remove(0, size);
        }
        // Hands over the list and empties it, so each call returns what came since the one before.
        QStringList out = received;
        received.clear();
        return out;
    }

    QWidget* KeyMask() const { return Child<QWidget>("Image_KeyMask"); }
    // Where a control of the remote panel lies in the window's central widget.
    QRect InCentral(const QWidget* widget) const
    {
        return {widget->mapTo(window->centralWidget(), QPoint(0, 0)), widget->size()};
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(KeyMask(), Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(KeyMask(), Qt::LeftButton, modifiers, at);
    }
    void SelectModel(int model)
    {
        // The handler is called directly as well, because a combo box emits no change signal when
        // the index stays the same. Tests use this to load the keymap again by selecting the
        // current model.
        Child<QComboBox>("ComboBox_RemoteSelector")->setCurrentIndex(model);
        window->ComboBox_RemoteSelectorChange();
    }
    QStringList VisiblePictures() const
    {
        QStringList names;
        for (const char* name : {"Image_Remote_TMS", "Image_Remote_5000", "Image_Remote_TP800"}) {
            // isVisible is true only if the parents are shown too, so this needs the window shown
            // by StartWith.
            if (Child<QLabel>(name)->isVisible())
                names.append(QLatin1String(name));
        }
        return names;
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
    // Bytes received that don't yet form a whole message. They belong to one connection and must
    // be dropped when the peer changes.
    QByteArray pending;
    QStringList received;
};

TEST_F(RemoteWindowTest, ModelShowsItsPictureUnderTheKeyMask)
{
    StartWith(0, {}, false);
    // Models 0 and 2 share one picture, and -1, no selection, shows none.
    const struct {
        int model;
        QStringList visible;
    } cases[] = {{0, {"Image_Remote_TMS"}},
                 {1, {"Image_Remote_5000"}},
                 {2, {"Image_Remote_TMS"}},
                 {3, {"Image_Remote_TP800"}},
                 {-1, {}}};
    for (const auto& c : cases) {
        SelectModel(c.model);
        EXPECT_EQ(VisiblePictures(), c.visible) << c.model;
    }
    EXPECT_EQ(InCentral(Child<QLabel>("Image_Remote_TMS")), QRect(755, 0, 201, 800));
    EXPECT_EQ(InCentral(Child<QLabel>("Image_Remote_5000")), QRect(755, 0, 230, 797));
    EXPECT_EQ(InCentral(Child<QLabel>("Image_Remote_TP800")), QRect(755, 0, 236, 800));
    // The mask takes the largest width and height of the three pictures, 236 by 800, so it covers
    // whichever is shown. It stays visible even with no model chosen.
    EXPECT_EQ(InCentral(KeyMask()), QRect(755, 0, 236, 800));
    EXPECT_TRUE(KeyMask()->isVisible());
    const QScrollBar* bar = Child<QScrollBar>("ScrollBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 224);
    EXPECT_EQ(bar->pageStep(), 10);
}

TEST_F(RemoteWindowTest, ClicksOnThePictureSendKeysWithTheirFlags)
{
    StartWith(0, {});
    Click(QPoint(40, 50));                    // power
    // Shift marks the press alone: 1001000a going down, but the usual 0201000a going up.
    Click(QPoint(40, 50), Qt::ShiftModifier); // the switch-off
    QTest::mousePress(KeyMask(), Qt::LeftButton, {}, QPoint(40, 50));
    // The release names the key under the pointer at that moment, not the one pressed: 0001000a
    // for power going down, then 0201001e for OK going up.
    QTest::mouseRelease(KeyMask(), Qt::LeftButton, {}, QPoint(100, 327)); // released on OK
    Click(QPoint(5, 5));                                                  // beside the keys
    EXPECT_EQ(Messages(6), QStringList({"key 0001000a", "key 0201000a", "key 1001000a",
                                        "key 0201000a", "key 0001000a", "key 0201001e"}));
}

TEST_F(RemoteWindowTest, HitTestFollowsTheScrolledPicture)
{
    StartWith(0, {});
    Child<QScrollBar>("ScrollBar1")->setValue(100);
    EXPECT_EQ(InCentral(Child<QLabel>("Image_Remote_TMS")).topLeft(), QPoint(755, -100));
    EXPECT_EQ(InCentral(KeyMask()).topLeft(), QPoint(755, 0));
    // The mask stays in place while the picture slides up by 100 beneath it, so y = 380 on the
    // mask is y = 480 on the picture.
    Click(QPoint(30, 380)); // F1, drawn 100 pixels higher than in the picture
    EXPECT_EQ(Messages(2), QStringList({"key 0001003f", "key 0201003f"}));
}

TEST_F(RemoteWindowTest, APictureFirstShownAfterScrollingLiesWhereTheScrollPutIt)
{
    StartWith(0, {}, false);
    Child<QScrollBar>("ScrollBar1")->setValue(100);
    // This picture was hidden while the bar moved, so it has to take up the scroll position when
    // it is first shown: y is -100, not 0.
    SelectModel(1);
    const QLabel* picture = Child<QLabel>("Image_Remote_5000");
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(InCentral(picture), QRect(755, -100, 230, 797));
    EXPECT_FALSE(picture->pixmap().isNull());
}

TEST_F(RemoteWindowTest, CtrlClickGoesToTheTfirNotTheSession)
{
    StartWith(0, {});
    QSignalSpy tfir(&window->Remote(), &RemotePanel::SendTFIRCode);
    Click(QPoint(100, 327), Qt::ControlModifier); // OK LIST
    Click(QPoint(30, 550), Qt::ControlModifier);  // VF has no infrared code
    // One signal from two clicks: the key without an infrared code emits nothing, not a zero code.
    ASSERT_EQ(tfir.size(), 1);
    EXPECT_EQ(tfir.at(0).at(0).value<quint16>(), 0xF807);
    Click(QPoint(40, 50));
    // The plain click's messages are the first to turn up, which shows that the Ctrl clicks before
    // it sent nothing to the session.
    EXPECT_EQ(Messages(2), QStringList({"key 0001000a", "key 0201000a"}));
}

// The left side is a virtual key in hex. 26 is Up and sends 0x10012, 50 with Ctrl is P and sends
// 0x1000A, and 37 with AltGr is the 7 key and types a brace.
const QByteArray kKeymap =
    "[Keymap]\r\n26=10012\r\n[KeymapCtrl]\r\n50=1000A\r\n[AltGr]\r\n37={\r\n";

TEST_F(RemoteWindowTest, KeyboardGoesToThePvrWhileConnected)
{
    StartWith(0, kKeymap);
    auto* profiles = Child<QComboBox>("ComboBox_Profile");
    profiles->setFocus();
    QTest::keyPress(profiles, Qt::Key_Up);
    // No release came in between, so this counts as a repeat. It sends two messages, 01010012 with
    // the repeat flag and then the plain 00010012 again.
    QTest::keyPress(profiles, Qt::Key_Up, Qt::NoModifier); // a second press: a repeat
    QTest::keyRelease(profiles, Qt::Key_Up);
    // Not mapped: swallowed, so the profile list does not move.
    QTest::keyClick(profiles, Qt::Key_Down);
    EXPECT_EQ(profiles->currentIndex(), 0);
    QTest::keyClick(profiles, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(Messages(5), QStringList({"key 00010012", "key 01010012", "key 00010012",
                                        "key 02010012", "key 0001000a", "key 0201000a"}));
}

TEST_F(RemoteWindowTest, KeysReachTheControlsWhileNotConnected)
{
    StartWith(0, kKeymap, false);
    auto* profiles = Child<QComboBox>("ComboBox_Profile");
    profiles->setFocus();
    // Without a session the same kind of key press is left to Qt, and the list moves from entry 0
    // to 1.
    QTest::keyClick(profiles, Qt::Key_Down);
    EXPECT_EQ(profiles->currentIndex(), 1);
}

TEST_F(RemoteWindowTest, DirectPanelSwitchesTypingToCharacters)
{
    StartWith(0, kKeymap);
    auto* panel = Child<QLabel>("Panel_DirectMode");
    QTest::mouseClick(panel, Qt::LeftButton);
    ASSERT_TRUE(window->Remote().Direct().On());
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    QWidget* target = Child<QComboBox>("ComboBox_Profile");
    // A typed character is one message with no release after it. A without Shift gives the
    // lower-case 0061.
    QTest::keyClick(target, Qt::Key_A, Qt::NoModifier);
    QTest::keyClick(target, Qt::Key_F5);
    // The Ctrl keymap still applies in Direct mode, so this presses a PVR key with its press and
    // release and types no character.
    QTest::keyClick(target, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_7, Qt::GroupSwitchModifier);
    EXPECT_EQ(Messages(4), QStringList({"direct 0061", "direct 0174", "key 0001000a",
                                        "key 0201000a", "direct 007b"}));
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_FALSE(window->Remote().Direct().On());
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
}

// The panel shows Direct mode however it changed: by the PVR's notice, or set on the model.
TEST_F(RemoteWindowTest, DirectPanelShowsTheModelsState)
{
    StartWith(0, kKeymap);
    auto* panel = Child<QLabel>("Panel_DirectMode");
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    // Three little-endian words as the PVR would send them; the first, d0070000, reads as 2000.
    peer->write(QByteArray::fromHex("d0070000"
                                    "01000000"
                                    "02000000")); // a text entry opened
    ASSERT_TRUE(WaitUntil([&] { return panel->frameShadow() == QFrame::Sunken; }));
    EXPECT_TRUE(window->Remote().Direct().On());
    EXPECT_TRUE(panel->styleSheet().contains(QStringLiteral("#00FF00")));
    window->Remote().Direct().Set(false);
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    QTest::keyClick(Child<QComboBox>("ComboBox_Profile"), Qt::Key_Up);
    // The Hide OSD message after the login may come first: it is no key.
    QStringList keys;
    // Collects over several calls, because the count given to Messages() would also be met by a
    // message that is no key.
    EXPECT_TRUE(WaitUntil([&] {
        keys += Messages();
        return keys.size() >= 2;
    }));
    EXPECT_EQ(keys, QStringList({"key 00010012", "key 02010012"}));
}

TEST_F(RemoteWindowTest, CtrlVPastesDigitsAtTheirPace)
{
    StartWith(0, kKeymap);
    QGuiApplication::clipboard()->setText(QStringLiteral("Ch. 12-3"));
    // Only the digits of "Ch. 12-3" are sent. The 1 goes out at once, the 2 and 3 follow 100 ms
    // apart, each as a press without a release.
    QTest::keyClick(Child<QComboBox>("ComboBox_Profile"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Messages(1), QStringList({"key 00010001"}));
    clock.Advance(99);
    window->Remote().Paste().Poll();
    // At 99 ms the poll must send nothing; one more millisecond makes the 2 due.
    EXPECT_EQ(Messages(), QStringList());
    clock.Advance(1);
    window->Remote().Paste().Poll();
    clock.Advance(100);
    window->Remote().Paste().Poll();
    EXPECT_EQ(Messages(2), QStringList({"key 00010002", "key 00010003"}));
}

TEST_F(RemoteWindowTest, PasteTextSendsEveryCharacter)
{
    StartWith(0, {});
    QGuiApplication::clipboard()->setText(QStringLiteral("Ab\r\n"));
    window->Remote().PasteClipboardText();
    // The first character left with the call itself, so three polls at 50 ms bring the other
    // three. Carriage return and line feed are sent as two characters.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(50);
        window->Remote().Paste().Poll();
    }
    EXPECT_EQ(Messages(4),
              QStringList({"direct 0041", "direct 0062", "direct 000d", "direct 000a"}));
}

TEST_F(RemoteWindowTest, NothingTypedForALostSessionGoesToTheNext)
{
    StartWith(0, kKeymap);
    QWidget* target = Child<QComboBox>("ComboBox_Profile");
    QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
    // Three things are left unfinished on purpose: a paste with five digits to go, a held keyboard
    // key and a held mouse button. Each could leak a message into the next session.
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    QTest::keyPress(target, Qt::Key_Up);
    QTest::mousePress(KeyMask(), Qt::LeftButton, {}, QPoint(40, 50)); // power, held
    EXPECT_EQ(Messages(3), QStringList({"key 00010001", "key 00010012", "key 0001000a"}));

    // The server drops the session; the next one opens while all three are still under way.
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return !window->Session().CommConnected(); }));
    window->Button_ConnectClick();
    ASSERT_TRUE(server.waitForNewConnection(5000));
    peer.reset(server.nextPendingConnection());
    // Half a message from the old socket would shift the reading of the new stream, so the
    // leftover bytes go.
    pending.clear();
    ASSERT_TRUE(WaitUntil([&] { return window->Session().CommConnected(); }));
    Messages(); // the login

    // Long enough for the five remaining digits at 100 ms each, had the paste survived the lost
    // session.
    clock.Advance(1000);
    window->Remote().Paste().Poll();
    EXPECT_FALSE(window->Remote().Paste().IsRunning());
    // The last argument marks the event as an auto-repeat, which is what a key still held down
    // produces after the reconnect.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &repeat);
    QTest::keyRelease(target, Qt::Key_Up);
    QTest::mouseRelease(KeyMask(), Qt::LeftButton, {}, QPoint(40, 50));
    // What is typed now goes, and alone.
    QTest::keyClick(target, Qt::Key_Up);
    Click(QPoint(40, 50));
    // Exactly these four: the repeat and the two late releases sent nothing, and a new press of
    // the same keys works as usual.
    EXPECT_EQ(Messages(4),
              QStringList({"key 00010012", "key 02010012", "key 0001000a", "key 0201000a"}));
}

TEST_F(RemoteWindowTest, LosingTheKeyboardReleasesTheHeldKey)
{
    StartWith(0, kKeymap);
    QTest::keyPress(Child<QComboBox>("ComboBox_Profile"), Qt::Key_Up);
    // Qt sends this event to the application when another program takes the focus. The key's own
    // release would then go elsewhere, and the PVR would go on seeing it held.
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &inactive);
    EXPECT_EQ(Messages(2), QStringList({"key 00010012", "key 02010012"}));
}

TEST_F(RemoteWindowTest, KeymapFileFollowsTheModelAndABadLineIsNamed)
{
    WriteFile(dir.filePath(QStringLiteral("Kavelo_TF5000.ini")), "[Keymap]\r\n26=zz\r\n");
    // Every box of the start is answered; the texts are kept.
    QStringList shown;
    QTimer answerer;
    // A modal box blocks the start in its own event loop. The timer still fires inside that loop
    // and closes the box; without it FormCreate would not return.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown.append(box->text());
            box->accept();
        }
    });
    answerer.start(5);
    StartWith(1, kKeymap, false);
    answerer.stop();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains(QStringLiteral("section [Keymap], line 2")))
        << shown.last().toStdString();
    // The file with the bad line stays the keymap in use; there is no fall back to Kavelo.ini.
    EXPECT_TRUE(window->Remote().KeymapFile().endsWith(QStringLiteral("Kavelo_TF5000.ini")));
    SelectModel(0);
    EXPECT_TRUE(window->Remote().KeymapFile().endsWith(QStringLiteral("/Kavelo.ini")));
    EXPECT_EQ(window->Remote().Keyboard().Maps().Code(0x26, false), 0x10012u);
}

// Enter and Ctrl+O press OK.
const QByteArray kOkKeymap = "[Keymap]\r\n0D=1001E\r\n[KeymapCtrl]\r\n4F=1001E\r\n";

TEST_F(RemoteWindowTest, ToolTipNamesTheKeyboardKeysOfTheKeyUnderThePointer)
{
    StartWith(0, kOkKeymap, false);
    const QString ok = QStringLiteral("OK LIST - keyboard: Enter, Ctrl+O");
    auto& remote = window->Remote();
    // The corners of OK's rectangle on the TMS picture, and just beside it.
    EXPECT_EQ(remote.ToolTipAt(QPoint(84, 307)), ok);
    // Both corners belong to the key: x runs from 84 to 122 and y from 307 to 347, ends included,
    // so 83 is already outside.
    EXPECT_EQ(remote.ToolTipAt(QPoint(122, 347)), ok);
    EXPECT_EQ(remote.ToolTipAt(QPoint(83, 307)), QString());
    EXPECT_EQ(remote.ToolTipAt(QPoint(40, 50)), QStringLiteral("Power - no keyboard key"));
    // Scrolled, as the clicks are.
    Child<QScrollBar>("ScrollBar1")->setValue(100);
    // With the picture scrolled by 100, y = 227 under the pointer is y = 327 on the picture,
    // inside OK.
    EXPECT_EQ(remote.ToolTipAt(QPoint(100, 227)), ok);
    Child<QScrollBar>("ScrollBar1")->setValue(0);

    // The tooltip itself, as the pointer's rest asks for it.
    const QPoint at(100, 327);
    // Sent by hand, so the test needn't wait for the pointer to rest. The position is given twice,
    // in the mask's coordinates and on the screen.
    QHelpEvent help(QEvent::ToolTip, at, KeyMask()->mapToGlobal(at));
    QApplication::sendEvent(KeyMask(), &help);
    EXPECT_EQ(QToolTip::text(), ok);
    QToolTip::hideText();

    SelectModel(1);
    EXPECT_EQ(remote.ToolTipAt(QPoint(100, 327)), QStringLiteral("OK - keyboard: Enter, Ctrl+O"));
    // Where two keys overlap, the tooltip names the key a click presses.
    EXPECT_EQ(remote.ToolTipAt(QPoint(190, 340)), QStringLiteral("V+ (right) - no keyboard key"));
    EXPECT_EQ(remote.ToolTipAt(QPoint(190, 380)), QStringLiteral("Subtitles - no keyboard key"));
    SelectModel(-1);
    EXPECT_EQ(remote.ToolTipAt(QPoint(100, 327)), QString());
}

TEST_F(RemoteWindowTest, ToolTipFollowsTheKeymapLoadedNotTheFilesOnDisk)
{
    StartWith(0, kOkKeymap, false);
    // A model file written while running counts from the next change of the model on.
    WriteFile(dir.filePath(QStringLiteral("Kavelo_TMS.ini")), "[Keymap]\r\n4B=1001E\r\n");
    EXPECT_TRUE(window->Remote().LoadedKeymapFile().endsWith(QStringLiteral("/Kavelo.ini")));
    EXPECT_EQ(window->Remote().ToolTipAt(QPoint(100, 327)),
              QStringLiteral("OK LIST - keyboard: Enter, Ctrl+O"));
    // The model is unchanged, but the handler runs again and loads the file that has appeared
    // since. K replaces Enter and Ctrl+O, as the two files are not merged.
    SelectModel(0);
    EXPECT_TRUE(window->Remote().LoadedKeymapFile().endsWith(QStringLiteral("/Kavelo_TMS.ini")));
    EXPECT_EQ(window->Remote().ToolTipAt(QPoint(100, 327)),
              QStringLiteral("OK LIST - keyboard: K"));
}

TEST_F(RemoteWindowTest, HelpKeyboardListsTheKeymapInUseAndSendsNothing)
{
    const QString tf5000 = dir.filePath(QStringLiteral("Kavelo_TF5000.ini"));
    WriteFile(tf5000, "[Keymap]\r\n26=10012\r\n");
    StartWith(1, kOkKeymap);
    const QList<QAction*> menus = Child<QMenuBar>("MainMenu")->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.last()->menu()->objectName(), QStringLiteral("Menu_Help"));
    EXPECT_EQ(menus.last()->text(), QStringLiteral("&Help"));
    QAction* item = Child<QAction>("Menu_Help_Keyboard");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("&Keyboard..."));
    item->trigger();
    ASSERT_NE(window->KeyboardHelp(), nullptr);
    EXPECT_TRUE(window->KeyboardHelp()->isVisible());

    // Joins each table row into one text, key, PVR key and file, and finds the table anew each
    // time because the listing may have been refilled.
    const auto rows = [&] {
        const auto* table =
            window->KeyboardHelp()->findChild<QTableWidget*>(QStringLiteral("Table_Keymap"));
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r) {
            out.append(table->item(r, 0)->text() + u'|' + table->item(r, 1)->text() + u'|' +
                       table->item(r, 2)->text());
        }
        return out;
    };
    const auto fileText = [&] {
        return window->KeyboardHelp()
            ->findChild<QLabel*>(QStringLiteral("Label_KeymapFile"))
            ->text();
    };
    // Kavelo.ini exists as well and maps Enter, yet only the model's own file is listed: it
    // replaces the general one.
    EXPECT_EQ(rows(), QStringList({"Up|P+ (up)|" + QDir::toNativeSeparators(tf5000)}));
    EXPECT_TRUE(fileText().contains(QDir::toNativeSeparators(tf5000))) << fileText().toStdString();
    // The open listing follows the model.
    SelectModel(0);
    const QString general = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Kavelo.ini")));
    EXPECT_EQ(rows(), QStringList({"Enter|OK LIST|" + general, "Ctrl+O|OK LIST|" + general}));
    // Deleting the file changes nothing until the model is selected again; then the listing
    // empties and the label says so.
    QFile::remove(dir.filePath(QStringLiteral("Kavelo.ini")));
    SelectModel(0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(fileText().startsWith(QStringLiteral("No keymap file")))
        << fileText().toStdString();
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(RemoteWindowTest, ALargerPictureMovesTheRemoteAndTheMetersAndKeepsTheHitTest)
{
    StartWith(0, {});
    const struct {
        ViewSize size;
        QSize picture;
    } cases[] = {{ViewSize::Percent150, {1080, 864}},
                 {ViewSize::Percent200, {1440, 1152}},
                 {ViewSize::TvAspect, {768, 576}},
                 {ViewSize::Percent100, {720, 576}}};
    for (const auto& c : cases) {
        window->SetViewSize(c.size);
        // The growth over the 720 by 576 picture moves everything to the right of it or below. At
        // 150 % it is 360 by 288, so the mask goes from x = 755 to 1115 and the receive meter from
        // y = 649 to 937.
        const QSize extra = c.picture - QSize(720, 576);
        EXPECT_EQ(Child<QWidget>("Image1")->geometry(), QRect(QPoint(1, 1), c.picture));
        EXPECT_EQ(Child<QWidget>("Panel_Image")->geometry(),
                  QRect(QPoint(8, 35), c.picture + QSize(2, 2)));
        EXPECT_EQ(Child<QWidget>("centralwidget")->size(), QSize(991, 808) + extra);
        EXPECT_EQ(InCentral(KeyMask()).topLeft(), QPoint(755 + extra.width(), 0));
        EXPECT_EQ(InCentral(Child<QLabel>("Image_Remote_TMS")).topLeft(),
                  QPoint(755 + extra.width(), 0));
        EXPECT_EQ(InCentral(Child<QWidget>("ScrollBar1")),
                  QRect(735 + extra.width(), 35, 17, 578 + extra.height()));
        EXPECT_EQ(Child<QWidget>("ComboBox_RemoteSelector")->pos(), QPoint(608 + extra.width(), 8));
        EXPECT_EQ(Child<QWidget>("Panel_NetworkRcv")->pos(), QPoint(8, 649 + extra.height()));
        EXPECT_EQ(Child<QWidget>("Panel_NWInfo")->pos(), QPoint(104, 618 + extra.height()));
        // The window fits the central widget, whatever the size.
        EXPECT_EQ(window->centralWidget()->geometry().size(), QSize(991, 808) + extra);
        // The point is relative to the mask, so it stays the same at each size and must still hit
        // OK.
        Click(QPoint(100, 327)); // OK
        EXPECT_EQ(Messages(2), QStringList({"key 0001001e", "key 0201001e"})) << int(c.size);
    }
}

// Fitted to the window, the picture takes the room the window gives it at its aspect, pixel
// for pixel where the scale is whole; the remote stays beside it at its own size, and a click
// on it still presses the key under the pointer.
TEST_F(RemoteWindowTest, FittedToTheWindowThePictureFollowsTheWindowAndTheRemoteStillHits)
{
    StartWith(0, {});
    auto* central = Child<QWidget>("centralwidget");
    window->findChild<QAction*>(QStringLiteral("Menu_View_Fit"))->trigger();
    // What the window needs beyond its central widget. It is added to each target below, as
    // resize() takes the size of the whole window.
    const QSize menu = window->size() - central->size();
    // The picture gets the smaller fit of two rooms: the central width less 271 and the height
    // less 145. For 1100 x 1200 the width gives 829, and 829 * 4 / 5 makes 663 high. For 1920 x
    // 1059 the height gives 914, and 914 * 5 / 4 makes 1142 wide. Fractions are cut off.
    const struct {
        QSize central;
        QSize picture;
        bool pixelExact;
    } cases[] = {
        {{1711, 1384}, {1440, 1152}, true}, // room for twice the picture
        {{1920, 1059}, {1142, 914}, false}, // maximised on 1920 x 1080: the height decides
        {{1100, 1200}, {829, 663}, false},  // the width decides
        {{991, 808}, {720, 576}, true},     // the form's own size
        {{871, 520}, {468, 375}, false},    // the smallest window: the remote's room decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.central.width());
        window->resize(c.central + menu);
        ASSERT_TRUE(WaitUntil([&] { return central->size() == c.central; }))
            << central->width() << "x" << central->height();
        auto* picture = Child<PictureView>("Image1");
        EXPECT_EQ(picture->geometry(), QRect(QPoint(1, 1), c.picture));
        EXPECT_EQ(picture->PixelExact(), c.pixelExact);
        EXPECT_EQ(Child<QWidget>("Panel_Image")->geometry(),
                  QRect(QPoint(8, 35), c.picture + QSize(2, 2)));
        // The remote keeps to the right of the row of controls above it.
        const QSize extra(qMax(c.picture.width(), 600) - 720, c.picture.height() - 576);
        // A picture narrower than 600 counts as 600 here. In the last case, 468 wide, the shift is
        // therefore -120, not -252, and the mask stands at x = 635.
        EXPECT_EQ(InCentral(KeyMask()).topLeft(), QPoint(755 + extra.width(), 0));
        EXPECT_EQ(InCentral(Child<QLabel>("Image_Remote_TMS")).topLeft(),
                  QPoint(755 + extra.width(), 0));
        EXPECT_EQ(Child<QWidget>("ComboBox_RemoteSelector")->pos(), QPoint(608 + extra.width(), 8));
        EXPECT_EQ(Child<QWidget>("Panel_NetworkRcv")->pos(), QPoint(8, 649 + extra.height()));
        Click(QPoint(100, 327)); // OK
        EXPECT_EQ(Messages(2), QStringList({"key 0001001e", "key 0201001e"}));
    }
    // Smaller than the smallest: the window keeps its least size.
    window->resize(400, 300);
    // resize() can't go below a window's minimum size, so the request for 400 by 300 ends at the
    // smallest case above.
    EXPECT_EQ(window->size(), QSize(871, 520) + menu);
}

TEST_F(RemoteWindowTest, FullScreenTakesTheKeysForThePvrAndSendsNothingItself)
{
    StartWith(0, kKeymap);
    QAction* fullScreen = window->findChild<QAction*>(QStringLiteral("Menu_View_FullScreen"));
    ASSERT_TRUE(fullScreen);
    EXPECT_EQ(fullScreen->text(), QStringLiteral("Full screen"));
    // An Alt key: the keyboard rules leave those to the program in every mode.
    EXPECT_EQ(fullScreen->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
    fullScreen->trigger();
    FullScreenView* view = window->FullScreen();
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(view->windowState() & Qt::WindowFullScreen);
    const QRect screen = window->screen()->geometry();
    const QRect picture = view->View()->geometry();
    // The expected place is worked out from the actual screen, so the test holds on any
    // resolution.
    EXPECT_EQ(picture, viewsize::FitCentred(QSize(720, 576), QRect(QPoint(0, 0), screen.size())));
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(Messages(2), QStringList({"key 00010012", "key 02010012"}));
    // A double click on the picture leaves full screen, and the key test above it shows that the
    // keys reached the PVR through this view.
    QTest::mouseDClick(view, Qt::LeftButton, {}, picture.center());
    EXPECT_FALSE(view->isVisible());

    // TV aspect keeps 4:3 on the screen.
    window->SetViewSize(ViewSize::TvAspect);
    fullScreen->trigger();
    // FitCentred uses the size as a ratio here: 4 by 3 instead of the 5 by 4 that 720 by 576 comes
    // to.
    EXPECT_EQ(view->View()->geometry(),
              viewsize::FitCentred(QSize(4, 3), QRect(QPoint(0, 0), screen.size())));
    // The same action also leaves full screen when it is already on.
    fullScreen->trigger();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(Messages(), QStringList());
}

} // namespace
