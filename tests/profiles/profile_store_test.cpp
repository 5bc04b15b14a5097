/*
 * Checks how ProfileStore keeps a list of connection profiles in one of two places, an INI file or
 * a registry file, and how PasswordHash turns a password into the stored number. The fixture gives
 * each test its own temporary folder, and each Store() call makes a new object over the same two
 * paths, so a test can write with one object and read back with another. An existing INI takes
 * precedence over the registry, so tests that want the registry must not have an INI at that
 * moment. Many tests compare the bytes of a file before and after a call to show what it left
 * alone.
 */
#include "platform/ini_file.h"
#include "platform/registry_key.h"
#include "profiles/profile_store.h"
#include "protocol/crc32.h"
#include "store_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ConnectionProfile Sample(int n)
{
    ConnectionProfile p;
    p.profileName = QStringLiteral("Box %1").arg(n);
    p.tfirInUse = n % 2;
    p.tfirIp = QStringLiteral("192.168.1.%1").arg(100 + n);
    p.tfirPort = 1500 + n;
    p.tfirTimeout = 2 + n;
    p.tfirRetries = 4 + n;
    p.tfirRemoteMode = 2;
    p.tfirPowerOnMode = 3;
    p.tfirPingIp = QStringLiteral("192.168.1.%1").arg(10 + n);
    p.tfirPingMac = QStringLiteral("00:11:22:33:44:%1").arg(n, 2, 10, QLatin1Char('0'));
    p.toppyIp = QStringLiteral("192.168.1.%1").arg(10 + n);
    p.toppyPort = 2413;
    p.toppyVfdPort = 2415;
    p.bootTimeout = 30;
    p.bootRetries = 5;
    // The high bit is set, so the hash is negative when it is written as a signed 32-bit number;
    // each round trip thereby tests the sign conversion too.
    p.pwdHash = 0xF0000000u + n;
    p.remoteImageIndex = n % 4;
    p.kaveloTimeout = 60;
    return p;
}

// Neither the INI nor the registry file exists when a test begins. The folder and its contents go
// when the fixture is destroyed.
class ProfileStoreTest : public ::testing::Test {
protected:
    QString IniPath() const { return dir.filePath(QStringLiteral("KaveloProfiles.ini")); }
    QString RegPath() const { return dir.filePath(QStringLiteral("config/Sorbel/Kavelo.reg")); }
    // No shared INI is passed here; the test of the shared file builds its stores itself.
    ProfileStore Store() const { return ProfileStore(IniPath(), RegPath()); }

    // Changes single values and leaves the others in the file, which lets a test store complete
    // profiles first and then spoil one value.
    void WriteRegistry(const std::function<void(RegistryKey&)>& fill)
    {
        WriteRegistryValues(RegPath(), fill);
    }
    // SaveAllProfiles writes to whichever place is the store at that moment, so an INI left behind
    // would take the list; the first assertion catches that. A failed ASSERT leaves this helper,
    // not the calling test.
    void StoreInRegistry(const QList<ConnectionProfile>& list)
    {
        ProfileStore s = Store();
        s.SetProfiles(list);
        ASSERT_FALSE(s.ProfilesIniExists());
        ASSERT_TRUE(s.SaveAllProfiles());
    }

    QTemporaryDir dir;
};

TEST(PasswordHash, IsCrc32Mpeg2OfTheAnsiBytes)
{
    quint32 hash = 1;
    ASSERT_TRUE(PasswordHash(QStringLiteral("123456789"), &hash));
    EXPECT_EQ(hash, 0x0376E6E7u); // the published check value

    // An empty password gives 0 and not the CRC of no bytes, which would be the start value
    // 0xFFFFFFFF. The variable still holds the previous hash, so the 0 must have been written by
    // this call.
    ASSERT_TRUE(PasswordHash(QString(), &hash));
    EXPECT_EQ(hash, 0u);

    // The euro sign is the single byte 0x80 in the 8-bit form.
    const Crc32Table table = Crc32BuildTable(0x04C11DB7);
    ASSERT_TRUE(PasswordHash(QStringLiteral("a\u20ACb"), &hash));
    // The literal is split after \x80 because a hexadecimal escape takes in as many hex digits as
    // follow, and the letter b is one. The length 3 confirms one byte for the euro sign.
    EXPECT_EQ(hash, Crc32Update(table, 0xFFFFFFFF,
                                "a\x80"
                                "b",
                                3));
}

