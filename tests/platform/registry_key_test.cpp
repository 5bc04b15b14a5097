/*
 * Tests RegistryKey, which keeps the values of a key in a .reg text file, by going through Open,
 * reads, writes and Close and then comparing what is on disk. Reads see the content found at Open
 * plus the object's own writes; the file changes at Close, so the tests look at it after that. For
 * the tests with a second process, this same executable is started again: main sees the arguments
 * and runs RunWriter or HoldLock in the child in place of the tests. The fixture gives each test a
 * temporary folder of its own.
 */
#include "platform/registry_key.h"
#include "store_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {

// The root is left out: in the file, the key stands under HKEY_CURRENT_USER. Case does not matter
// either, since the samples below spell it SOFTWARE or all in lower case and are still found.
const QString kKeyPath = u"Software\\Sorbel\\Kavelo"_s;
// Several values per set, so that a mix of two writers' sets can show up as a difference between
// them.
constexpr int kWriterValues = 20;
// Cycles count from 0, so the last counter a writer leaves behind is 49.
constexpr int kWriterCycles = 50;

// Pads to two digits: 0 gives Value_00 and 19 gives Value_19.
QString WriterValueName(int i)
{
    return u"Value_%1"_s.arg(i, 2, 10, QChar(u'0'));
}

// Child process: kWriterCycles times, write a complete set of values equal to its id, and its
// own cycle counter. Every snapshot it reads on the way must be one writer's complete set, and
// must hold the counter it wrote last (no save of the other writer lost it).
int RunWriter(const QString& file, int id)
{
    const QString counter = u"Writer_%1"_s.arg(id);
    for (int cycle = 0; cycle < kWriterCycles; ++cycle) {
        // A new object in each cycle, so that Open reads the file again and sees what the other
        // writer has saved since.
        RegistryKey key(kKeyPath, file);
        if (!key.Open()) {
            std::cerr << "open: " << key.LastError().toStdString() << "\n";
            return 1;
        }
        qint32 last = -1;
        // In cycle 0 there is no counter yet. From then on it must be the previous cycle: in cycle
        // 7 the file has to say 6, or the other writer's save has dropped ours.
        if (cycle > 0 && (!key.ReadInteger(counter, &last) || last != cycle - 1)) {
            std::cerr << "lost update in cycle " << cycle << "\n";
            return 1;
        }
        // The first writer to get here finds no key. Once the key exists the whole set must be
        // there, because a writer saves its values with a single Close.
        if (key.KeyExists()) {
            qint32 first = 0;
            for (int i = 0; i < kWriterValues; ++i) {
                qint32 value = 0;
                if (!key.ReadInteger(WriterValueName(i), &value) || (i > 0 && value != first)) {
                    std::cerr << "torn read in cycle " << cycle << "\n";
                    return 1;
                }
                // The first value sets what the others must equal. Whether it is 1 or 2 does not
                // matter, as either writer may have saved last.
                first = i == 0 ? value : first;
            }
        }
        for (int i = 0; i < kWriterValues; ++i)
            key.WriteInteger(WriterValueName(i), id);
        // Each writer has a counter name of its own, so the other one never writes it, and a wrong
        // number can only come from a lost save.
        key.WriteInteger(counter, cycle);
        if (!key.Close()) {
            std::cerr << "close: " << key.LastError().toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}

// Child process: takes the lock and keeps it until it is killed.
int HoldLock(const QString& lockPath)
{
    QLockFile lock(lockPath);
    if (!lock.lock())
        return 1;
    // endl flushes. Standard output is a pipe here, and without the flush the line could stay in
    // the buffer while getline blocks, leaving the parent to wait in vain.
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line); // the parent never answers: it kills us
    return 0;
}

class RegistryKeyTest : public ::testing::Test {
protected:
    // The folders config and Sorbel do not exist in the new temporary folder, so a first save also
    // has to create them.
    QString RegPath() const { return dir.filePath(u"config/Sorbel/Kavelo.reg"_s); }

    QTemporaryDir dir;
};

// Like a regedit export: other keys, values of other types with continuation lines.
const QString kExport = uR"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Other]
@="default text"
"Blob"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\
  18,19,1a
"Multi"=hex(7):61,00,62,00,00,00,00,00
"Big"=qword:0000000100000000

[HKEY_CURRENT_USER\SOFTWARE\Sorbel\Kavelo]
"ConnectionProfile_01_Name"="Living room"
"ConnectionProfile_01_ToppyPort"=dword:00000585
"Path"="C:\\Program Files\\Kavelo \"1\""
"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00

[HKEY_CURRENT_USER\Software\Sorbel\Kavelo\Sub]
"X"=dword:00000001

)"_s;

