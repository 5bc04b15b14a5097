/*
 * Checks how window settings are kept in an INI file or in a registry text file, and how two
 * programs share that one store. The tests put raw contents in place, go through a settings store
 * built on a ProfileStore, and then compare both the settings it returns and the text left on
 * disk. When the INI file exists it is the store in use, so several tests also check that no
 * registry file appears beside it. Much of the rest pins down what counts as unset: missing
 * values, junk, unknown numbers and values of the wrong type fall back to defaults without
 * stopping the read.
 */
#include "core/window_settings.h"

#include "main_window_harness.h"
#include "platform/ini_file.h"
#include "profiles/profile_store.h"
#include "vfd/vfd_settings.h"

#include <QAction>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Fixture with a Kavelo settings store on the harness's INI and registry paths. Neither file
// exists until a test writes one, so a test that writes nothing sees an empty store.
class WindowSettingsTest : public MainWindowTestBase {
protected:
    // Must stay declared before the settings store: members are constructed in declaration order,
    // and the store is built from this object.
    ProfileStore profiles{IniPath(), RegPath()};
    WindowSettingsStore store{profiles};
};

// The numbered IP values are removed by counting up from 1 and stopping at the first gap. IP1 and
// IP2 go, IP3 is missing, so IP4 stays. tcpPort goes as well, while BGColor is not an old value
// and has to survive.
TEST_F(WindowSettingsTest, RegistryOldValuesGoUpToTheFirstMissingNumber)
{
    WriteRegistry([](RegistryKey& key) {
        key.WriteString(QStringLiteral("IP1"), QStringLiteral("10.0.0.1"));
        key.WriteString(QStringLiteral("IP2"), QStringLiteral("10.0.0.2"));
        key.WriteString(QStringLiteral("IP4"), QStringLiteral("10.0.0.4"));
        key.WriteInteger(QStringLiteral("tcpPort"), 1413);
        key.WriteInteger(QStringLiteral("BGColor"), 0x123456);
    });
    store.RemoveOldValues();

    RegistryKey key(ProfileStore::kRegistryKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    QStringList names = key.ValueNames();
    // Sorted so that the comparison does not depend on the order in which the registry lists its
    // values.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("BGColor"), QStringLiteral("IP4")}));
}

TEST_F(WindowSettingsTest, RegistryValuesAndTheirDefaults)
{
    // With nothing stored, the profile number and the tray choice are unset rather than 0 or
    // false, so a caller can tell "never chosen" from "chosen as off". The INI store differs here:
    // there the missing values read as 1 and false.
    WindowSettings empty = store.Read();
    EXPECT_FALSE(empty.hideOsd);
    EXPECT_EQ(empty.bgColor, 0u);
    EXPECT_TRUE(empty.screenshotFormat.isEmpty());
    EXPECT_FALSE(empty.currentConnectionProfile.has_value());
    EXPECT_FALSE(empty.minimizeToTray.has_value());

    WriteRegistry([](RegistryKey& key) {
        key.WriteInteger(QStringLiteral("HideOsd"), 1);
        key.WriteInteger(QStringLiteral("BGColor"), 0x00FF8040);
        key.WriteString(QStringLiteral("ScreenshotFormat"), QStringLiteral(".png"));
        key.WriteInteger(QStringLiteral("CurrentConnectionProfile"), 2);
        key.WriteInteger(QStringLiteral("MinimizeToTray"), 1);
    });
    const WindowSettings s = store.Read();
    EXPECT_TRUE(s.hideOsd);
    EXPECT_EQ(s.bgColor, 0x00FF8040u);
    EXPECT_EQ(s.screenshotFormat, QStringLiteral(".png"));
    EXPECT_EQ(s.currentConnectionProfile, 2);
    EXPECT_EQ(s.minimizeToTray, true);
    EXPECT_TRUE(store.ReadErrors().isEmpty());
}

// One bad value must not cost the others. Text under HideOsd and a number under ScreenshotFormat
// are each reported and read as their defaults, and BGColor still comes back as 255.
TEST_F(WindowSettingsTest, RegistryValueOfTheWrongTypeGivesItsDefaultAndTheRestIsRead)
{
    WriteRegistry([](RegistryKey& key) {
        key.WriteString(QStringLiteral("HideOsd"), QStringLiteral("yes"));
        key.WriteInteger(QStringLiteral("ScreenshotFormat"), 5);
        key.WriteInteger(QStringLiteral("BGColor"), 255);
    });
    const WindowSettings s = store.Read();
    EXPECT_FALSE(s.hideOsd);
    EXPECT_TRUE(s.screenshotFormat.isEmpty());
    EXPECT_EQ(s.bgColor, 255u);
    EXPECT_EQ(store.ReadErrors().size(), 2);
}

TEST_F(WindowSettingsTest, IniValuesWithHexAndJunk)
{
    // Integers in the INI may be decimal or hexadecimal with a 0x prefix: 0x0000FF reads as 255.
    // MinimizeToTray is left out on purpose, to show that the INI gives false for it and not an
    // unset value.
    WriteIni("[Window]\r\nHideOsd=1\r\nBGColor=0x0000FF\r\nCurrentConnectionProfile=x\r\n"
             "ScreenshotFormat=.bmp\r\n");
    const WindowSettings s = store.Read();
    EXPECT_TRUE(s.hideOsd);
    EXPECT_EQ(s.bgColor, 0xFFu);
    EXPECT_EQ(s.screenshotFormat, QStringLiteral(".bmp"));
    EXPECT_EQ(s.currentConnectionProfile, 1); // not a number: the default
    EXPECT_EQ(s.minimizeToTray, false);
}

// Covers both calls that could touch the registry, Save and RemoveOldValues. The profile section
// is read back at the end to show that saving the window settings left its name in place.
TEST_F(WindowSettingsTest, WithTheIniNothingGoesToTheRegistry)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    ASSERT_EQ(profiles.LoadAllProfiles(), 1);
    WindowSettings s;
    s.bgColor = 0x102030;
    s.currentConnectionProfile = 1;
    ASSERT_TRUE(store.Save(s));
    store.RemoveOldValues();
    EXPECT_FALSE(QFileInfo::exists(RegPath()));
    IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("BGColor"), 0), 0x102030);
    EXPECT_EQ(ini.ReadString(QStringLiteral("ConnectionProfile_01"), QStringLiteral("Name"), {}),
              QStringLiteral("Box"));
}