TEST(PasswordHash, RefusesMoreThanFiftyBytes)
{
    quint32 hash = 7;
    QString error;
    // The limit is inclusive: fifty ASCII characters are fifty bytes and pass, one more fails and
    // fills the error text.
    EXPECT_TRUE(PasswordHash(QString(50, QLatin1Char('x')), &hash, &error));
    EXPECT_FALSE(PasswordHash(QString(51, QLatin1Char('x')), &hash, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ProfileNames, NumberHasAtLeastTwoDigits)
{
    // Indexes start at 0 and section numbers at 1. Two digits are a minimum and not a fixed width,
    // so index 99 gives 100 with three.
    EXPECT_EQ(ProfileStore::SectionName(0), QStringLiteral("ConnectionProfile_01"));
    EXPECT_EQ(ProfileStore::SectionName(6), QStringLiteral("ConnectionProfile_07"));
    EXPECT_EQ(ProfileStore::SectionName(99), QStringLiteral("ConnectionProfile_100"));
}

TEST_F(ProfileStoreTest, RoundTripsThroughBothStores)
{
    const QList<ConnectionProfile> list = {Sample(1), Sample(2), Sample(3)};
    StoreInRegistry(list);
    ProfileStore fromRegistry = Store();
    EXPECT_EQ(fromRegistry.LoadAllProfiles(), 3);
    EXPECT_EQ(fromRegistry.Profiles(), list);

    ASSERT_TRUE(fromRegistry.ExportProfilesToIni());
    // The paths are the same as before, but the export has created the INI, so this new object
    // reads from there and no longer from the registry.
    ProfileStore fromIni = Store();
    ASSERT_TRUE(fromIni.ProfilesIniExists());
    EXPECT_EQ(fromIni.LoadAllProfiles(), 3);
    EXPECT_EQ(fromIni.Profiles(), list);
}

TEST_F(ProfileStoreTest, IniNumbersAreSignedDecimalAndReadBackUnsigned)
{
    // An empty file is enough to make the INI the store; without it SaveProfile would write to the
    // registry.
    WriteFile(IniPath(), "");
    ProfileStore s = Store();
    ConnectionProfile p = Sample(0); // pwdHash 0xF0000000
    ASSERT_TRUE(s.SaveProfile(0, p));
    const QByteArray text = ReadFile(IniPath());
    // 0xF0000000 is 4026531840, and less 4294967296 that is -268435456. The line end in the
    // pattern makes sure that no further digits follow.
    EXPECT_TRUE(text.contains("PwdHash=-268435456\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("TFIRInUse=0\r\n"));
    // The spelling of this key is part of the stored format and is the same in the registry. Under
    // another spelling, values saved earlier would not be found.
    EXPECT_TRUE(text.contains("BootRetires=5\r\n"));

    ConnectionProfile back;
    ASSERT_EQ(s.LoadProfile(0, back), ProfileStore::LoadResult::Loaded);
    EXPECT_EQ(back.pwdHash, 0xF0000000u);
    EXPECT_EQ(back, p);
}

TEST_F(ProfileStoreTest, IniDefaultsForMissingAndNonNumericKeys)
{
    // A timeout that is not a number takes its default, 120. The port shows that hexadecimal is
    // read as well: 0x600 is 1536. Keys that are absent take the defaults listed below.
    WriteFile(IniPath(),
              "[ConnectionProfile_01]\r\nName=Only\r\nKaveloTimeout=abc\r\nTFIRPort=0x600\r\n");
    ProfileStore s = Store();
    ASSERT_EQ(s.LoadAllProfiles(), 1);
    const ConnectionProfile& p = s.Profile(0);
    EXPECT_EQ(p.profileName, QStringLiteral("Only"));
    EXPECT_EQ(p.toppyIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.toppyPort, 1413);
    EXPECT_EQ(p.toppyVfdPort, 1415);
    EXPECT_FALSE(p.tfirInUse);
    EXPECT_EQ(p.tfirIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.tfirPort, 0x600);
    EXPECT_EQ(p.tfirTimeout, 1u);
    EXPECT_EQ(p.tfirRetries, 3u);
    EXPECT_EQ(p.tfirRemoteMode, 5);
    EXPECT_EQ(p.tfirPowerOnMode, 0);
    EXPECT_EQ(p.tfirPingIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.tfirPingMac, QStringLiteral("00:00:00:00:00:00"));
    EXPECT_EQ(p.bootTimeout, 25u);
    EXPECT_EQ(p.bootRetries, 3u);
    EXPECT_EQ(p.kaveloTimeout, 120u);
    EXPECT_EQ(p.pwdHash, 0u);
    EXPECT_EQ(p.remoteImageIndex, 0);
}

// Loading counts up from profile 01 and stops at the first number that is missing. With 01, 02 and
// 04 present the result is 2, and the last section is not reached.
TEST_F(ProfileStoreTest, GapEndsTheList)
{
    // INI: sections 01, 02 and 04.
    WriteFile(IniPath(), "[ConnectionProfile_01]\r\nName=a\r\n[ConnectionProfile_02]\r\nName=b\r\n"
                         "[ConnectionProfile_04]\r\nName=d\r\n");
    ProfileStore ini = Store();
    EXPECT_EQ(ini.LoadAllProfiles(), 2);
    // With the INI gone the registry becomes the store, which StoreInRegistry insists on.
    QFile::remove(IniPath());

    // Registry: the same gap.
    StoreInRegistry({Sample(1), Sample(2), Sample(3), Sample(4)});
    ProfileStore s = Store();
    // Index 2 is the third profile. EraseProfile does not move the fourth one down, so the gap
    // stays and hides it from the next load.
    ASSERT_TRUE(s.EraseProfile(2));
    EXPECT_EQ(s.LoadAllProfiles(), 2);
    EXPECT_EQ(s.Profile(1), Sample(2));
}

TEST_F(ProfileStoreTest, LoadsAtMostOneHundredProfiles)
{
    QList<ConnectionProfile> list;
    // One more than the limit. Saving does not apply the limit, as the name value of profile 101
    // below proves; loading does, and ends with index 99, which is Sample(99).
    for (int i = 0; i < 101; ++i)
        list.append(Sample(i));
    StoreInRegistry(list);
    RegistryKey key(ProfileStore::kRegistryKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    EXPECT_TRUE(key.ValueExists(QStringLiteral("ConnectionProfile_07_Name")));
    EXPECT_TRUE(key.ValueExists(QStringLiteral("ConnectionProfile_100_Name")));
    EXPECT_TRUE(key.ValueExists(QStringLiteral("ConnectionProfile_101_Name")));

    ProfileStore s = Store();
    EXPECT_EQ(s.LoadAllProfiles(), ProfileStore::kMaxProfiles);
    EXPECT_EQ(s.Profiles().last(), Sample(99));
}

TEST_F(ProfileStoreTest, MigratesTheOldMacValuesOfTheRegistry)
{
    // Builds a profile in the older layout, which has UseToppyMAC and ToppyMAC but no ping address
    // or ping MAC. The two IP addresses differ so that the test can tell which one the ping
    // address is taken from.
    WriteRegistry([](RegistryKey& k) {
        auto v = [](const char* f) {
            return QStringLiteral("ConnectionProfile_01_") + QLatin1String(f);
        };
        k.WriteString(v("Name"), QStringLiteral("old"));
        k.WriteString(v("ToppyIP"), QStringLiteral("10.0.0.5"));
        k.WriteString(v("TFIRIP"), QStringLiteral("10.0.0.9"));
        // A required number that is absent would stop the load, so these are filled in.
        // ToppyVFDPort and PwdHash are left out and must come back as 1415 and 0.
        for (const char* f : {"ToppyPort", "TFIRInUse", "TFIRPort", "TFIRTimeout", "TFIRRetries",
                              "TFIRRemoteMode", "BootTimeout", "BootRetires", "KaveloTimeout"})
            k.WriteInteger(v(f), 1);
        k.WriteInteger(v("UseToppyMAC"), 0); // its value is not looked at
        k.WriteString(v("ToppyMAC"), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    });
    ProfileStore s = Store();
    ASSERT_EQ(s.LoadAllProfiles(), 1);
    // The ping address comes from ToppyIP, not from TFIRIP, which holds 10.0.0.9.
    EXPECT_EQ(s.Profile(0).tfirPingIp, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(s.Profile(0).tfirPingMac, QStringLiteral("aa:bb:cc:dd:ee:ff"));
    EXPECT_EQ(s.Profile(0).toppyVfdPort, 1415);
    EXPECT_EQ(s.Profile(0).pwdHash, 0u);

    // Saved once, the new values answer and the old ones are ignored.
    {
        ConnectionProfile edited = s.Profile(0);
        edited.tfirPingMac = QStringLiteral("01:02:03:04:05:06");
        s.SetProfile(0, edited);
    }
    ASSERT_TRUE(s.SaveAllProfiles());
    ProfileStore again = Store();
    ASSERT_EQ(again.LoadAllProfiles(), 1);
    EXPECT_EQ(again.Profile(0).tfirPingMac, QStringLiteral("01:02:03:04:05:06"));

    // Erasing removes the old values too.
    ASSERT_TRUE(again.EraseProfile(0));
    RegistryKey key(ProfileStore::kRegistryKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    EXPECT_TRUE(key.ValueNames().isEmpty()) << key.ValueNames().join(',').toStdString();
}

TEST_F(ProfileStoreTest, MigrationRuleInTheIni)
{
    // The MAC that results depends on which keys are present. Without old keys, or with
    // UseToppyMAC but no ToppyMAC, it is the all-zero default; with both, the old MAC is taken
    // over. In the last row TFIRPingIP marks the profile as already converted, so the old MAC is
    // ignored, and the absent new MAC reads as empty rather than as the default.
    struct Case {
        const char* body;
        const char* mac;
    } cases[] = {
        {"", "00:00:00:00:00:00"},
        {"UseToppyMAC=1\r\nToppyMAC=aa:bb:cc:dd:ee:ff\r\n", "aa:bb:cc:dd:ee:ff"},
        {"UseToppyMAC=1\r\n", "00:00:00:00:00:00"},
        {"TFIRPingIP=1.2.3.4\r\nUseToppyMAC=1\r\nToppyMAC=aa:bb:cc:dd:ee:ff\r\n", ""},
    };
    for (const Case& c : cases) {
        WriteFile(IniPath(),
                  QByteArray("[ConnectionProfile_01]\r\nName=x\r\nToppyIP=5.6.7.8\r\n") + c.body);
        ProfileStore s = Store();
        ASSERT_EQ(s.LoadAllProfiles(), 1);
        EXPECT_EQ(s.Profile(0).tfirPingMac, QLatin1String(c.mac)) << c.body;
    }
}

TEST_F(ProfileStoreTest, RegistryReadErrorNamesTheValueAndStopsTheLoad)
{
    StoreInRegistry({Sample(1), Sample(2), Sample(3)});
    // Puts a string where a number belongs. The text would convert to a number, but the wrong
    // value type alone must count as a read error.
    WriteRegistry([](RegistryKey& k) {
        k.WriteString(QStringLiteral("ConnectionProfile_02_ToppyPort"), QStringLiteral("1413"));
    });
    // Taken after the value was spoiled, so the comparison below shows that a failed load neither
    // repairs nor rewrites the file.
    const QByteArray before = ReadFile(RegPath());

    ProfileStore s = Store();
    QString error;
    // The return value counts the profiles read before the error: the first one is kept, and the
    // third is not tried although it is intact.
    EXPECT_EQ(s.LoadAllProfiles(&error), 1);
    EXPECT_TRUE(error.contains(QStringLiteral("ConnectionProfile_02_ToppyPort")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("2")));

    // Filled with a recognizable profile to show that a read error leaves the caller's object as
    // it was, without fields from a partial read.
    ConnectionProfile untouched = Sample(9);
    EXPECT_EQ(s.LoadProfile(1, untouched), ProfileStore::LoadResult::ReadError);
    EXPECT_EQ(untouched, Sample(9));
    EXPECT_EQ(ReadFile(RegPath()), before);

    // A missing required number is a read error as well; missing optional ones take defaults.
    WriteRegistry(
        [](RegistryKey& k) { k.DeleteValue(QStringLiteral("ConnectionProfile_01_BootRetires")); });
    // LoadProfile reads the file again, so the same store object sees the deletion made after its
    // first load.
    EXPECT_EQ(s.LoadProfile(0, untouched, &error), ProfileStore::LoadResult::ReadError);
    EXPECT_TRUE(error.contains(QStringLiteral("ConnectionProfile_01_BootRetires")));
}

TEST_F(ProfileStoreTest, PortThatIsNoPortIsAReadErrorAndTheStoreIsLeftAlone)
{
    // A port that is present but unusable is an error, unlike a timeout, which would take its
    // default. 65536 and 0x10000 are the first values past the range, and an empty value counts as
    // unusable too. The message quotes the key and the value as they stand in the file.
    const struct {
        const char* line; // in profile 2 of the INI
        const char* message;
    } iniCases[] = {
        {"ToppyPort=70000", "'ToppyPort=70000' in [ConnectionProfile_02]"},
        {"ToppyPort=-1", "'ToppyPort=-1' in [ConnectionProfile_02]"},
        {"ToppyPort=abc", "'ToppyPort=abc' in [ConnectionProfile_02]"},
        {"ToppyVFDPort=65536", "'ToppyVFDPort=65536' in [ConnectionProfile_02]"},
        {"TFIRPort=0x10000", "'TFIRPort=0x10000' in [ConnectionProfile_02]"},
        {"TFIRPort=", "'TFIRPort=' in [ConnectionProfile_02]"},
    };
    for (const auto& c : iniCases) {
        SCOPED_TRACE(c.line);
        // The bad line sits in the middle profile, between two good ones, so the load must return
        // 1. The message counts profiles from 1, so index 1 is reported as profile 2.
        const QByteArray ini = QByteArray("[Window]\r\nCurrentConnectionProfile=2\r\n"
                                          "[ConnectionProfile_01]\r\nName=a\r\n"
                                          "[ConnectionProfile_02]\r\nName=b\r\n") +
                               c.line + "\r\n[ConnectionProfile_03]\r\nName=c\r\n";
        WriteFile(IniPath(), ini);
        ProfileStore s = Store();
        QString error;
        EXPECT_EQ(s.LoadAllProfiles(&error), 1);
        EXPECT_EQ(error, QStringLiteral("Connection profile 2 cannot be read: %1 is not a port "
                                        "number (0 to 65535)")
                             .arg(QLatin1String(c.message)));
        ConnectionProfile untouched = Sample(9);
        EXPECT_EQ(s.LoadProfile(1, untouched), ProfileStore::LoadResult::ReadError);
        EXPECT_EQ(untouched, Sample(9));
        // Saving after a load that stopped early succeeds but must not replace the unreadable
        // line. The line ends on both sides of the pattern make it match a whole line and not part
        // of a longer one.
        ASSERT_TRUE(s.SaveAllProfiles());
        EXPECT_TRUE(ReadFile(IniPath()).contains(QByteArray("\r\n") + c.line + "\r\n"));
    }
    // The range's ends are ports.
    WriteFile(IniPath(), "[ConnectionProfile_01]\r\nName=a\r\nToppyPort=0\r\nTFIRPort=65535\r\n"
                         "ToppyVFDPort=0xFFFF\r\n");
    ProfileStore ends = Store();
    ASSERT_EQ(ends.LoadAllProfiles(), 1);
    EXPECT_EQ(ends.Profile(0).toppyPort, 0);
    EXPECT_EQ(ends.Profile(0).tfirPort, 65535);
    EXPECT_EQ(ends.Profile(0).toppyVfdPort, 65535);
    QFile::remove(IniPath());

    for (const char* field : {"ToppyPort", "ToppyVFDPort", "TFIRPort"}) {
        // Cut to 16 bits these would become 4464 and 65535, which both look like ports, so the
        // range has to be checked on the full 32-bit value.
        for (const qint32 value : {70000, -1}) {
            SCOPED_TRACE(std::string(field) + " " + std::to_string(value));
            // Each combination starts from a new registry file; otherwise the value spoiled in the
            // previous round would still be there and could be the one reported.
            QFile::remove(RegPath());
            StoreInRegistry({Sample(1), Sample(2)});
            const QString name = QStringLiteral("ConnectionProfile_02_") + QLatin1String(field);
            WriteRegistry([&](RegistryKey& k) { k.WriteInteger(name, value); });
            const QByteArray before = ReadFile(RegPath());
            ProfileStore s = Store();
            QString error;
            EXPECT_EQ(s.LoadAllProfiles(&error), 1);
            EXPECT_EQ(error, QStringLiteral("Connection profile 2 cannot be read: '%1' is %2, not "
                                            "a port number (0 to 65535)")
                                 .arg(name)
                                 .arg(value));
            // The list in memory holds one profile and the file two. The save must neither drop
            // the second one nor alter its bad value.
            ASSERT_TRUE(s.SaveAllProfiles());
            EXPECT_EQ(ReadFile(RegPath()), before);
        }
    }
}

TEST_F(ProfileStoreTest, SaveWritesOnlyWhatThisCopyChanged)
{
    // The same steps run against both stores, so a difference between the two write paths shows up
    // under the trace name. Both files are removed first because an INI from the first round would
    // hide the registry.
    for (const bool iniStore : {true, false}) {
        SCOPED_TRACE(iniStore ? "INI" : "registry");
        QFile::remove(IniPath());
        QFile::remove(RegPath());
        if (iniStore) {
            WriteFile(IniPath(), "");
            ProfileStore seed = Store();
            seed.SetProfiles({Sample(1), Sample(2)});
            ASSERT_TRUE(seed.ExportProfilesToIni());
        } else {
            StoreInRegistry({Sample(1), Sample(2)});
        }
        // Kavelo and the viewer, both started before either saves.
        ProfileStore kavelo = Store();
        ProfileStore viewer = Store();
        // With this off, the viewer's copy holds 0 as picture index whatever the file says, so its
        // later save must not carry that 0 back.
        viewer.SetKeepsRemoteImageIndex(false);
        ASSERT_EQ(kavelo.LoadAllProfiles(), 2);
        ASSERT_EQ(viewer.LoadAllProfiles(), 2);

        // Profile(1) is the second one. The copy is edited and handed back through SetProfile,
        // which is how the store learns of a change.
        ConnectionProfile edited = kavelo.Profile(1);
        edited.toppyPort = 4000;
        edited.remoteImageIndex = 3;
        kavelo.SetProfile(1, edited);
        ASSERT_TRUE(kavelo.SaveAllProfiles());
        // The viewer's copy is older: saving it changes nothing of Kavelo's.
        const QByteArray afterKavelo = ReadFile(iniStore ? IniPath() : RegPath());
        // The viewer still holds port 2413 from before the other save. It has changed nothing
        // since loading, so the file must stay the same to the byte.
        ASSERT_TRUE(viewer.SaveAllProfiles());
        EXPECT_EQ(ReadFile(iniStore ? IniPath() : RegPath()), afterKavelo);

        // What the other copy changed goes in beside it.
        ProfileStore other = Store();
        ASSERT_EQ(other.LoadAllProfiles(), 2);
        ConnectionProfile renamed = kavelo.Profile(1);
        renamed.profileName = QStringLiteral("Den");
        kavelo.SetProfile(1, renamed);
        edited = other.Profile(1);
        edited.tfirIp = QStringLiteral("10.0.0.9");
        other.SetProfile(1, edited);
        ASSERT_TRUE(other.SaveAllProfiles());
        ASSERT_TRUE(kavelo.SaveAllProfiles());

        ProfileStore reload = Store();
        ASSERT_EQ(reload.LoadAllProfiles(), 2);
        // Starts from the seeded profile and adds the four edits, three made through one copy and
        // one through the other; all of them must have survived.
        ConnectionProfile expected = Sample(2);
        expected.toppyPort = 4000;
        expected.remoteImageIndex = 3;
        expected.profileName = QStringLiteral("Den");
        expected.tfirIp = QStringLiteral("10.0.0.9");
        EXPECT_EQ(reload.Profile(1), expected);
        EXPECT_EQ(reload.Profile(0), Sample(1));
        if (iniStore) {
            const QByteArray text = ReadFile(IniPath());
            // Changed values are replaced where they stand, so the keys keep their order within
            // the section.
            EXPECT_TRUE(text.contains("[ConnectionProfile_02]\r\nName=Den\r\n"
                                      "ToppyIP=192.168.1.12\r\nToppyPort=4000\r\n"))
                << text.constData();
            EXPECT_TRUE(text.contains("\r\nTFIRIP=10.0.0.9\r\n")) << text.constData();
        }
    }
}

TEST_F(ProfileStoreTest, ExportKeepsForeignContentAndSectionsBeyondTheList)
{
    // Has a comment, two unrelated sections and five profiles, while the list exported below has
    // three. Whatever the list does not cover must come through unchanged.
    const QByteArray foreign =
        "; my boxes\r\n[Window]\r\nHideOsd=1\r\n\r\n"
        "[ConnectionProfile_01]\r\nName=1\r\n[ConnectionProfile_02]\r\nName=2\r\n"
        "[ConnectionProfile_03]\r\nName=3\r\n[ConnectionProfile_04]\r\nName=4\r\n"
        "[ConnectionProfile_05]\r\nName=5\r\n[Other]\r\nkey=value\r\n";
    WriteFile(IniPath(), foreign);
    ProfileStore s = Store();
    s.SetProfiles({Sample(1), Sample(2), Sample(3)});
    ASSERT_TRUE(s.ExportProfilesToIni());

    const QByteArray after = ReadFile(IniPath());
    EXPECT_TRUE(
        after.startsWith("; my boxes\r\n[Window]\r\nHideOsd=1\r\n\r\n[ConnectionProfile_01]\r\n"));
    EXPECT_TRUE(
        after.contains("[ConnectionProfile_04]\r\nName=4\r\n[ConnectionProfile_05]\r\nName=5\r\n"
                       "[Other]\r\nkey=value\r\n"));
    ProfileStore reload = Store();
    // Sections 04 and 05 follow the exported three without a gap, so a new load finds five
    // profiles, the last with its old name.
    EXPECT_EQ(reload.LoadAllProfiles(), 5);
    EXPECT_EQ(reload.Profile(2), Sample(3));
    EXPECT_EQ(reload.Profile(4).profileName, QStringLiteral("5"));
}

TEST_F(ProfileStoreTest, ExportMakesTheIniTheStoreAndLeavesTheRegistry)
{
    StoreInRegistry({Sample(1)});
    const QByteArray registryBefore = ReadFile(RegPath());
    ProfileStore s = Store();
    ASSERT_EQ(s.LoadAllProfiles(), 1);
    // The export changes the place this same object works on: the edit saved further down goes to
    // the INI, and the registry file must keep its bytes.
    ASSERT_TRUE(s.ExportProfilesToIni());
    ASSERT_TRUE(s.ProfilesIniExists());

    {

        ConnectionProfile edited = s.Profile(0);

        edited.profileName = QStringLiteral("edited");

        s.SetProfile(0, edited);
    }
    ASSERT_TRUE(s.SaveProfile(0, s.Profile(0)));
    EXPECT_EQ(ReadFile(RegPath()), registryBefore);
    // A new object has no memory of the edit, so the name it finds must have come from the INI.
    ProfileStore reload = Store();
    ASSERT_EQ(reload.LoadAllProfiles(), 1);
    EXPECT_EQ(reload.Profile(0).profileName, QStringLiteral("edited"));
}

TEST_F(ProfileStoreTest, ImportKeepsRegistryProfilesBeyondTheList)
{
    StoreInRegistry({Sample(1), Sample(2), Sample(3), Sample(4)});
    WriteFile(IniPath(), "[ConnectionProfile_01]\r\nName=from ini\r\n");
    ProfileStore s = Store();
    // Returns 1 although the registry holds four profiles, because the INI is the store while it
    // exists.
    ASSERT_EQ(s.LoadAllProfiles(), 1);
    // Overwrites the registry profiles that the list covers, here the first, and leaves the
    // numbers after it in place instead of making the registry equal to the list.
    ASSERT_TRUE(s.ImportProfilesToRegistry());
    EXPECT_TRUE(s.ProfilesIniExists()); // the INI stays the store until deleted

    // Only with the INI gone can a new object show what the import did to the registry.
    ASSERT_TRUE(s.DeleteProfilesIni());
    ProfileStore reload = Store();
    ASSERT_EQ(reload.LoadAllProfiles(), 4);
    EXPECT_EQ(reload.Profile(0).profileName, QStringLiteral("from ini"));
    EXPECT_EQ(reload.Profile(3), Sample(4));
}

TEST_F(ProfileStoreTest, DeleteIniThenSavePutsTheListIntoTheRegistry)
{
    WriteFile(IniPath(), "");
    ProfileStore s = Store();
    s.SetProfiles({Sample(1), Sample(2)});
    ASSERT_TRUE(s.SaveAllProfiles());
    // The first save must have gone to the INI alone; otherwise the later check could pass on
    // values written here.
    ASSERT_FALSE(QFile::exists(RegPath()));

    ASSERT_TRUE(s.DeleteProfilesIni());
    EXPECT_FALSE(QFile::exists(IniPath()));
    // No profile has changed since the last save, yet the whole list has to be written, because
    // the store it now goes to is empty. Tracking changes alone would write nothing.
    ASSERT_TRUE(s.SaveAllProfiles());
    ProfileStore reload = Store();
    ASSERT_EQ(reload.LoadAllProfiles(), 2);
    EXPECT_EQ(reload.Profiles(), s.Profiles());
}

TEST_F(ProfileStoreTest, ReadOnlyIniIsNeverWritten)
{
    const QByteArray content = "[ConnectionProfile_01]\r\nName=locked\r\n";
    WriteFile(IniPath(), content);
    QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    ProfileStore s = Store();
    ASSERT_EQ(s.LoadAllProfiles(), 1);
    // Gives SaveAllProfiles something to write; without a change it could succeed by having
    // nothing to do.
    s.AppendProfile(Sample(2));
    EXPECT_FALSE(s.SaveAllProfiles());
    EXPECT_FALSE(s.ExportProfilesToIni());
    EXPECT_FALSE(s.SaveProfile(0, Sample(1)));
    EXPECT_FALSE(s.EraseProfile(0));
    EXPECT_EQ(ReadFile(IniPath()), content);
    // A refused write is not diverted to the registry either.
    EXPECT_FALSE(QFile::exists(RegPath()));
}

TEST_F(ProfileStoreTest, SharedIniIsReadOnlyAndGivesWayToTheOwnOne)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("share"))));
    const QString shared = dir.filePath(QStringLiteral("share/KaveloProfiles.ini"));
    const QByteArray content = "[ConnectionProfile_01]\r\nName=shared\r\n"
                               "[ConnectionProfile_02]\r\nName=second\r\n";
    WriteFile(shared, content);
    // The registry holds one profile and the shared INI two, so the count loaded below tells which
    // of them was used. The order is the own INI, then the shared one, then the registry.
    StoreInRegistry({Sample(1)});

    // Without an INI beside the program, the shared one is the store, and it takes no writes.
    ProfileStore s(IniPath(), RegPath(), shared);
    ASSERT_EQ(s.ProfilesIniPath(), shared);
    EXPECT_TRUE(s.ProfilesIniReadOnly());
    ASSERT_EQ(s.LoadAllProfiles(), 2);
    EXPECT_EQ(s.Profile(0).profileName, QStringLiteral("shared"));
    EXPECT_FALSE(s.SaveAllProfiles());
    EXPECT_FALSE(s.SaveProfile(0, Sample(3)));
    EXPECT_FALSE(s.EraseProfile(1));
    EXPECT_TRUE(s.DeleteProfilesIni()); // there is no own INI to delete
    EXPECT_EQ(ReadFile(shared), content);

    // Export creates the own INI beside the program, which is the store from then on.
    ASSERT_TRUE(s.ExportProfilesToIni());
    EXPECT_EQ(s.ProfilesIniPath(), IniPath());
    EXPECT_FALSE(s.ProfilesIniReadOnly());
    {
        ConnectionProfile edited = s.Profile(0);
        edited.profileName = QStringLiteral("mine");
        s.SetProfile(0, edited);
    }
    // Now goes to the own INI. The last comparison of the shared file covers this write as well.
    ASSERT_TRUE(s.SaveProfile(0, s.Profile(0)));
    ProfileStore reload(IniPath(), RegPath(), shared);
    ASSERT_EQ(reload.LoadAllProfiles(), 2);
    EXPECT_EQ(reload.Profile(0).profileName, QStringLiteral("mine"));
    EXPECT_EQ(ReadFile(shared), content);

    // Deletes the own INI and nothing else; the shared file is then the store again, still ahead
    // of the registry.
    ASSERT_TRUE(reload.DeleteProfilesIni());
    EXPECT_FALSE(QFile::exists(IniPath()));
    EXPECT_EQ(reload.ProfilesIniPath(), shared);
}

TEST_F(ProfileStoreTest, ExportThatCannotWriteSaysWhy)
{
    // The INI's folder is a file: nobody, root included, can create the INI there.
    const QString folder = dir.filePath(QStringLiteral("file"));
    WriteFile(folder, "x");
    const QString unwritable = folder + QStringLiteral("/KaveloProfiles.ini");
    // An empty list must fail as well: there is no profile to write, but the INI still could not
    // be created.
    for (const int count : {0, 2}) {
        ProfileStore s(unwritable, RegPath());
        for (int i = 1; i <= count; ++i)
            s.AppendProfile(Sample(i));
        QString error;
        EXPECT_FALSE(s.ExportProfilesToIni(&error)) << count;
        // The error has to name the path, so that the user can tell which place refused the file.
        EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    }
}

TEST_F(ProfileStoreTest, ViewerLeavesTheRemotePictureAlone)
{
    ConnectionProfile p = Sample(1);
    p.remoteImageIndex = 3;
    StoreInRegistry({p});

    ProfileStore viewer = Store();
    viewer.SetKeepsRemoteImageIndex(false);
    ASSERT_EQ(viewer.LoadAllProfiles(), 1);
    // The viewer sees the default 0 in place of the stored 3, so a save that wrote whole profiles
    // would wipe the value out.
    EXPECT_EQ(viewer.Profile(0).remoteImageIndex, 0);
    {
        ConnectionProfile edited = viewer.Profile(0);
        edited.profileName = QStringLiteral("renamed");
        viewer.SetProfile(0, edited);
    }
    // The rename must reach the file while the picture index stays as it is; the new object below
    // has the index enabled and reads both.
    ASSERT_TRUE(viewer.SaveAllProfiles());

    ProfileStore reload = Store();
    ASSERT_EQ(reload.LoadAllProfiles(), 1);
    EXPECT_EQ(reload.Profile(0).remoteImageIndex, 3);
    EXPECT_EQ(reload.Profile(0).profileName, QStringLiteral("renamed"));
}

} // namespace
