// The remote picture and the keyboard of the main window operating the simulated PVR: clicks
// and mapped keys reach it with their flags, its notices switch Direct mode, and typed text
// lands in its text-entry screen.
#include "kavelo_server.h"
#include "main_window_harness.h"
#include "mainwindow/remote_panel.h"
#include "osd_model.h"
#include "wait_until.h"

#include <QComboBox>
#include <QTest>

namespace {

class RemoteE2E : public MainWindowTestBase {
protected:
    void SetUp() override
    {
        MainWindowTestBase::SetUp();
        KaveloServerOptions options;
        options.port = 0;
        server = std::make_unique<KaveloServer>(options);
        QString error;
        ASSERT_TRUE(server->Listen(&error)) << error.toStdString();
        WriteIni(ProfileSection(1, QStringLiteral("Simulator"), server->Port(), 0));
        // Enter for OK and Escape for EXIT, as the shipped files have them.
        WriteFile(dir.filePath(QStringLiteral("Kavelo_TMS.ini")),
                  "[Keymap]\r\n0D=1001E\r\n1B=10017\r\n28=1001D\r\n");
        Make();
        window->Remote().SetKeymapFolder(dir.path());
        ASSERT_FALSE(window->FormCreate().has_value());
        window->show();
        window->Button_ConnectClick();
        ASSERT_TRUE(WaitUntil([&] { return window->Session().CommConnected(); }, 10000));
    }

    bool Logged(const QString& line)
    {
        return WaitUntil([&] { return server->LogLines().contains(line); });
    }
    QWidget* Focus() const { return Child<QComboBox>("ComboBox_Profile"); }

    std::unique_ptr<KaveloServer> server;
};

TEST_F(RemoteE2E, ClicksAndTypedKeysOperateThePvr)
{
    QWidget* mask = Child<QWidget>("Image_KeyMask");
    QTest::mouseClick(mask, Qt::LeftButton, {}, QPoint(37, 429)); // MENU on the TMS picture
    EXPECT_TRUE(Logged(QStringLiteral("KEY 0x0001001C")));
    EXPECT_TRUE(Logged(QStringLiteral("KEY 0x0201001C")));
    ASSERT_TRUE(WaitUntil([&] { return server->Model().Screen() == OsdScreen::Menu; }));

    // OK on "rename channel" opens the text entry, and the PVR switches Direct mode on.
    QTest::keyClick(Focus(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return window->Remote().Direct().On(); }));
    const QString before = server->Model().EnteredText();
    QTest::keyClicks(Focus(), QStringLiteral("Hi"));
    EXPECT_TRUE(Logged(QStringLiteral("DIRECTKEY 0x48")));
    EXPECT_TRUE(WaitUntil([&] { return server->Model().EnteredText() == before + "Hi"; }));

    // Enter goes as a character now; the PVR closes the entry and Direct mode ends.
    QTest::keyClick(Focus(), Qt::Key_Return);
    EXPECT_TRUE(Logged(QStringLiteral("DIRECTKEY 0xD")));
    EXPECT_TRUE(WaitUntil([&] { return !window->Remote().Direct().On(); }));
    EXPECT_EQ(server->Model().ChannelName(server->Model().Channel()), before.trimmed() + "Hi");

    // Back in the menu, a held Down goes out with its held flag once, and one release.
    QTest::keyPress(Focus(), Qt::Key_Down);
    QTest::keyPress(Focus(), Qt::Key_Down);
    QTest::keyRelease(Focus(), Qt::Key_Down);
    EXPECT_TRUE(Logged(QStringLiteral("KEY 0x0101001D")));
    EXPECT_TRUE(Logged(QStringLiteral("KEY 0x0201001D")));
    EXPECT_EQ(server->LogLines().count(QStringLiteral("KEY 0x0101001D")), 1);
}

} // namespace