TEST_F(WindowSettingsTest, ReadOnlyIniIsNeverWritten)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Taken before the profiles are loaded, so the comparison at the end covers loading, editing
    // and the refused save together.
    const QByteArray before = ReadFile(IniPath());
    ASSERT_EQ(profiles.LoadAllProfiles(), 1);
    {
        // Leaves a changed profile in memory, so that the byte comparison would also notice a
        // profile being written. The copy has to be handed back through SetProfile for the store
        // to know about the change.
        ConnectionProfile edited = profiles.Profile(0);
        edited.profileName = QStringLiteral("Changed");
        profiles.SetProfile(0, edited);
    }
    // The save has to report failure, and it must not fall back to the registry when the INI
    // cannot be written.
    WindowSettings s;
    s.hideOsd = true;
    EXPECT_FALSE(store.Save(s));
    EXPECT_EQ(ReadFile(IniPath()), before);
    EXPECT_FALSE(QFileInfo::exists(RegPath()));
}

// ViewSize is written only once it differs from 100 %, or once a value is already there. Until
// then a save leaves no trace of it, and reading gives 100 %.
TEST_F(WindowSettingsTest, ViewSizeIsWrittenOnceChosenAndReadBackInTheRegistry)
{
    WindowSettings s;
    ASSERT_TRUE(store.Save(s));
    // The default leaves the store as the programs before it wrote it.
    EXPECT_FALSE(RegistryText(RegPath()).contains(QStringLiteral("ViewSize")));
    EXPECT_EQ(store.Read().view, ViewSize::Percent100);

    // The order of the cases matters: 100 % comes last because it is written only when a value
    // already exists. The stored number is the percentage itself for the fixed sizes, such as 0xc8
    // = 200 and 0x96 = 150, while TvAspect is stored as 43 (0x2b) and FitToWindow as 0.
    const struct {
        ViewSize size;
        const char* line;
    } cases[] = {{ViewSize::TvAspect, "\"ViewSize\"=dword:0000002b\r\n"},
                 {ViewSize::Percent200, "\"ViewSize\"=dword:000000c8\r\n"},
                 {ViewSize::Percent150, "\"ViewSize\"=dword:00000096\r\n"},
                 {ViewSize::FitToWindow, "\"ViewSize\"=dword:00000000\r\n"},
                 // Once there, going back to 100 % is written too.
                 {ViewSize::Percent100, "\"ViewSize\"=dword:00000064\r\n"}};
    for (const auto& c : cases) {
        s.view = c.size;
        ASSERT_TRUE(store.Save(s));
        EXPECT_TRUE(RegistryText(RegPath()).contains(QLatin1String(c.line))) << c.line;
        EXPECT_EQ(store.Read().view, c.size) << c.line;
    }

    // Unknown numbers and a value of another type mean 100 %.
    WriteRegistry([](RegistryKey& key) { key.WriteInteger(QStringLiteral("ViewSize"), 175); });
    EXPECT_EQ(store.Read().view, ViewSize::Percent100);
    WriteRegistry([](RegistryKey& key) {
        key.WriteString(QStringLiteral("ViewSize"), QStringLiteral("200"));
    });
    // The text "200" is not converted, although the number 200 would be a known size. It counts as
    // a wrong type and gives the one reported error.
    EXPECT_EQ(store.Read().view, ViewSize::Percent100);
    EXPECT_EQ(store.ReadErrors().size(), 1);
}