// Raw strings in the source have bare line feeds, while regedit files end lines with CR LF. The
// text passed in must not hold CR LF already, or the CR would be doubled.
QString Crlf(QString text)
{
    return text.replace(u"\n"_s, u"\r\n"_s);
}

TEST_F(RegistryKeyTest, DefaultFileFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so this
    // flag decides whether to put a value back. The environment is shared by the whole process,
    // later tests included.
    const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/conf");
    EXPECT_EQ(RegistryKey::DefaultFilePath(), "/somewhere/conf/Sorbel/Kavelo.reg");
    // The XDG rules ask for an absolute path, so a relative one counts as not set and the result
    // falls back to .config in the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(RegistryKey::DefaultFilePath(), QDir::homePath() + "/.config/Sorbel/Kavelo.reg");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryKey::DefaultFilePath(), QDir::homePath() + "/.config/Sorbel/Kavelo.reg");
    if (had)
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(RegistryKeyTest, RoundTripInRegeditFormat)
{
    {
        RegistryKey key(kKeyPath, RegPath());
        ASSERT_TRUE(key.Open());
        EXPECT_FALSE(key.KeyExists());
        key.WriteString("Name", uR"(C:\Temp "x" €)"_s);
        key.WriteInteger("Port", 1413);
        // A dword is written as 32 unsigned bits, so -2 becomes fffffffe and has to come back as
        // -2 further down.
        key.WriteInteger("Negative", -2);
        key.WriteBool("On", true);
        // The empty name is the key's default value, which the file shows as @ without quotes.
        key.WriteString("", "default");
        // Nothing is on disk yet: KeyExists already counts the writes waiting for Close.
        EXPECT_TRUE(key.KeyExists());
        EXPECT_TRUE(key.Close()) << key.LastError().toStdString();
    }
    // Compared as UTF-16LE with CR LF. Backslashes and quotes inside a string get a backslash in
    // front, and 1413 is 0x585, written with eight digits.
    EXPECT_EQ(Wide(ReadFile(RegPath())), Wide(Utf16LE(Crlf(uR"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Sorbel\Kavelo]
"Name"="C:\\Temp \"x\" €"
"Port"=dword:00000585
"Negative"=dword:fffffffe
"On"=dword:00000001
@="default"

)"_s))));

    RegistryKey key(kKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    QString text;
    qint32 number = 0;
    bool flag = false;
    // Lookups ignore case, while ValueNames below returns the names as they were first written, in
    // file order.
    EXPECT_TRUE(key.ReadString("name", &text));
    EXPECT_EQ(text, uR"(C:\Temp "x" €)"_s);
    EXPECT_TRUE(key.ReadInteger("PORT", &number));
    EXPECT_EQ(number, 1413);
    EXPECT_TRUE(key.ReadInteger("Negative", &number));
    EXPECT_EQ(number, -2);
    EXPECT_TRUE(key.ReadBool("On", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(key.ReadString("", &text));
    EXPECT_EQ(text, "default");
    EXPECT_EQ(key.ValueNames(), QStringList({"Name", "Port", "Negative", "On", ""}));
}

TEST_F(RegistryKeyTest, RegeditExportReadsAndSurvivesAWrite)
{
    WriteFile(RegPath(), Utf16LE(Crlf(kExport)));
    RegistryKey key(kKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    QString text;
    qint32 number = 0;
    EXPECT_TRUE(key.ReadString("connectionprofile_01_name", &text));
    EXPECT_EQ(text, "Living room");
    EXPECT_TRUE(key.ReadInteger("ConnectionProfile_01_ToppyPort", &number));
    EXPECT_EQ(number, 1413);
    EXPECT_TRUE(key.ReadString("Path", &text));
    EXPECT_EQ(text, R"(C:\Program Files\Kavelo "1")");
    // Expand is a hex(2) value, which ReadString refuses rather than decodes. X belongs to the
    // subkey Sub, so it is not a value of this key.
    EXPECT_FALSE(key.ReadString("Expand", &text));
    EXPECT_FALSE(key.ValueExists("X"));

    key.WriteInteger("ConnectionProfile_01_ToppyPort", 1414);
    key.WriteString("New", "v");
    ASSERT_TRUE(key.Close()) << key.LastError().toStdString();

    // The changed value on its line, the new one after the key's last value, all else as it was.
    const QString sub = u"\n\n[HKEY_CURRENT_USER\\Software\\Sorbel\\Kavelo\\Sub]"_s;
    QString expected = kExport;
    // replace() changes each occurrence it finds, so the expected text is only right if both
    // search strings occur exactly once.
    ASSERT_EQ(expected.count(u"dword:00000585"_s), 1);
    ASSERT_EQ(expected.count(sub), 1);
    expected.replace(u"dword:00000585"_s, u"dword:00000586"_s);
    // The search string starts with the blank line before the next header, so New lands directly
    // below Expand and the blank line still parts the two keys.
    expected.replace(sub, u"\n\"New\"=\"v\""_s + sub);
    EXPECT_EQ(Wide(ReadFile(RegPath())), Wide(Utf16LE(Crlf(expected))));
}

TEST_F(RegistryKeyTest, ParseKeepsWhatItDoesNotUnderstand)
{
    const QByteArray data = Utf16LE(Crlf(kExport));
    const QList<RegistryKey::Key> keys = RegistryKey::Parse(data);
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0].path, uR"(HKEY_CURRENT_USER\Software\Other)"_s);
    ASSERT_EQ(keys[0].values.size(), 4);
    EXPECT_EQ(keys[0].values[0].name, "");
    EXPECT_EQ(keys[0].values[0].type, RegistryKey::Type::String);
    EXPECT_EQ(keys[0].values[1].type, RegistryKey::Type::Other);
    // The raw text keeps the backslash, the line break and the indent of the continuation line.
    // Without them Serialize could not give back the same bytes, as the last check demands.
    EXPECT_EQ(keys[0].values[1].raw,
              u"hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\r\n"
              "  18,19,1a"_s);
    EXPECT_EQ(keys[0].values[3].raw, "qword:0000000100000000");
    EXPECT_EQ(RegistryKey::Serialize(keys), data);
}

TEST_F(RegistryKeyTest, Regedit4AndEightBitFilesRead)
{
    struct Case {
        const char* what;
        QByteArray data;
    };
    // All three must read as Café and 10, though they differ in encoding, line ends, case, spaces
    // around the equals sign and number of hex digits. A lone E9 byte before a quote is not valid
    // UTF-8, so the second file has to be read as Windows-1252.
    const Case cases[] = {
        {"REGEDIT4, UTF-8, LF", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Sorbel\\Kavelo]\n"
                                "\"Name\"=\"Caf\xC3\xA9\"\n\"N\"=DWORD:0000000A\n"},
        {"REGEDIT4, Windows-1252",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Sorbel\\Kavelo]\r\n"
         "\"Name\"=\"Caf\xE9\"\r\n\"N\"=dword:a\r\n"},
        {"version 5 with UTF-8 BOM", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                                     "[hkey_current_user\\software\\sorbel\\kavelo]\r\n"
                                     "\"name\" = \"Caf\xC3\xA9\"\r\n\"n\"=dword:0000000a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(RegPath(), c.data);
        RegistryKey key(kKeyPath, RegPath());
        ASSERT_TRUE(key.Open());
        QString text;
        qint32 number = 0;
        EXPECT_TRUE(key.ReadString("Name", &text));
        EXPECT_EQ(text, u"Café"_s);
        EXPECT_TRUE(key.ReadInteger("N", &number));
        EXPECT_EQ(number, 10);
        EXPECT_TRUE(key.Close());
        EXPECT_EQ(ReadFile(RegPath()), c.data); // nothing changed, nothing written
    }
}

TEST_F(RegistryKeyTest, ReadErrorsNameTheValue)
{
    WriteFile(RegPath(), Utf16LE(Crlf(uR"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Sorbel\Kavelo]
"ConnectionProfile_01_ToppyPort"="1413"
"ConnectionProfile_01_Name"=dword:00000001
"Blob"=hex:01

)"_s)));
    RegistryKey key(kKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    // Starts non-empty, so that the isEmpty check at the end cannot pass just because nothing was
    // ever stored in it.
    QString text = "unchanged";
    qint32 number = 0;
    bool flag = false;

    // Types are not converted: a string of digits is no integer, and a dword is no string.
    EXPECT_FALSE(key.ReadInteger("ConnectionProfile_01_ToppyPort", &number));
    EXPECT_TRUE(key.LastError().contains("ConnectionProfile_01_ToppyPort"))
        << key.LastError().toStdString();
    EXPECT_FALSE(key.ReadString("ConnectionProfile_01_Name", &text));
    EXPECT_TRUE(key.LastError().contains("ConnectionProfile_01_Name"));
    EXPECT_FALSE(key.ReadBool("Blob", &flag));
    EXPECT_TRUE(key.LastError().contains("Blob"));
    EXPECT_FALSE(key.ReadString("Blob", &text));

    EXPECT_FALSE(key.ReadInteger("Missing_Port", &number));
    EXPECT_TRUE(key.LastError().contains("Missing_Port"));
    EXPECT_FALSE(key.ReadBool("Missing_Flag", &flag));
    EXPECT_TRUE(key.LastError().contains("Missing_Flag"));

    // A missing string is no error, unlike a missing number or flag: the read succeeds and yields
    // empty text. ValueExists is the way to tell a missing string from an empty one.
    EXPECT_TRUE(key.ReadString("Missing_Text", &text));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(RegistryKeyTest, BatchIsReplayedOntoTheFileAsItIsAtClose)
{
    {
        RegistryKey seed(kKeyPath, RegPath());
        ASSERT_TRUE(seed.Open());
        seed.WriteString("Old", "x");
        seed.WriteInteger("Kept", 5);
        ASSERT_TRUE(seed.Close());
    }
    RegistryKey a(kKeyPath, RegPath());
    RegistryKey b(kKeyPath, RegPath());
    // Both are open before either one closes, so b's view of the file lacks FromA. If Close wrote
    // that view back, a's save would be lost; it has to apply b's own writes and deletions to the
    // file as it then stands.
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    a.WriteInteger("FromA", 1);
    b.WriteInteger("FromB", 2);
    // Deleting ignores case too, and the result tells whether there was a value to delete.
    EXPECT_TRUE(b.DeleteValue("old"));
    EXPECT_FALSE(b.DeleteValue("NeverThere"));
    qint32 number = 0;
    EXPECT_TRUE(b.ReadInteger("FromB", &number)); // a batch reads its own writes
    EXPECT_FALSE(b.ValueExists("Old"));
    EXPECT_FALSE(b.ValueExists("FromA"));
    ASSERT_TRUE(a.Close());
    ASSERT_TRUE(b.Close());

    RegistryKey check(kKeyPath, RegPath());
    ASSERT_TRUE(check.Open());
    // Old is gone through b's replayed deletion. FromA comes before FromB because a closed first
    // and new values go to the end of the key.
    EXPECT_EQ(check.ValueNames(), QStringList({"Kept", "FromA", "FromB"}));
}

TEST_F(RegistryKeyTest, ConditionalWriteLeavesAValueAnotherProgramChanged)
{
    {
        RegistryKey seed(kKeyPath, RegPath());
        ASSERT_TRUE(seed.Open());
        seed.WriteInteger("AutoReconnect", 0);
        seed.WriteInteger("MinimizeToTray", 0);
        seed.WriteString("ScreenshotFormat", "junk");
        ASSERT_TRUE(seed.Close());
    }
    RegistryKey viewer(kKeyPath, RegPath());
    ASSERT_TRUE(viewer.Open());
    // StoredData returns the text to the right of the equals sign, so a dword keeps its prefix and
    // eight digits and a string its quotes. nullopt means there is no such value.
    EXPECT_EQ(viewer.StoredData("autoreconnect"), u"dword:00000000"_s);
    EXPECT_EQ(viewer.StoredData("ScreenshotFormat"), u"\"junk\""_s);
    EXPECT_EQ(viewer.StoredData("Missing"), std::nullopt);
    {
        // Saves between the viewer's Open and Close, which the viewer's own view does not show.
        RegistryKey kavelo(kKeyPath, RegPath());
        ASSERT_TRUE(kavelo.Open());
        kavelo.WriteInteger("AutoReconnect", 1);
        kavelo.WriteInteger("ViewSize", 200);
        ASSERT_TRUE(kavelo.Close());
    }
    // The second argument is the stored data the value must still have in the file at Close, with
    // nullopt for no value at all. AutoReconnect was expected as 00000000 but is 00000001 by then,
    // so the write is dropped.
    viewer.WriteIntegerIf("AutoReconnect", u"dword:00000000"_s, 0); // changed meanwhile
    viewer.WriteIntegerIf("ViewSize", std::nullopt, 100);           // written meanwhile
    viewer.WriteIntegerIf("MinimizeToTray", u"dword:00000000"_s, 1);
    viewer.WriteStringIf("ScreenshotFormat", u"\"junk\""_s, ".png");
    viewer.WriteIntegerIf("VFDViewSize", std::nullopt, 150);
    ASSERT_TRUE(viewer.Close());

    // ViewSize keeps the other program's 200, which is 0xc8. VFDViewSize was still missing, so its
    // 150 is added as 0x96.
    EXPECT_EQ(Wide(ReadFile(RegPath())), Crlf(uR"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Sorbel\Kavelo]
"AutoReconnect"=dword:00000001
"MinimizeToTray"=dword:00000001
"ScreenshotFormat"=".png"
"ViewSize"=dword:000000c8
"VFDViewSize"=dword:00000096

)"_s)
                                             .toStdString());
}

TEST_F(RegistryKeyTest, CloseWithoutChangesWritesNothing)
{
    {
        RegistryKey key(kKeyPath, RegPath());
        ASSERT_TRUE(key.Open());
        QString text;
        EXPECT_TRUE(key.ReadString("Anything", &text));
        EXPECT_TRUE(key.Close());
    }
    EXPECT_FALSE(QFileInfo::exists(RegPath()));
    // The folder would also hold the lock file, so its absence shows that Close took no lock and
    // created nothing.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(RegPath()).absolutePath()));
}

TEST_F(RegistryKeyTest, MalformedLinesAreSkipped)
{
    // The text ends right after a backslash, so the last value announces a continuation line that
    // never comes.
    const QByteArray data = Crlf(uR"(junk before any header
"Early"=dword:00000001
[HKEY_CURRENT_USER\Software\Sorbel\Kavelo]
"Good"=dword:00000001
"Unterminated=dword:00000002
noquote=1
"NoEquals"
@
"Str"="unterminated
"Trail"="x" junk
"BadDword"=dword:xyz
"LongDword"=dword:123456789
"Hex"=hex:01,\
  02
[broken header
"AfterBroken"=dword:00000003
[HKEY_CURRENT_USER\Software\Sorbel\Kavelo]
"Dup"=dword:00000004
"good"=dword:00000005
"Last"=hex:02,\)"_s)
                                .toUtf8();
    const QList<RegistryKey::Key> keys = RegistryKey::Parse(data);
    // The header that appears twice yields one key, with the values of both sections. Early, which
    // precedes any header, and AfterBroken, which follows an unreadable one, belong to no key and
    // are dropped.
    ASSERT_EQ(keys.size(), 1);
    QStringList names;
    for (const RegistryKey::Value& v : keys[0].values)
        names.append(v.name + "=" +
                     (v.type == RegistryKey::Type::Dword ? QString::number(v.dword) : v.raw));
    // The later good replaces the number but keeps the first spelling and place, hence Good=5 at
    // the front. Data that cannot be read, such as a dword of nine digits, stays as raw text;
    // lines without a usable name or equals sign disappear.
    EXPECT_EQ(names, QStringList({"Good=5", "Str=\"unterminated", "Trail=\"x\" junk",
                                  "BadDword=dword:xyz", "LongDword=dword:123456789",
                                  "Hex=hex:01,\\\r\n  02", "Dup=4", "Last=hex:02,"}));
    const QByteArray again = RegistryKey::Serialize(keys);
    // Parsing has already dropped lines, so the output cannot equal the input. What must hold is
    // that a second pass changes nothing more.
    EXPECT_EQ(RegistryKey::Serialize(RegistryKey::Parse(again)), again);
}

TEST_F(RegistryKeyTest, FailuresAreReported)
{
    // With a plain file in the place of a folder, the path below it cannot be created. Open still
    // succeeds, as a missing file just means no values, and the error comes at Close.
    const QString blocker = dir.filePath("file");
    WriteFile(blocker, "not a folder");
    {
        RegistryKey key(kKeyPath, blocker + "/sub/Kavelo.reg");
        ASSERT_TRUE(key.Open());
        key.WriteInteger("X", 1);
        EXPECT_FALSE(key.Close());
        EXPECT_FALSE(key.LastError().isEmpty());
    }
    QDir().mkpath(RegPath()); // a folder where the file should be
    RegistryKey key(kKeyPath, RegPath());
    EXPECT_FALSE(key.Open());
    EXPECT_FALSE(key.LastError().isEmpty());
    qint32 number = 0;
    EXPECT_FALSE(key.ReadInteger("X", &number));
}

TEST_F(RegistryKeyTest, KilledLockHolderDoesNotBlock)
{
    // The child locks before a save has created this folder, and QLockFile does not create
    // folders.
    QDir().mkpath(QFileInfo(RegPath()).absolutePath());
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {"--hold-lock", RegPath() + ".lock"});
    ASSERT_TRUE(holder.waitForStarted());
    // Waits for the child's line, since a kill before it holds the lock would leave nothing to get
    // past.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readAll().trimmed(), "locked");
    // The kill gives the child no chance to remove its lock file. The check below confirms that
    // the file is left over, and the save must then succeed in spite of it.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(RegPath() + ".lock"));

    RegistryKey key(kKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    key.WriteInteger("X", 1);
    EXPECT_TRUE(key.Close()) << key.LastError().toStdString();
}

TEST_F(RegistryKeyTest, TwoProcessesSavingAtOnceNeverTearOrLoseTheFile)
{
    QProcess writers[2];
    for (int id = 1; id <= 2; ++id) {
        // Passes the children's messages on to our own error output, so that a torn read or lost
        // update shows in the test log.
        writers[id - 1].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[id - 1].start(QCoreApplication::applicationFilePath(),
                              {"--registry-writer", RegPath(), QString::number(id)});
    }
    // Both are already running by now, so waiting for them in turn does not keep them from
    // overlapping.
    for (QProcess& writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(100000));
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.exitCode(), 0);
    }

    RegistryKey key(kKeyPath, RegPath());
    ASSERT_TRUE(key.Open());
    // Which writer saves last is open, but the set must come whole from one of them.
    qint32 winner = 0;
    ASSERT_TRUE(key.ReadInteger(WriterValueName(0), &winner));
    EXPECT_TRUE(winner == 1 || winner == 2) << winner;
    for (int i = 0; i < kWriterValues; ++i) {
        qint32 value = 0;
        EXPECT_TRUE(key.ReadInteger(WriterValueName(i), &value));
        EXPECT_EQ(value, winner) << i;
    }
    for (const char* counter : {"Writer_1", "Writer_2"}) {
        qint32 cycles = 0;
        EXPECT_TRUE(key.ReadInteger(counter, &cycles));
        // Both counters stand at 49, so each writer's final save survived whatever the other one
        // saved after it.
        EXPECT_EQ(cycles, kWriterCycles - 1) << counter;
    }
    EXPECT_EQ(key.ValueNames().size(), kWriterValues + 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before applicationFilePath() is called, which the tests use to start this
    // executable again.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The count includes the program's own name: name, option, file and id make four. Other
    // arguments fall through to GoogleTest.
    if (args.size() == 4 && args[1] == "--registry-writer")
        return RunWriter(args[2], args[3].toInt());
    if (args.size() == 3 && args[1] == "--hold-lock")
        return HoldLock(args[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
