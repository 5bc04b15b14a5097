/*
 * Checks IniFile by comparing the exact bytes it leaves on disk, and what it reads back, with
 * texts spelled out in the tests. The usual path is to put a file into the fixture's temporary
 * folder, build an IniFile on it, edit it in memory, and let Flush or the destructor carry the
 * edits to disk. Further tests change the file between reading and saving, to see how pending
 * edits meet another program's work. The executable has two roles: main runs the tests, or, when
 * started with --ini-writer, becomes one of the competing writers that a test launches from this
 * same binary.
 */
#include "platform/ini_file.h"
#include "store_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Parent and child use the same count: cycles run from 0, so the parent looks for 99 as the last
// value each writer saved.
constexpr int kWriterCycles = 100;

// Child process: saves its own counter kWriterCycles times, each time into a fresh IniFile, and
// finds the one it saved last each time (no save of the other writer lost it).
int RunWriter(const QString& path, int id)
{
    // Each writer touches only its own key, so a wrong value here means that a save of the other
    // process overwrote it with an older text.
    const QString counter = u"Writer_%1"_s.arg(id);
    for (int cycle = 0; cycle < kWriterCycles; ++cycle) {
        IniFile ini(path);
        // The first cycle has no earlier save to check. From cycle 1 on, the expected value is 0
        // or more, so the default -1 makes a vanished key count as lost too.
        if (cycle > 0 && ini.ReadInteger("Window", counter, -1) != cycle - 1) {
            std::cerr << "lost update in cycle " << cycle << "\n";
            return 1;
        }
        ini.WriteInteger("Window", counter, cycle);
        // Flush is called explicitly because its result becomes the exit code; a save left to the
        // destructor could not be reported to the parent.
        if (!ini.Flush()) {
            std::cerr << "flush: " << ini.LastError().toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}

// GoogleTest builds a new fixture for each test, so each one gets its own empty folder, removed
// with its content when dir is destroyed.
class IniFileTest : public ::testing::Test {
protected:
    // Only joins folder and name. The file does not exist until a test or an IniFile writes it.
    QString PathOf(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(IniFileTest, ForeignFileKeepsEveryLineItDidNotChange)
{
    const QString path = PathOf("foreign.ini");
    // Mixes both kinds of line end, odd spacing, comments, a stray line and a last line without
    // line end, so that a rewrite which tidied the file would show in the comparison.
    WriteFile(path, "; written by hand\r\n"
                    "stray=before any section\r\n"
                    "\r\n"
                    "[Profile1]\r\n"
                    "  Name = Living room \r\n"
                    "IP=192.168.1.20\n"
                    "; a comment after the keys\r\n"
                    "\r\n"
                    "[Unknown]\n"
                    "Whatever  =1\n"
                    "\n"
                    "[Empty]\r\n"
                    "; only a comment\r\n"
                    "[Last]\r\n"
                    "Port=1413");
    {
        IniFile ini(path);
        // Names match without regard to case, and the line keeps its own spelling, indent and the
        // blanks around the equals sign. Only the value is replaced, so the blank after "Living
        // room" goes with it.
        ini.WriteString("profile1", "NAME", "Kitchen");
        // Profile1 has no Port yet. The new line goes below IP, its last key line, and ends in CR
        // LF although the IP line ends in a bare LF.
        ini.WriteInteger("Profile1", "Port", 1413);
        // Blanks around a section name are ignored. With no key line to follow, the new key goes
        // directly below the header, above the comment; true is stored as 1.
        ini.WriteBool(" Empty ", "Hidden", true);
        // Port stands on the last line, which has no line end. It gains one in the expected text,
        // since the header of New has to start on a line of its own.
        ini.WriteString("Last", "Port", "1414");
        ini.WriteString("New", "Key", "v");
        EXPECT_TRUE(ini.Flush()) << ini.LastError().toStdString();
    }
    EXPECT_EQ(ReadFile(path), QByteArray("; written by hand\r\n"
                                         "stray=before any section\r\n"
                                         "\r\n"
                                         "[Profile1]\r\n"
                                         "  Name = Kitchen\r\n"
                                         "IP=192.168.1.20\n"
                                         "Port=1413\r\n"
                                         "; a comment after the keys\r\n"
                                         "\r\n"
                                         "[Unknown]\n"
                                         "Whatever  =1\n"
                                         "\n"
                                         "[Empty]\r\n"
                                         "Hidden=1\r\n"
                                         "; only a comment\r\n"
                                         "[Last]\r\n"
                                         "Port=1414\r\n"
                                         "[New]\r\n"
                                         "Key=v\r\n"));

    // A second object reads the saved file afresh, so these answers come from disk and not from
    // the memory of the object that wrote them.
    const IniFile again(path);
    EXPECT_EQ(again.ReadString("Profile1", "Name", ""), "Kitchen");
    EXPECT_EQ(again.ReadInteger("Profile1", "Port", 0), 1413);
    EXPECT_TRUE(again.ReadBool("Empty", "Hidden", false));
    EXPECT_EQ(again.ReadString("unknown", "whatever", ""), "1");
}

TEST_F(IniFileTest, WritesEditTheTextInPlace)
{
    struct Case {
        const char* what;
        QByteArray before;
        std::function<void(IniFile&)> edit;
        QByteArray after;
    };
    // In each case the edit runs on the text before it and the whole file must equal the text
    // after it. For example, adding k=-7 to "[a]" first has to end the header line, which gives
    // "[a]\r\nk=-7\r\n".
    const Case cases[] = {
        {"new file", "", [](IniFile& ini) { ini.WriteString("S", "k", "v"); }, "[S]\r\nk=v\r\n"},
        {"header is the last line, without line end", "[a]",
         [](IniFile& ini) { ini.WriteInteger("A", "k", -7); }, "[a]\r\nk=-7\r\n"},
        {"new key after the last key line, not after the comments",
         "[a]\r\nk=1\r\n; note\r\n\r\n[b]\r\n",
         [](IniFile& ini) { ini.WriteString("a", "j", "5"); },
         "[a]\r\nk=1\r\nj=5\r\n; note\r\n\r\n[b]\r\n"},
        {"duplicate section: the first one answers", "[a]\r\nk=1\r\n[A]\r\nk=2\r\n",
         [](IniFile& ini) { ini.WriteString("a", "K", "9"); }, "[a]\r\nk=9\r\n[A]\r\nk=2\r\n"},
        {"line end of a replaced line stays", "[a]\nk = 1\r",
         [](IniFile& ini) { ini.WriteString("a", "k", "2"); }, "[a]\nk = 2\r"},
        {"same value: no change", "[a]\nk=1", [](IniFile& ini) { ini.WriteInteger("a", "k", 1); },
         "[a]\nk=1"},
        {"value a reader would change is quoted", "[a]\r\n",
         [](IniFile& ini) {
             // Without quotes the outer blanks would be trimmed on reading.
             ini.WriteString("a", "pad", " x ");
             // A reader strips one matching pair of quotes, so a value that has its own pair gets
             // an outer double pair to lose instead.
             ini.WriteString("a", "quoted", "'y'");
             // A value must stay on one line: CR and LF each turn into a blank, which leaves two
             // blanks between 1 and 2. The result needs no quotes.
             ini.WriteString("a", "lines", "1\r\n2");
         },
         "[a]\r\npad=\" x \"\r\nquoted=\"'y'\"\r\nlines=1  2\r\n"},
        {"delete takes every copy of the key", "[a]\r\nk=1\r\nj=2\r\nK=3\r\n[b]\r\nk=4\r\n",
         [](IniFile& ini) { ini.DeleteKey("a", "k"); }, "[a]\r\nj=2\r\n[b]\r\nk=4\r\n"},
        {"erase takes header to next header, every copy",
         "x\r\n[a]\r\nk=1\r\n; c\r\n[b]\r\ny=2\r\n[A]\r\nz=3",
         [](IniFile& ini) { ini.EraseSection("a"); }, "x\r\n[b]\r\ny=2\r\n"},
        {"names that would not read back are refused", "[a]\r\n",
         [](IniFile& ini) {
             // A key line is split at its first equals sign, so "k=x=1" would read back as key k
             // with value "x=1".
             ini.WriteString("a", "k=x", "1");
             // A line that starts with a semicolon is read as a comment, so this key could not be
             // found again.
             ini.WriteString("a", ";k", "1");
             ini.WriteString("a", "", "1");
             // A header ends at its first closing bracket: "[b]]" would read back as section b.
             ini.WriteString("b]", "k", "1");
         },
         "[a]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = PathOf("edit.ini");
        // The cases share one path, so the result of the case before must go, or it would be the
        // starting text wherever before is empty.
        QFile::remove(path);
        // An empty text stands for a file that does not exist, not for one of zero length.
        if (!c.before.isEmpty())
            WriteFile(path, c.before);
        {
            IniFile ini(path);
            c.edit(ini);
            // Flush also succeeds when the edit changed nothing, as with an equal value or a
            // refused name.
            EXPECT_TRUE(ini.Flush());
        }
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

TEST_F(IniFileTest, WrittenValuesReadBackAsWritten)
{
    const QString path = PathOf("values.ini");
    // Values that a plain line could spoil: outer blanks, paired and unpaired quotes, nothing at
    // all, and characters with a meaning of their own elsewhere in the file.
    const QStringList values = {" lead",  "trail ", "\"both\"", "'single'",
                                "\"open", "",       "a=b",      ";x"};
    {
        IniFile ini(path);
        for (int i = 0; i < values.size(); ++i)
            ini.WriteString("S", QString::number(i), values[i]);
        // Checks the edited text in memory before it is saved; the loop after the block repeats
        // this from disk. The default "def" tells an empty value from a missing key.
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ(ini.ReadString("S", QString::number(i), "def"), values[i]);
    }
    const IniFile ini(path);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(ini.ReadString("S", QString::number(i), "def"), values[i]) << i;
}

TEST_F(IniFileTest, ReadsLikeTheWindowsProfileFunctions)
{
    const QString path = PathOf("parse.ini");
    WriteFile(path, "stray=outside\r\n"
                    "[ Main ]\r\n"
                    "  KEY one  =  value one  \r\n"
                    "Quoted = \"  spaced  \"\n"
                    "Single='x'\r\n"
                    "Mixed=\"x'\r\n"
                    ";Comment=1\r\n"
                    "   ; Indented=2\r\n"
                    "NoEquals\r\n"
                    "Dup=first\r\n"
                    "dup=second\r\n"
                    "Empty=\r\n"
                    "Inner=a=b\r\n"
                    "Tail=x ; not a comment\r\n"
                    "[main]\r\n"
                    "Late=1\r\n"
                    "[a]b]\r\n"
                    "k=v\r\n");
    const IniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        // No value means that the key must not be found; an empty string means that it is there
        // with nothing after the equals sign.
        std::optional<QString> value;
    };
    // The rules behind the table: the first equals sign splits a line, so Inner is "a=b"; quotes
    // go only as a matching pair, so Mixed keeps both; a semicolon starts a comment only at the
    // beginning of a line; and only the first of two equal sections answers, so Late is not found.
    const Case cases[] = {
        {"main", "key one", "value one"},
        {"MAIN ", " Key One", "value one"},
        {"Main", "Quoted", "  spaced  "},
        {"Main", "Single", "x"},
        {"Main", "Mixed", "\"x'"},
        {"Main", ";Comment", std::nullopt},
        {"Main", "Comment", std::nullopt},
        {"Main", "; Indented", std::nullopt},
        {"Main", "NoEquals", std::nullopt},
        {"Main", "Dup", "first"},
        {"Main", "Empty", ""},
        {"Main", "Inner", "a=b"},
        {"Main", "Tail", "x ; not a comment"},
        {"Main", "Late", std::nullopt},
        {"", "stray", std::nullopt},
        {"a", "k", "v"},
        {"a]b", "k", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value.has_value());
        // The default occurs nowhere in the file, so it cannot be mistaken for a value that was
        // read.
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.value.value_or("<def>"));
    }
    // Keys come in file order and in the file's spelling. The second Dup is left out, as are
    // comments and the line without an equals sign.
    EXPECT_EQ(ini.ReadSection("main"), QStringList({"KEY one", "Quoted", "Single", "Mixed", "Dup",
                                                    "Empty", "Inner", "Tail"}));
    // The repeated [main] adds no second entry, and "[a]b]" is listed as a.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "a"}));
    EXPECT_TRUE(ini.SectionExists(" MAIN"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_TRUE(ini.ReadSection("Missing").isEmpty());
    // Every key line, duplicates too, as read, with its line number.
    QStringList keyLines;
    // Lines count from 1 over the whole file. The stray line and the header make KEY one number 3;
    // two comments and NoEquals are skipped but counted, so Dup is number 10.
    for (const IniFile::KeyLine& k : ini.ReadKeyLines("MAIN"))
        keyLines.append(QStringLiteral("%1:%2=%3").arg(k.line).arg(k.key, k.value));
    EXPECT_EQ(keyLines, QStringList({"3:KEY one=value one", "4:Quoted=  spaced  ", "5:Single=x",
                                     "6:Mixed=\"x'", "10:Dup=first", "11:dup=second",
                                     "12:Empty=", "13:Inner=a=b", "14:Tail=x ; not a comment"}));
    EXPECT_TRUE(ini.ReadKeyLines("Missing").isEmpty());
}

TEST_F(IniFileTest, IntegersAndBools)
{
    struct Case {
        const char* text;
        std::optional<qint32> value;
    };
    // Hex digits give a 32-bit pattern: 0xF0000000 is 4026531840, less 4294967296 makes
    // -268435456. A ninth digit that needs more bits is refused. Decimal text must fit the signed
    // range, so 2147483648 is refused, and text left over after the number spoils the whole value.
    const Case cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"0xF0000000", -268435456},
        {"0xFFFFFFFF", -1},
        {"-268435456", -268435456},
        {"2147483647", 2147483647},
        {"-2147483648", qint32(-2147483647 - 1)},
        {"007", 7},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"0x100000000", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"1 2", std::nullopt},
        {"0x1G", std::nullopt},
        {"true", std::nullopt},
    };
    QByteArray file = "[N]\r\n";
    for (int i = 0; i < int(std::size(cases)); ++i)
        file += "k" + QByteArray::number(i) + "=" + cases[i].text + "\r\n";
    const QString path = PathOf("numbers.ini");
    WriteFile(path, file);
    const IniFile ini(path);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        qint32 parsed = 0;
        EXPECT_EQ(IniFile::ParseInteger(c.text, &parsed), c.value.has_value());
        // The parsed number is compared only after success; the test expects nothing of the output
        // when parsing fails.
        if (c.value) {
            EXPECT_EQ(parsed, *c.value);
        }
        // The same texts once more through a file. 777 is no expected result in the table, so
        // getting it proves that the default was used.
        EXPECT_EQ(ini.ReadInteger("n", "k" + QString::number(i), 777), c.value.value_or(777));
    }
    EXPECT_EQ(ini.ReadInteger("N", "missing", -3), -3);

    WriteFile(path, "[B]\r\none=1\r\nzero=0\r\ntwo=2\r\nword=yes\r\n");
    const IniFile bools(path);
    EXPECT_TRUE(bools.ReadBool("B", "one", false));
    EXPECT_FALSE(bools.ReadBool("B", "zero", true));
    // A number other than zero counts as true. Text that is no number, such as "yes", gives the
    // caller's default, hence the two opposite checks of word.
    EXPECT_TRUE(bools.ReadBool("B", "two", false));
    EXPECT_TRUE(bools.ReadBool("B", "word", true));
    EXPECT_FALSE(bools.ReadBool("B", "word", false));
    EXPECT_TRUE(bools.ReadBool("B", "missing", true));
}

TEST_F(IniFileTest, ReadOnlyFileIsNeverWrittenEvenByRoot)
{
    const QString path = PathOf("locked.ini");
    const QByteArray content = "[S]\r\nk=1\r\n";
    WriteFile(path, content);
    // Clears the write bits for everyone. Root could still write such a file, so the refusal has
    // to come from the permission bits and not from a failed open.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QDateTime stamp = QFileInfo(path).lastModified();
    {
        IniFile ini(path);
        EXPECT_TRUE(ini.IsReadOnly()) << "uid " << getuid();
        ini.WriteString("S", "k", "2");
        ini.WriteString("T", "new", "x");
        ini.DeleteKey("S", "k");
        ini.EraseSection("S");
        // The edits are refused at once, not merely at saving: the object still answers with the
        // old value.
        EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
        EXPECT_FALSE(ini.Flush());
        EXPECT_FALSE(ini.LastError().isEmpty());
    }
    EXPECT_EQ(ReadFile(path), content);
    // An unchanged time shows that the file was not even rewritten with equal content.
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp);
}

TEST_F(IniFileTest, FileMadeReadOnlyBeforeFlushDropsTheChanges)
{
    const QString path = PathOf("late.ini");
    const QByteArray content = "[S]\r\nk=1\r\n";
    WriteFile(path, content);
    IniFile ini(path);
    ini.WriteString("S", "k", "2");
    // The file was writable when read, so the edit above was accepted. Flush therefore has to look
    // at the permissions again.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    EXPECT_FALSE(ini.Flush());
    // After the refusal the object answers with the file's value again; the pending 2 is gone.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndCreatesTheFolder)
{
    const QString path = PathOf("mode.ini");
    WriteFile(path, "[S]\r\n");
    // Qt reports the rights of the owner and those of the current user separately. The test owns
    // the file, so both sets must be named for the comparison below to match.
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                      QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    {
        IniFile ini(path);
        ini.WriteString("S", "k", "v");
    } // the destructor writes
    EXPECT_EQ(ReadFile(path), "[S]\r\nk=v\r\n");
    EXPECT_EQ(QFileInfo(path).permissions(), mode);

    // Neither a nor b exists yet; Flush has to create both folders before the file.
    const QString deep = PathOf("a/b/deep.ini");
    IniFile ini(deep);
    EXPECT_FALSE(ini.FileExists());
    ini.WriteInteger("S", "k", 1);
    EXPECT_TRUE(ini.Flush());
    EXPECT_EQ(ReadFile(deep), "[S]\r\nk=1\r\n");
}

TEST_F(IniFileTest, FailedWriteIsReported)
{
    // An ordinary file stands where the path needs a folder, so creating the folders fails
    // whatever rights the user has, root included.
    const QString blocker = PathOf("file");
    WriteFile(blocker, "not a folder");
    IniFile ini(blocker + "/sub/x.ini");
    ini.WriteString("S", "k", "v");
    EXPECT_FALSE(ini.Flush());
    EXPECT_FALSE(ini.LastError().isEmpty());
}

TEST_F(IniFileTest, MissingFileIsEmptyAndNotCreated)
{
    const QString path = PathOf("none.ini");
    {
        // The block ends before the last check, so that neither the reads, nor the empty Flush,
        // nor the destructor may have created the file.
        IniFile ini(path);
        EXPECT_FALSE(ini.FileExists());
        EXPECT_FALSE(ini.IsReadOnly());
        EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        EXPECT_TRUE(ini.Flush());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(IniFileTest, ReadsOnlyOnceWhenMade)
{
    const QString path = PathOf("once.ini");
    WriteFile(path, "[S]\r\nk=1\r\n");
    // The text is taken when the object is built; a later change on disk does not show in reads
    // until something makes it load again.
    const IniFile ini(path);
    WriteFile(path, "[S]\r\nk=2\r\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
}

TEST_F(IniFileTest, ChangesGoOntoWhatAnotherWriterSavedMeanwhile)
{
    // Two programs with the file open; the second saves first.
    const QString path = PathOf("shared.ini");
    WriteFile(path, "; both programs\r\n[Window]\r\nHideOsd=1\r\nTop=3\r\n");
    // Holds the old text, with HideOsd and without VfdLeft. Writing that copy back would undo both
    // changes the viewer is about to save.
    IniFile kavelo(path);
    {
        IniFile viewer(path);
        viewer.WriteInteger("Window", "VfdLeft", 5);
        viewer.DeleteKey("Window", "HideOsd");
        ASSERT_TRUE(viewer.Flush());
    }
    kavelo.WriteInteger("Window", "Left", -7);
    kavelo.WriteInteger("Window", "Top", 9);
    // Flush applies the pending edits to the text now on disk. The viewer left Top=3 and
    // VfdLeft=5; Top is replaced where it stands, and Left goes below VfdLeft, by then the last
    // key.
    ASSERT_TRUE(kavelo.Flush()) << kavelo.LastError().toStdString();
    EXPECT_EQ(ReadFile(path), "; both programs\r\n[Window]\r\nTop=9\r\nVfdLeft=5\r\nLeft=-7\r\n");
    // Reads answer what the file holds now.
    EXPECT_EQ(kavelo.ReadInteger("Window", "VfdLeft", 0), 5);
    EXPECT_FALSE(kavelo.ValueExists("Window", "HideOsd"));
    // No lock file may remain beside the file once the save is done.
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
}

TEST_F(IniFileTest, ConditionalWriteLeavesAValueChangedMeanwhile)
{
    struct Case {
        const char* what;
        QByteArray atRead;
        QByteArray atFlush; // as another program left it; empty: as read
        // The value the key must still have for the write to happen; no value means that the key
        // must still be missing.
        std::optional<QString> expected;
        QByteArray after;
    };
    // The condition is tested against the text found at Flush, not against the one first read. It
    // compares text, so "junk" can be expected and replaced like a number.
    const Case cases[] = {
        {"unchanged: written", "[W]\r\nk=0\r\n", "", u"0"_s, "[W]\r\nk=2\r\n"},
        {"changed meanwhile: kept", "[W]\r\nk=0\r\n", "[W]\r\nk=1\r\n", u"0"_s, "[W]\r\nk=1\r\n"},
        {"still missing: written", "[W]\r\n", "", std::nullopt, "[W]\r\nk=2\r\n"},
        {"written meanwhile: kept", "[W]\r\n", "[W]\r\nk=1\r\n", std::nullopt, "[W]\r\nk=1\r\n"},
        {"deleted meanwhile: not put back", "[W]\r\nk=0\r\n", "[W]\r\n", u"0"_s, "[W]\r\n"},
        {"not a number, unchanged: put right", "[W]\r\nk = junk\r\n", "", u"junk"_s,
         "[W]\r\nk = 2\r\n"},
    };
    const QString path = PathOf("if.ini");
    for (const Case& c : cases) {
        WriteFile(path, c.atRead);
        IniFile ini(path);
        ini.WriteStringIf("w", "k", c.expected, "2");
        EXPECT_EQ(ini.ReadString("W", "k", ""), "2") << c.what; // as the file was read
        if (!c.atFlush.isEmpty())
            WriteFile(path, c.atFlush);
        // A write dropped because its condition no longer holds is not a failure.
        EXPECT_TRUE(ini.Flush()) << c.what;
        EXPECT_EQ(ReadFile(path), c.after) << c.what;
    }
}

TEST_F(IniFileTest, TwoProcessesSavingAtOnceKeepEachOthersValues)
{
    // The folder does not exist either, so the two writers may also meet while creating it.
    const QString path = PathOf("shared/KaveloProfiles.ini");
    QProcess writers[2];
    for (int id = 1; id <= 2; ++id) {
        writers[id - 1].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same executable; program name, switch, path and id make the four arguments
        // main looks for.
        writers[id - 1].start(QCoreApplication::applicationFilePath(),
                              {"--ini-writer", path, QString::number(id)});
    }
    for (QProcess& writer : writers) {
        // Waits up to 100 seconds for each writer. The checks below tell a crash from a writer
        // that returned 1 itself.
        ASSERT_TRUE(writer.waitForFinished(100000));
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.exitCode(), 0);
    }
    const QByteArray text = ReadFile(path);
    // A writer checks each save only in its next cycle, so its last one is checked here. The line
    // end in the search text keeps a longer number from matching.
    EXPECT_TRUE(text.contains("Writer_1=" + QByteArray::number(kWriterCycles - 1) + "\r\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("Writer_2=" + QByteArray::number(kWriterCycles - 1) + "\r\n"))
        << text.constData();
}

TEST_F(IniFileTest, Utf16FileStaysUtf16)
{
    const QString path = PathOf("wide.ini");
    WriteFile(path, Utf16LE(u"[Main]\r\nName=Grüße €\r\n"_s));
    {
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("main", "name", ""), u"Grüße €"_s);
        ini.WriteString("Main", "Other", u"ünï"_s);
        EXPECT_TRUE(ini.Flush());
    }
    // The added line must be in the file's own encoding as well, which the comparison of the whole
    // file shows.
    EXPECT_EQ(ReadFile(path), Utf16LE(u"[Main]\r\nName=Grüße €\r\nOther=ünï\r\n"_s));
}

TEST_F(IniFileTest, Windows1252FileReadsAndIsWrittenAsUtf8)
{
    const QString path = PathOf("ansi.ini");
    // In Windows-1252, 0x80 is the euro sign and 0xE9 is é. Neither byte is valid UTF-8 in this
    // place, so the text cannot be read as such.
    WriteFile(path, "[Main]\r\nPrice=\x80 5\r\nName=Caf\xE9\r\n");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("Main", "Price", ""), u"€ 5"_s);
        EXPECT_EQ(ini.ReadString("Main", "Name", ""), u"Café"_s);
        ini.WriteInteger("Main", "X", 1);
    }
    // The save turns the whole file into UTF-8, the untouched lines included, so that it does not
    // end up with two encodings.
    EXPECT_EQ(ReadFile(path), u"[Main]\r\nPrice=€ 5\r\nName=Café\r\nX=1\r\n"_s.toUtf8());
}

TEST_F(IniFileTest, Utf8BomIsKept)
{
    const QString path = PathOf("bom.ini");
    // The literal is split before the e because a hex escape takes all hex digits that follow;
    // unsplit, the e would become part of \x9F. The mark at the start must not hide the [Main]
    // header.
    WriteFile(path, "\xEF\xBB\xBF[Main]\r\nName=Gr\xC3\xBC\xC3\x9F"
                    "e\r\n");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("Main", "Name", ""), u"Grüße"_s);
        ini.WriteString("Main", "Name", u"Köln"_s);
    }
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF" + u"[Main]\r\nName=Köln\r\n"_s.toUtf8());
}

TEST_F(IniFileTest, BytesRoundTripInMemory)
{
    IniFile ini(PathOf("memory.ini"));
    // A lone CR ends a line too: k reads as 1, and x is a line of its own. Mixed line ends and the
    // junk line must come back byte for byte.
    const QByteArray text = "junk\n[a]\r\nk=1\rx\n";
    ini.LoadFromBytes(text);
    EXPECT_EQ(ini.ToBytes(), text);
    EXPECT_EQ(ini.ReadString("a", "k", ""), "1");
    EXPECT_TRUE(ini.Flush()); // nothing pending: nothing written
    EXPECT_FALSE(ini.FileExists());
}

} // namespace

// The writer role is chosen before GoogleTest starts, so a child process runs no tests. The
// application object comes first in both roles, since the arguments and the path of the executable
// are asked from it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "--ini-writer")
        return RunWriter(args[2], args[3].toInt());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