// The INI counterpart of the registry test above. It also checks that a comment line inside the
// section outlives a save, and that the number is written in decimal.
TEST_F(WindowSettingsTest, ViewSizeIsWrittenOnceChosenAndReadBackInTheIni)
{
    const QByteArray profile = ProfileSection(1, QStringLiteral("Box"));
    WriteIni(profile + "[Window]\r\nHideOsd=0\r\n; kept\r\n");
    ASSERT_EQ(profiles.LoadAllProfiles(), 1);
    WindowSettings s;
    ASSERT_TRUE(store.Save(s));
    EXPECT_FALSE(ReadFile(IniPath()).contains("ViewSize"));

    s.view = ViewSize::TvAspect;
    ASSERT_TRUE(store.Save(s));
    const QByteArray written = ReadFile(IniPath());
    EXPECT_TRUE(written.contains("; kept\r\n")) << written.constData();
    // The line break in front ties the match to the start of a line; without it VFDViewSize=43,
    // the viewer's own key, would match as well.
    EXPECT_TRUE(written.contains("\r\nViewSize=43\r\n")) << written.constData();
    EXPECT_FALSE(QFileInfo::exists(RegPath()));
    EXPECT_EQ(store.Read().view, ViewSize::TvAspect);

    s.view = ViewSize::Percent200;
    ASSERT_TRUE(store.Save(s));
    EXPECT_TRUE(ReadFile(IniPath()).contains("\r\nViewSize=200\r\n"));
    EXPECT_EQ(store.Read().view, ViewSize::Percent200);

    // Three kinds of unusable value: not a number, a number that stands for no size, and nothing
    // after the equals sign. Each reads as 100 %.
    for (const char* junk : {"ViewSize=x", "ViewSize=99", "ViewSize="}) {
        WriteIni(profile + "[Window]\r\n" + junk + "\r\n");
        EXPECT_EQ(store.Read().view, ViewSize::Percent100) << junk;
    }
}

