// Kavelo as a user meets it on an X11 desktop: the real program under its own Xvfb, connected to
// pvrsim, driven with XTest input and the real clipboard, judged by what pvrsim logs and by the
// screen's pixels.
#include "desktop_session.h"
#include "qt_print.h"

#include <QSet>

namespace {

// Up, Down, Enter, Escape and M to the PVR; Ctrl+Up is a key of its own, so that a Ctrl or
// AltGr left down shows in the log.
const QByteArray kKeymap =
    "[Keymap]\r\n26=10012\r\n28=1001D\r\n0D=1001E\r\n1B=10017\r\n4D=1001C\r\n"
    "[KeymapCtrl]\r\n26=1000A\r\n50=1000A\r\n"
    "[AltGr]\r\n37={\r\n";

constexpr int kCentralHeight = 808;
// Places on the central widget, as the form lays them out.
constexpr QPoint kDirectPanel{392 + 6, 5 + 12}; // left of the panel's text
constexpr QPoint kMenuKey{755 + 37, 429};       // MENU on the TMS picture
constexpr QRect kPicture{9, 36, 720, 576};      // the PVR's picture
// The Edit menu's title and its "Paste text" item, in the window.
constexpr QPoint kEditMenu{50, 9};
constexpr QPoint kPasteTextItem{95, 50};
constexpr QRgb kDirectOff = 0x008000;
constexpr QRgb kDirectOn = 0x00FF00;

const QString kKeyPrefix = QStringLiteral("KEY ");

class KaveloDesktop : public KaveloWindowSession {
protected:
    KaveloDesktop() { keymap = kKeymap; }
    // A point of the central widget in the window (below the menu bar).
    QPoint Central(QPoint point)
    {
        return point + QPoint(0, GeometryOf(window).height - kCentralHeight);
    }
    QStringList Keys(qsizetype from) const { return LogSince(from).filter(kKeyPrefix); }
};

TEST_F(KaveloDesktop, ConnectsAndTheRemotePictureAndKeysOperateThePvr)
{
    Connect();
    // The PVR's picture arrives: its on-screen display has many colours, an empty picture one.
    const auto pictureColours = [&] {
        const Geometry g = GeometryOf(window);
        const QImage screen = Screen();
        QSet<QRgb> colours;
        const QPoint origin = QPoint(g.x, g.y) + Central(kPicture.topLeft());
        for (int y = 0; y < kPicture.height(); y += 4) {
            for (int x = 0; x < kPicture.width(); x += 4)
                colours.insert(screen.pixel(origin + QPoint(x, y)));
        }
        return colours.size();
    };
    EXPECT_TRUE(WaitUntil([&] { return pictureColours() >= 64; }, kTimeoutMs));
    qsizetype from = PvrsimLog().size();
    Click(window, Central(kMenuKey));
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001C"), from),
              QStringList({"KEY 0x0001001C", "KEY 0x0201001C"}));
    from = PvrsimLog().size();
    DesktopSession::Keys({QStringLiteral("Down")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001D"), from),
              QStringList({"KEY 0x0001001D", "KEY 0x0201001D"}));
}

// A hold of Up: its code, the held flag once, its repeats, the release flag once.
void ExpectOneHold(const QStringList& keys)
{
    ASSERT_GE(keys.size(), 4) << keys.join(u' ').toStdString();
    EXPECT_EQ(keys.first(), "KEY 0x00010012");
    EXPECT_EQ(keys.at(1), "KEY 0x01010012");
    EXPECT_EQ(keys.last(), "KEY 0x02010012");
    EXPECT_EQ(keys.count(QStringLiteral("KEY 0x00010012")), keys.size() - 2)
        << keys.join(u' ').toStdString();
}

// Held with the X server's own auto-repeat: idle, and with every core kept busy.
class HeldKey : public KaveloDesktop, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldKey, IsOneHold)
{
    Connect();
    if (GetParam()) {
        for (int i = 0; i < QThread::idealThreadCount(); ++i)
            StartHelper(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    }
    const qsizetype from = PvrsimLog().size();
    Xdo({QStringLiteral("keydown"), QStringLiteral("Up")});
    // Held until a few repeats have gone out.
    EXPECT_TRUE(WaitUntil([&] { return Keys(from).size() >= 6; }, kTimeoutMs));
    Xdo({QStringLiteral("keyup"), QStringLiteral("Up")});
    ExpectOneHold(WaitForLogEndingWith(QStringLiteral("KEY 0x02010012"), from));
    EXPECT_TRUE(programs.front()->errors.contains(QStringLiteral("detectable auto-repeat: on")))
        << programs.front()->errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Load, HeldKey, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Busy" : "Idle"; });

// A server that sends the release of a repeat apart from its press (both with the time stamp of
// the repeat, the press a little later): the hold goes on.
TEST_F(KaveloDesktop, ReleaseAtOnceFollowedByAPressIsNoRelease)
{
    Connect();
    const qsizetype from = PvrsimLog().size();
    X(QStringLiteral(X_SEND_KEYS_PATH),
      {window, QStringLiteral("press:Up:1000"), QStringLiteral("press:Up:1500"),
       QStringLiteral("release:Up:1540"), QStringLiteral("sleep:40"),
       QStringLiteral("press:Up:1540"), QStringLiteral("sleep:100"),
       QStringLiteral("release:Up:2000")});
    const QStringList keys = WaitForLogEndingWith(QStringLiteral("KEY 0x02010012"), from);
    ExpectOneHold(keys);
    EXPECT_EQ(keys.size(), 5) << keys.join(u' ').toStdString();
}

// Keys belong to the window that has them: menus by mnemonic and arrows, the question box.
TEST_F(KaveloDesktop, MenusAndTheQuestionBoxTakeTheirKeysWhileConnected)
{
    Connect();
    const qsizetype from = PvrsimLog().size();
    // TMS > Reboot: the last item, one up from the first.
    DesktopSession::Keys({QStringLiteral("alt+t"), QStringLiteral("Up"), QStringLiteral("Return")});
    const QString box = WaitForWindow(QStringLiteral("^Kavelo$"));
    ASSERT_FALSE(box.isEmpty());
    Focus(box);
    DesktopSession::Keys({QStringLiteral("Escape")});
    EXPECT_TRUE(WaitForNoWindow(QStringLiteral("^Kavelo$")));
    // Back in the main window, the keys go to the PVR again.
    Focus(window);
    DesktopSession::Keys({QStringLiteral("Down")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001D"), from),
              QStringList({"KEY 0x0001001D", "KEY 0x0201001D"}));
}

TEST_F(KaveloDesktop, SaveScreenshotDialogTakesTheTypedNameWhileConnected)
{
    Connect();
    const qsizetype from = PvrsimLog().size();
    // File > Save Screenshot..., the first item.
    DesktopSession::Keys({QStringLiteral("alt+f"), QStringLiteral("Return")});
    const QString dialog = WaitForWindow(QStringLiteral("^Save Screenshot$"));
    ASSERT_FALSE(dialog.isEmpty());
    Focus(dialog);
    const QString path = Path(QStringLiteral("out/shot.png"));
    // The name field has the keyboard; what it held is replaced.
    DesktopSession::Keys({QStringLiteral("ctrl+a")});
    Type(path);
    DesktopSession::Keys({QStringLiteral("Return")});
    EXPECT_TRUE(WaitUntil([&] { return !QImage(path).isNull(); }, kTimeoutMs));
    EXPECT_EQ(QImage(path).size(), QSize(720, 576));
    EXPECT_TRUE(WaitForNoWindow(QStringLiteral("^Save Screenshot$")));
    EXPECT_EQ(Keys(from), QStringList());
}

// A double-click on "Direct" switches it once; in Direct mode typed keys go as characters.
TEST_F(KaveloDesktop, DirectPanelClicksAndDirectTyping)
{
    Connect();
    ASSERT_TRUE(WaitForPixel(window, Central(kDirectPanel), kDirectOff));
    Click(window, Central(kDirectPanel), 2);
    EXPECT_TRUE(WaitForPixel(window, Central(kDirectPanel), kDirectOn));
    qsizetype from = PvrsimLog().size();
    Type(QStringLiteral("Hi"));
    DesktopSession::Keys({QStringLiteral("Return")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("DIRECTKEY 0xD"), from),
              QStringList({"DIRECTKEY 0x48", "DIRECTKEY 0x69", "DIRECTKEY 0xD"}));
    Click(window, Central(kDirectPanel));
    EXPECT_TRUE(WaitForPixel(window, Central(kDirectPanel), kDirectOff));
    from = PvrsimLog().size();
    DesktopSession::Keys({QStringLiteral("Return")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001E"), from),
              QStringList({"KEY 0x0001001E", "KEY 0x0201001E"}));
}

// AltGr pressed in Kavelo and let go in another program's window leaves nothing held.
TEST_F(KaveloDesktop, AltGrLetGoInAnotherWindowIsNotStuck)
{
    Connect();
    StartProgram(Program(QStringLiteral("KaveloVFD"), QStringLiteral(KAVELO_VFD_PATH)),
                 QStringLiteral("KaveloVFD"), {});
    const QString other = WaitForWindow(QStringLiteral("Kavelo VFD"));
    ASSERT_FALSE(other.isEmpty());
    Focus(window);
    Xdo({QStringLiteral("keydown"), QStringLiteral("ISO_Level3_Shift")});
    Focus(other);
    // Qt takes a moment to tell a program that it lost the keyboard; a user stays longer.
    programs.front()->Says(QStringLiteral("the program lost the keyboard"), 3000);
    Xdo({QStringLiteral("keyup"), QStringLiteral("ISO_Level3_Shift")});
    Focus(window);
    const qsizetype from = PvrsimLog().size();
    DesktopSession::Keys({QStringLiteral("Up")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x02010012"), from),
              QStringList({"KEY 0x00010012", "KEY 0x02010012"}));
}

// Both windows give the desktop every size of their icon: the task bar's and the switcher's
// pictures come from it, the large ones a moment after the first paint.
TEST_F(KaveloDesktop, BothWindowsCarryEveryIconSize)
{
    Connect();
    StartProgram(Program(QStringLiteral("KaveloVFD"), QStringLiteral(KAVELO_VFD_PATH)),
                 QStringLiteral("KaveloVFD"), {});
    const QString viewer = WaitForWindow(QStringLiteral("Kavelo VFD"));
    ASSERT_FALSE(viewer.isEmpty());
    const QString everySize = QStringLiteral("16x16\n22x22\n24x24\n32x32\n48x48\n64x64\n"
                                             "128x128\n256x256");
    for (const QString& w : {window, viewer}) {
        QString sizes;
        EXPECT_TRUE(WaitUntil(
            [&] {
                sizes = X(QStringLiteral(X_WINDOW_ICON_PATH), {w});
                return sizes == everySize;
            },
            kTimeoutMs))
            << sizes.toStdString();
    }
}

// Ctrl+V pastes the digits and Edit > Paste text the text of the desktop's clipboard.
TEST_F(KaveloDesktop, CtrlVPastesTheClipboardsDigits)
{
    Connect();
    SetClipboard("Ch. 12-3");
    const qsizetype from = PvrsimLog().size();
    DesktopSession::Keys({QStringLiteral("ctrl+v")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x00010003"), from),
              QStringList({"KEY 0x00010001", "KEY 0x00010002", "KEY 0x00010003"}));
}

class PasteText : public KaveloDesktop,
                  public ::testing::WithParamInterface<std::pair<const char*, QByteArray>> {};

TEST_P(PasteText, LineBreaksGoAs13And10)
{
    Connect();
    SetClipboard(GetParam().second);
    const qsizetype from = PvrsimLog().size();
    // Edit > Paste text with the mouse.
    Click(window, kEditMenu);
    Click(window, kPasteTextItem);
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("DIRECTKEY 0x63"), from),
              QStringList({"DIRECTKEY 0x41", "DIRECTKEY 0x62", "DIRECTKEY 0xD", "DIRECTKEY 0xA",
                           "DIRECTKEY 0x63"}));
}

INSTANTIATE_TEST_SUITE_P(Breaks, PasteText,
                         ::testing::Values(std::pair<const char*, QByteArray>{"LF", "Ab\nc"},
                                           std::pair<const char*, QByteArray>{"CRLF", "Ab\r\nc"},
                                           std::pair<const char*, QByteArray>{"CR", "Ab\rc"}),
                         [](const auto& param) { return std::string(param.param.first); });

// A later line for the same key in a section overrides an earlier one.
TEST_F(KaveloDesktop, LaterKeymapLineForAKeyCounts)
{
    WriteKeymap("[Keymap]\r\n26=10012\r\n26=10013\r\n");
    Connect();
    const qsizetype from = PvrsimLog().size();
    DesktopSession::Keys({QStringLiteral("Up")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x02010013"), from),
              QStringList({"KEY 0x00010013", "KEY 0x02010013"}));
}

// The pictures of the other remotes are read only when first chosen: a turn of the wheel over
// the remote selector puts the next model's picture on the screen, drawn in full.
TEST_F(KaveloDesktop, AnotherRemoteChosenIsDrawnWhenFirstShown)
{
    Connect();
    const Geometry g = GeometryOf(window);
    const QRect remote(QPoint(g.x, g.y) + Central(QPoint(755, 5)), QSize(230, 600));
    // Every third pixel of every third row of the remote's place on the screen.
    const auto samples = [&](const QImage& screen) {
        QList<QRgb> pixels;
        for (int y = remote.top(); y <= remote.bottom(); y += 3)
            for (int x = remote.left(); x <= remote.right(); x += 3)
                pixels << screen.pixel(x, y);
        return pixels;
    };
    const auto colours = [](const QList<QRgb>& pixels) {
        return QSet<QRgb>(pixels.begin(), pixels.end()).size();
    };
    const QList<QRgb> before = samples(Screen());
    ASSERT_GE(colours(before), 16) << "the TMS picture is shown";
    MoveTo(window, Central(QPoint(608 + 60, 8 + 10)));
    Xdo({QStringLiteral("click"), QStringLiteral("5")});
    const auto changed = [&] {
        const QList<QRgb> now = samples(Screen());
        int count = 0;
        for (qsizetype i = 0; i < now.size(); ++i)
            count += now[i] != before[i];
        return count;
    };
    EXPECT_TRUE(WaitUntil([&] { return changed() > 2000; }, kTimeoutMs)) << changed();
    EXPECT_GE(colours(samples(Screen())), 16) << "the next picture is drawn, not left empty";
    SaveScreen(Path(QStringLiteral("out/second-remote.png")));
}

// Resting the pointer on MENU shows its tooltip beside the pointer: what the program put in it
// comes from its log, that it is on the screen from the screen's pixels.
TEST_F(KaveloDesktop, HoveringARemoteKeyShowsItsKeyboardKeys)
{
    Connect();
    ProgramProcess& kavelo = *programs.back();
    const Geometry g = GeometryOf(window);
    const QPoint pointer = QPoint(g.x, g.y) + Central(kMenuKey);
    // Below and right of the pointer, where the tooltip opens; it lies on the remote picture.
    const QRect tip(pointer + QPoint(0, 8), QSize(120, 40));
    const QImage before = Screen();
    const qsizetype from = PvrsimLog().size();
    MoveTo(window, Central(kMenuKey));
    EXPECT_TRUE(kavelo.Says(QStringLiteral("tooltip: MENU - keyboard: M")))
        << kavelo.errors.toStdString();
    const auto changed = [&] {
        const QImage now = Screen();
        int count = 0;
        for (int y = tip.top(); y <= tip.bottom(); ++y) {
            for (int x = tip.left(); x <= tip.right(); ++x)
                count += now.pixel(x, y) != before.pixel(x, y);
        }
        return count;
    };
    EXPECT_TRUE(WaitUntil([&] { return changed() > tip.width() * tip.height() / 3; }, kTimeoutMs));
    SaveScreen(Path(QStringLiteral("out/tooltip.png")));
    // Away from the keys it goes again; hovering sends nothing.
    MoveTo(window, Central(kPicture.center()));
    EXPECT_TRUE(WaitUntil([&] { return changed() < 50; }, kTimeoutMs));
    EXPECT_EQ(Keys(from), QStringList());
}

// Help > Keyboard... through the real menu while connected: its window opens, keys typed into
// it stay there, and the PVR gets nothing until the main window has the keyboard again.
TEST_F(KaveloDesktop, HelpKeyboardOpensThroughTheMenuAndSendsNothing)
{
    Connect();
    const qsizetype from = PvrsimLog().size();
    DesktopSession::Keys({QStringLiteral("alt+h"), QStringLiteral("k")});
    const QString help = WaitForWindow(QStringLiteral("^Kavelo - Keyboard$"));
    ASSERT_FALSE(help.isEmpty());
    Focus(help);
    DesktopSession::Keys({QStringLiteral("Down"), QStringLiteral("m"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitForNoWindow(QStringLiteral("^Kavelo - Keyboard$")));
    Focus(window);
    DesktopSession::Keys({QStringLiteral("Down")});
    EXPECT_EQ(WaitForLogEndingWith(QStringLiteral("KEY 0x0201001D"), from),
              QStringList({"KEY 0x0001001D", "KEY 0x0201001D"}));
}

} // namespace