// Runs the whole path from the menu to the file and back. The file is checked while the first
// window is still open, so the choice has to be stored when the action is triggered and not at the
// close.
TEST_F(WindowSettingsTest, TheViewMenuChoiceIsStoredAndComesBackAtTheNextStart)
{
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    Start();
    EXPECT_TRUE(Child<QAction>("Menu_View_100")->isChecked());
    Child<QAction>("Menu_View_TvAspect")->trigger();
    EXPECT_TRUE(ReadFile(IniPath()).contains("\r\nViewSize=43\r\n"));
    // The first window has to be gone before the second start, so that what the second one shows
    // comes from the file. The actions are looked up anew afterwards, because those of the first
    // window are destroyed with it.
    window.reset();

    MainWindow& again = Start();
    EXPECT_EQ(again.CurrentViewSize(), ViewSize::TvAspect);
    EXPECT_TRUE(Child<QAction>("Menu_View_TvAspect")->isChecked());
    EXPECT_FALSE(Child<QAction>("Menu_View_100")->isChecked());
    EXPECT_EQ(again.centralWidget()->size(), QSize(991 + 48, 808));
}

TEST_F(WindowSettingsTest, AutoReconnectAndPositionRoundTripInBothStores)
{
    // Runs the same steps against each store. Both files are removed first, so that the registry
    // pass does not find the INI of the pass before it.
    for (const bool iniStore : {true, false}) {
        SCOPED_TRACE(iniStore ? "INI" : "registry");
        QFile::remove(IniPath());
        QFile::remove(RegPath());
        if (iniStore)
            WriteIni(ProfileSection(1, QStringLiteral("Box")));
        // Confirms that the pass runs on the store it means to: the INI holds one profile, and
        // with neither file there are none to load.
        ASSERT_EQ(profiles.LoadAllProfiles() > 0, iniStore);

        // Missing values: off, and no position of its own.
        WindowSettings empty = store.Read();
        EXPECT_FALSE(empty.autoReconnect);
        EXPECT_FALSE(empty.position.has_value());

        // The position has a call of its own. Save is given settings without a position and still
        // must not clear a stored one.
        WindowSettings s;
        s.autoReconnect = true;
        ASSERT_TRUE(store.Save(s));
        ASSERT_TRUE(store.SavePosition(QPoint(-40, 1300)));
        if (iniStore) {
            const QByteArray text = ReadFile(IniPath());
            EXPECT_TRUE(text.contains("\r\nAutoReconnect=1\r\n")) << text.constData();
            EXPECT_TRUE(text.contains("\r\nLeft=-40\r\nTop=1300\r\n")) << text.constData();
        } else {
            const QString text = RegistryText(RegPath());
            EXPECT_TRUE(text.contains(QStringLiteral("\r\n\"AutoReconnect\"=dword:00000001\r\n")))
                << text.toStdString();
            // A registry dword has no sign, so -40 is stored as its 32-bit two's complement,
            // 0x100000000 - 40 = 0xffffffd8. Reading has to turn it back into -40. The other value
            // is plain: 1300 = 0x514.
            EXPECT_TRUE(text.contains(QStringLiteral("\r\n\"Left\"=dword:ffffffd8\r\n"
                                                     "\"Top\"=dword:00000514\r\n")))
                << text.toStdString();
        }
        const WindowSettings back = store.Read();
        EXPECT_TRUE(back.autoReconnect);
        EXPECT_EQ(back.position, QPoint(-40, 1300));

        // Turning the setting off must be written too, not treated as a default that can be left
        // out.
        s.autoReconnect = false;
        ASSERT_TRUE(store.Save(s));
        EXPECT_FALSE(store.Read().autoReconnect);
        EXPECT_EQ(store.Read().position, QPoint(-40, 1300)); // only the close moves it
    }
}

// Two programs share one store and each holds settings it read earlier. A save may write only what
// differs from what that program last read or wrote; otherwise it would put old values back over
// the other program's changes.
TEST_F(WindowSettingsTest, EachProgramWritesOnlyTheSettingsItChanged)
{
    for (const bool iniStore : {true, false}) {
        SCOPED_TRACE(iniStore ? "INI" : "registry");
        QFile::remove(IniPath());
        QFile::remove(RegPath());
        if (iniStore) {
            WriteIni(ProfileSection(1, QStringLiteral("Box")) +
                     ProfileSection(2, QStringLiteral("Den")) +
                     "[Window]\r\nAutoReconnect=0\r\nMinimizeToTray=0\r\n"
                     "CurrentConnectionProfile=1\r\n");
        } else {
            // The registry pass needs two stored profiles as well, so that profile number 2 is
            // valid. They are saved through a separate store object, so neither program's own
            // store has seen them before it loads.
            ProfileStore seed(IniPath(), RegPath());
            seed.SetProfiles({ConnectionProfile{}, ConnectionProfile{}});
            ASSERT_TRUE(seed.SaveAllProfiles());
            WriteRegistry([](RegistryKey& key) {
                key.WriteInteger(QStringLiteral("AutoReconnect"), 0);
                key.WriteInteger(QStringLiteral("MinimizeToTray"), 0);
                key.WriteInteger(QStringLiteral("CurrentConnectionProfile"), 1);
            });
        }
        // Both programs running, each with what it read at its start.
        ProfileStore kaveloProfiles(IniPath(), RegPath());
        WindowSettingsStore kavelo(kaveloProfiles);
        ProfileStore viewerProfiles(IniPath(), RegPath());
        viewerProfiles.SetKeepsRemoteImageIndex(false);
        VfdSettingsStore viewer(viewerProfiles);
        ASSERT_EQ(kaveloProfiles.LoadAllProfiles(), 2);
        ASSERT_EQ(viewerProfiles.LoadAllProfiles(), 2);
        // Both reads have to come before the first save. They are the state that each later save
        // is compared with, and the viewer's becomes outdated as soon as Kavelo saves.
        WindowSettings k = kavelo.Read();
        const VfdSettings v = viewer.Read();
        ASSERT_FALSE(v.autoReconnect);

        // Kavelo: Reconnect automatically, Minimize To Tray, the second profile.
        k.autoReconnect = true;
        k.minimizeToTray = true;
        k.currentConnectionProfile = 2;
        ASSERT_TRUE(kavelo.Save(k));
        // The viewer saves (Connect, or File > Exit) with one change of its own.
        ASSERT_TRUE(viewer.Save(QStringLiteral(".png"), 0, false, ViewSize::Percent150, false));
        // Kavelo saves again, still with the screenshot format it read.
        ASSERT_TRUE(kavelo.Save(k));

        if (iniStore) {
            const QByteArray text = ReadFile(IniPath());
            // Compares the section to its end, so order and stray keys count too. Keys that were
            // there keep their places and take new values, and missing ones are appended. The
            // viewer passed both of its flags as off, as at its start, yet they stay 1 here.
            // ViewSize is absent because Kavelo's view is still the default.
            EXPECT_EQ(text.mid(text.indexOf("[Window]")),
                      "[Window]\r\nAutoReconnect=1\r\nMinimizeToTray=1\r\n"
                      "CurrentConnectionProfile=2\r\nHideOsd=0\r\nBGColor=0\r\n"
                      "ScreenshotFormat=.png\r\nVFDViewSize=150\r\n");
        } else {
            const QString text = RegistryText(RegPath());
            // Here the lines are checked one by one, since the file also holds the profiles. The
            // line breaks around each make it match a whole line.
            for (const char* line :
                 {"\"AutoReconnect\"=dword:00000001", "\"MinimizeToTray\"=dword:00000001",
                  "\"CurrentConnectionProfile\"=dword:00000002", "\"ScreenshotFormat\"=\".png\"",
                  "\"VFDViewSize\"=dword:00000096"})
                EXPECT_TRUE(text.contains(QStringLiteral("\r\n%1\r\n").arg(QLatin1String(line))))
                    << line << "\n"
                    << text.toStdString();
        }
        // And each program finds what the other changed.
        EXPECT_TRUE(viewer.Read().autoReconnect);
        // Kavelo's settings in memory still have an empty screenshot format, so this holds only if
        // its second save left the value alone.
        EXPECT_EQ(kavelo.Read().screenshotFormat, QStringLiteral(".png"));
    }
}

// Both programs read their settings alike: a registry value of the wrong type reads as unset,
// the rest is read, and each such value is reported by name.
TEST_F(WindowSettingsTest, BothProgramsReportRegistryValuesOfTheWrongType)
{
    // Each program has its own position and view size and shares the other values. In both
    // positions the left value is text and the top one a valid number, so half a position must
    // read as none. The two view sizes differ, so that reading the other program's key would show.
    WriteRegistry([](RegistryKey& key) {
        key.WriteInteger(QStringLiteral("ScreenshotFormat"), 5);
        key.WriteString(QStringLiteral("CurrentConnectionProfile"), QStringLiteral("2"));
        key.WriteString(QStringLiteral("MinimizeToTray"), QStringLiteral("1"));
        key.WriteString(QStringLiteral("AutoReconnect"), QStringLiteral("1"));
        key.WriteString(QStringLiteral("Left"), QStringLiteral("10"));
        key.WriteInteger(QStringLiteral("Top"), 20);
        key.WriteString(QStringLiteral("VfdLeft"), QStringLiteral("10"));
        key.WriteInteger(QStringLiteral("VfdTop"), 20);
        key.WriteInteger(QStringLiteral("ViewSize"), 150);
        key.WriteInteger(QStringLiteral("VFDViewSize"), 200);
    });
    // Builds the expected messages in the order given. The comparisons below therefore also fix
    // the order in which the values are reported: Left comes last for Kavelo, VfdLeft first for
    // the viewer.
    auto wrongType = [](const QStringList& names) {
        QStringList errors;
        for (const QString& name : names)
            errors << QStringLiteral("Invalid data type for '%1'").arg(name);
        return errors;
    };

    const WindowSettings k = store.Read();
    EXPECT_TRUE(k.screenshotFormat.isEmpty());
    EXPECT_FALSE(k.currentConnectionProfile.has_value());
    EXPECT_FALSE(k.minimizeToTray.has_value());
    EXPECT_FALSE(k.autoReconnect);
    EXPECT_FALSE(k.position.has_value());
    EXPECT_EQ(k.view, ViewSize::Percent150);
    EXPECT_EQ(
        store.ReadErrors(),
        wrongType({QStringLiteral("ScreenshotFormat"), QStringLiteral("CurrentConnectionProfile"),
                   QStringLiteral("MinimizeToTray"), QStringLiteral("AutoReconnect"),
                   QStringLiteral("Left")}));

    VfdSettingsStore viewer(profiles);
    const VfdSettings v = viewer.Read();
    EXPECT_TRUE(v.screenshotFormat.isEmpty());
    EXPECT_FALSE(v.currentConnectionProfile.has_value());
    EXPECT_FALSE(v.minimizeToTray.has_value());
    EXPECT_FALSE(v.autoReconnect);
    EXPECT_FALSE(v.position.has_value());
    EXPECT_EQ(v.view, ViewSize::Percent200);
    EXPECT_EQ(viewer.ReadErrors(),
              wrongType({QStringLiteral("VfdLeft"), QStringLiteral("ScreenshotFormat"),
                         QStringLiteral("CurrentConnectionProfile"),
                         QStringLiteral("MinimizeToTray"), QStringLiteral("AutoReconnect")}));

    // A read without such values has none to report.
    QFile::remove(RegPath());
    // The list of errors belongs to the latest read. Both stores reported five errors before, and
    // these must be gone now rather than added to.
    store.Read();
    viewer.Read();
    EXPECT_TRUE(store.ReadErrors().isEmpty());
    EXPECT_TRUE(viewer.ReadErrors().isEmpty());
}

// A first save into an empty store writes each program's values in the order the programs
// before this one did, in both stores.
TEST_F(WindowSettingsTest, AFirstSaveWritesTheValuesInTheirUsualOrder)
{
    // Every value differs from its default where the default would leave its line out; with the
    // view at 100 %, for instance, there would be no ViewSize line to place.
    WindowSettings k;
    k.screenshotFormat = QStringLiteral(".png");
    k.currentConnectionProfile = 1;
    k.minimizeToTray = true;
    k.view = ViewSize::Percent150;
    k.autoReconnect = true;
    // A failed ASSERT returns from the function it is in, so here it leaves this lambda and not
    // the test. The viewer store is made anew for each call, so it carries nothing over from the
    // registry pass to the INI pass.
    const auto saveBoth = [&] {
        VfdSettingsStore viewer(profiles);
        ASSERT_TRUE(store.Save(k));
        ASSERT_TRUE(viewer.Save(QStringLiteral(".jpg"), 0, true, ViewSize::Percent200, true));
    };

    saveBoth();
    // The whole file is compared. Kavelo saves .png first and the viewer then replaces it with
    // .jpg, which keeps its place as the third value. The INI below has its own order, where the
    // format comes sixth.
    EXPECT_EQ(RegistryText(RegPath()),
              QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Sorbel\\Kavelo]\r\n"
                             "\"HideOsd\"=dword:00000000\r\n\"BGColor\"=dword:00000000\r\n"
                             "\"ScreenshotFormat\"=\".jpg\"\r\n"
                             "\"CurrentConnectionProfile\"=dword:00000001\r\n"
                             "\"MinimizeToTray\"=dword:00000001\r\n"
                             "\"ViewSize\"=dword:00000096\r\n\"AutoReconnect\"=dword:00000001\r\n"
                             "\"VFDViewSize\"=dword:000000c8\r\n\r\n"));

    // The registry file goes first, so that the second pass is a first save into an INI with no
    // [Window] section and no leftovers beside it.
    QFile::remove(RegPath());
    WriteIni(ProfileSection(1, QStringLiteral("Box")));
    saveBoth();
    const QByteArray ini = ReadFile(IniPath());
    EXPECT_EQ(ini.mid(ini.indexOf("[Window]")),
              "[Window]\r\nHideOsd=0\r\nBGColor=0\r\nCurrentConnectionProfile=1\r\n"
              "MinimizeToTray=1\r\nAutoReconnect=1\r\nScreenshotFormat=.jpg\r\nViewSize=150\r\n"
              "VFDViewSize=200\r\n");
}

// Set by the user in either store; the test above shows that no save writes it.
TEST_F(WindowSettingsTest, TheShareAddressComesFromTheStoreInUseElseEveryAddress)
{
    // With neither store there is still a usable answer: port 8413 on every IPv4 address. An IPv6
    // address is written in brackets to keep its own colons apart from the one before the port.
    EXPECT_EQ(store.ReadShareAddress(), QStringLiteral("0.0.0.0:8413"));
    WriteRegistry([](RegistryKey& key) {
        key.WriteString(QStringLiteral("ShareAddress"), QStringLiteral("[::1]:9000"));
    });
    EXPECT_EQ(store.ReadShareAddress(), QStringLiteral("[::1]:9000"));
    // The registry value from the step above is still there, so this shows that the INI takes over
    // as soon as it exists.
    WriteIni("[Window]\r\nShareAddress=127.0.0.1:8500\r\n");
    EXPECT_EQ(store.ReadShareAddress(), QStringLiteral("127.0.0.1:8500"));
}

// Stored profile numbers count from 1, list indexes from 0. Any number from 1 to the count gives
// the number less one, so 3 of 3 gives 2; anything else, or no number, gives the first profile.
TEST(WindowSettingsProfileIndex, NamesALoadedProfileOrTheFirst)
{
    struct Case {
        std::optional<qint32> stored;
        int count;
        int index;
    };
    // Goes past both ends of the range: 0 and -7 lie below it, 4 of 3 and 2 of 1 above it. The
    // last is what remains when profiles were deleted after the number was stored.
    const Case cases[] = {
        {std::nullopt, 3, 0}, {1, 3, 0}, {2, 3, 1}, {3, 3, 2}, {4, 3, 0}, {0, 3, 0},
        {-7, 3, 0},           {2, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(WindowSettingsStore::ProfileIndex(c.stored, c.count), c.index)
            << c.stored.value_or(-99) << " of " << c.count;
}

} // namespace
