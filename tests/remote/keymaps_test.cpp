/*
 * Writes small ini files into a temporary folder, loads them into maps and checks codes and
 * characters by virtual key. Most loads start from maps already filled with marks, so a result
 * shows whether a map was replaced, emptied or left alone. Faulty files are checked twice over:
 * the message has to name the place, and the maps have to hold just what was read before it. The
 * choice of file is tested apart from the reading, by model and by folder. At the end the shipped
 * files are compared with the key table of the remote control, which ties both halves together.
 */
#include "remote/keymaps.h"
#include "remote/remote_keys.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fixture of its own and with it a fresh folder, so the tests can all use the
// name Kavelo.ini without seeing each other's files.
class KeymapsTest : public ::testing::Test {
protected:
    // Returns the full path for handing to Load. The name may contain a subfolder, but that folder
    // has to exist, as opening a file does not create it. A second call with the same name
    // replaces the content.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // Without the Text flag the bytes reach the disk as given, so the line ends in the cases
        // stay what they are on every platform. The file is closed when the function returns,
        // before anything reads it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Maps that a previous loading left, to see what a failed loading keeps.
    static Keymaps Previous()
    {
        Keymaps maps;
        // The three marks differ from each other and from zero: 0x111 or 0x222 in a result means
        // the old entry survived, and 0 means the map was emptied.
        for (int vk = 0; vk < Keymaps::kSize; ++vk) {
            maps.SetCode(quint8(vk), false, 0x111);
            maps.SetCode(quint8(vk), true, 0x222);
            maps.SetAltGrCharacter(quint8(vk), '#');
        }
        return maps;
    }

    QTemporaryDir dir;
};

// A load that succeeds replaces all three maps, the entries without a line included.
TEST_F(KeymapsTest, ReadsTheThreeSections)
{
    // The lines vary the accepted forms: names in either case, blanks around the equals sign,
    // leading zeros (0001001E is 0x1001E), the full 32 bits, and a character with or without
    // quotes. The bytes E2 82 AC are U+20AC in UTF-8.
    const QString path = Write("Kavelo.ini", "; PVR key codes by virtual key\r\n"
                                             "[Keymap]\r\n"
                                             "26=10012\r\n"
                                             "a0 = 1003f\r\n"
                                             "0D=0001001E\r\n"
                                             "FF=FFFFFFFF\r\n"
                                             "[KeymapCtrl]\r\n"
                                             "50=1000A\r\n"
                                             "[AltGr]\r\n"
                                             "37={\r\n"
                                             "38=\"}\"\r\n"
                                             "45=\xE2\x82\xAC\r\n");
    Keymaps maps = Previous();
    QString error;
    ASSERT_TRUE(maps.Load(path, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(maps.Code(0x26, false), 0x10012u);
    EXPECT_EQ(maps.Code(0xA0, false), 0x1003Fu);
    EXPECT_EQ(maps.Code(0x0D, false), 0x1001Eu);
    EXPECT_EQ(maps.Code(0xFF, false), 0xFFFFFFFFu);
    // No line names 0x27, so the 0x111 from before has to be gone.
    EXPECT_EQ(maps.Code(0x27, false), 0u);
    EXPECT_EQ(maps.Code(0x50, true), 0x1000Au);
    // 26 stands under [Keymap] alone and must not show up in the Ctrl map.
    EXPECT_EQ(maps.Code(0x26, true), 0u);
    EXPECT_EQ(maps.AltGrCharacter(0x37), '{');
    EXPECT_EQ(maps.AltGrCharacter(0x38), '}');
    EXPECT_EQ(maps.AltGrCharacter(0x45), 0xAC); // the euro sign's low byte
    EXPECT_EQ(maps.AltGrCharacter(0x39), 0);
    EXPECT_EQ(maps.Code(0x26, false), 0x10012u);
    EXPECT_EQ(maps.Code(0x50, true), 0x1000Au);
}

// Names are compared as hexadecimal numbers, not as text: 026 is the same key as 26, so its 2
// replaces the 1. Names above FF are passed over without an error.
TEST_F(KeymapsTest, SkipsWhatHasNoPlaceAndLetsLaterLinesWin)
{
    const QString path = Write("Kavelo.ini", "[Keymap]\n"
                                             "26=1\n"
                                             "026=2\n"
                                             "100=5\n"
                                             "1FF=10001\n"
                                             "[AltGr]\n"
                                             "37=\n"
                                             "38=x\n");
    Keymaps maps = Previous();
    QString error;
    ASSERT_TRUE(maps.Load(path, &error)) << error.toStdString();
    EXPECT_EQ(maps.Code(0x26, false), 2u);
    // Cut to a byte, 100 would become 00 and 1FF would become FF. Zero at both keys shows that
    // neither was wrapped into the table.
    EXPECT_EQ(maps.Code(0x00, false), 0u);
    EXPECT_EQ(maps.Code(0xFF, false), 0u);
    // An empty value under [AltGr] is no error, unlike one under [Keymap], which the EmptyValue
    // case below expects to fail.
    EXPECT_EQ(maps.AltGrCharacter(0x37), 0);
    EXPECT_EQ(maps.AltGrCharacter(0x38), 'x');
    // A section that is not there empties its map.
    EXPECT_EQ(maps.Code(0x50, true), 0u);
}

// Repeated names need not be neighbours or be written alike: 4d and 4D are one key, and the 2 of
// the later line stays.
TEST_F(KeymapsTest, ALaterLineForTheSameKeyOverridesAnEarlierOne)
{
    const QString path = Write("Kavelo.ini", "[Keymap]\r\n"
                                             "26=10012\r\n"
                                             "4d=1\r\n"
                                             "26=10013\r\n"
                                             "4D=2\r\n"
                                             "[AltGr]\r\n"
                                             "37={\r\n"
                                             "37=}\r\n"
                                             "38=x\r\n"
                                             "38=\r\n");
    Keymaps maps = Previous();
    QString error;
    ASSERT_TRUE(maps.Load(path, &error)) << error.toStdString();
    EXPECT_EQ(maps.Code(0x26, false), 0x10013u);
    EXPECT_EQ(maps.Code(0x4D, false), 2u);
    EXPECT_EQ(maps.AltGrCharacter(0x37), '}');
    // A later line without a character is skipped, as any such line.
    EXPECT_EQ(maps.AltGrCharacter(0x38), 'x');
}

TEST_F(KeymapsTest, MissingFileEmptiesEveryMap)
{
    Keymaps maps = Previous();
    // A missing file counts as a successful load with nothing in it, and the caller may pass no
    // error string.
    EXPECT_TRUE(maps.Load(dir.filePath("Kavelo.ini"), nullptr));
    EXPECT_TRUE(maps == Keymaps());
}

// One faulty file, with what the message must name and what the maps must hold after the failure.
struct BadFileCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    QByteArray content;
    QString section;
    // Counted from 1 over the whole file, with section headings and comment lines included.
    int line;
    QString text;
    // What the maps hold afterwards at two virtual keys: Keymap[0x26], Keymap[0x42],
    // KeymapCtrl[0x50], KeymapAltGr[0x37].
    quint32 keymap26, keymap42, ctrl50;
    // '#' here means that the loading stopped before it reached this map.
    quint8 altGr37;
};

// Test names say enough; the bytes of the case would not.
void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture already derives from Test, so the parameter comes in through the interface class;
// TestWithParam would bring a second Test base.
class BadNumberTest : public KeymapsTest, public ::testing::WithParamInterface<BadFileCase> {};

// Loading is not undone on an error. What was read before the bad line stays, and the sections
// behind it keep their previous entries.
TEST_P(BadNumberTest, StopsAtTheLineAndNamesIt)
{
    const BadFileCase& c = GetParam();
    const QString path = Write("Kavelo_TMS.ini", c.content);
    Keymaps maps = Previous();
    QString error;
    EXPECT_FALSE(maps.Load(path, &error));
    const std::string text = error.toStdString();
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << text;
    EXPECT_TRUE(error.contains(QStringLiteral("[%1]").arg(c.section))) << text;
    EXPECT_TRUE(error.contains(QStringLiteral("line %1:").arg(c.line))) << text;
    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(c.text))) << text;
    EXPECT_EQ(maps.Code(0x26, false), c.keymap26);
    EXPECT_EQ(maps.Code(0x42, false), c.keymap42);
    EXPECT_EQ(maps.Code(0x50, true), c.ctrl50);
    EXPECT_EQ(maps.AltGrCharacter(0x37), c.altGr37);
}

// Numbers are bare hexadecimal digits, so a $ or 0x in front is an error, and so is 100000000,
// which is one more than 32 bits can hold. In NameInAltGr the file has no [KeymapCtrl], yet 50 is
// expected to be 0: a section that is absent is emptied before the loading gets to the error in
// the section after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNumberTest,
    ::testing::Values(
        BadFileCase{"ValueInKeymap",
                    "[Keymap]\r\n26=10012\r\n; arrows\r\n41=xyz\r\n42=10001\r\n[KeymapCtrl]\r\n"
                    "50=1000A\r\n",
                    "Keymap", 4, "xyz", 0x10012, 0, 0x222, '#'},
        BadFileCase{"EmptyValue", "[Keymap]\n26=\n", "Keymap", 2, "", 0, 0, 0x222, '#'},
        BadFileCase{"NameInKeymapCtrl",
                    "[Keymap]\n26=10012\n42=10001\n[KeymapCtrl]\n50=1000A\nG1=5\n[AltGr]\n37={\n",
                    "KeymapCtrl", 6, "G1", 0x10012, 0x10001, 0x1000A, '#'},
        BadFileCase{"PrefixedName", "[Keymap]\n$26=10012\n", "Keymap", 2, "$26", 0, 0, 0x222, '#'},
        BadFileCase{"CPrefixedValue", "[Keymap]\n26=0x10012\n", "Keymap", 2, "0x10012", 0, 0, 0x222,
                    '#'},
        BadFileCase{"ValueBeyond32Bits", "[Keymap]\n26=100000000\n", "Keymap", 2, "100000000", 0, 0,
                    0x222, '#'},
        // The later line of a key is read, so its error counts.
        BadFileCase{"LaterLineOfAKey", "[Keymap]\n26=10012\n26=zz\n", "Keymap", 3, "zz", 0x10012, 0,
                    0x222, '#'},
        BadFileCase{"NameInAltGr", "[Keymap]\n26=10012\n[AltGr]\n37={\n-1=}\n", "AltGr", 5, "-1",
                    0x10012, 0, 0, '{'}),
    [](const auto& p) { return std::string(p.param.name); });

// A long text is quoted cut, so that the message box fits on the screen; the place stays named.
TEST_F(KeymapsTest, ALongBadTextIsQuotedCut)
{
    // Exactly at the limit, so it has to be quoted whole.
    const QString fits(Keymaps::kQuotedLength, u'z');
    // The first kQuotedLength + 1 letters are y. The expected quote has two fewer, then the
    // ellipsis and the closing quote mark, so a cut at another place does not match. With the
    // ellipsis the quote is again kQuotedLength characters long.
    const QString tooLong = QString(Keymaps::kQuotedLength + 1, u'y') + QString(4000, u'x');
    const QString cut = QString(Keymaps::kQuotedLength - 1, u'y') + QChar(0x2026);
    // The limit holds for a bad value and for a bad name alike, hence the long text on either side
    // of the equals sign.
    const struct {
        QString line;
        QString quoted;
    } cases[] = {
        {QStringLiteral("26=") + fits, fits},
        {QStringLiteral("26=") + tooLong, cut},
        {tooLong + QStringLiteral("=10012"), cut},
    };
    for (const auto& c : cases) {
        Keymaps maps;
        QString error;
        EXPECT_FALSE(maps.Load(Write("Kavelo.ini", "[Keymap]\n" + c.line.toLatin1()), &error));
        EXPECT_TRUE(error.contains(u'"' + c.quoted + u'"')) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("[Keymap], line 2:"))) << error.toStdString();
    }
}

TEST_F(KeymapsTest, LineNumberCountsEveryKindOfLineEnd)
{
    // UTF-16 with a lone CR and an LF among the CRLF line ends.
    const QString text = QStringLiteral("[Keymap]\r26=1\n27=2\r\n28=no\r\n");
    // The byte order mark for little endian; the loop below therefore writes the low byte of each
    // character first.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    Keymaps maps;
    QString error;
    EXPECT_FALSE(maps.Load(Write("Kavelo.ini", bytes), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 4:"))) << error.toStdString();
    EXPECT_EQ(maps.Code(0x27, false), 2u);
}

// A model's own file is taken if it exists, otherwise the general one. The same goes for no model
// and for 4, which is past the last model.
TEST_F(KeymapsTest, FileFollowsTheModel)
{
    Write("Kavelo.ini", "[Keymap]\n26=1\n");
    const QString own = Write("Kavelo_TF5000.ini", "[Keymap]\n26=2\n");
    const QString general = dir.filePath("Kavelo.ini");
    EXPECT_EQ(Keymaps::FileFor(dir.path(), remote::kModelTf5000), own);
    EXPECT_EQ(Keymaps::FileFor(dir.path(), remote::kModelTms), general);
    EXPECT_EQ(Keymaps::FileFor(dir.path(), remote::kNoModel), general);
    EXPECT_EQ(Keymaps::FileFor(dir.path(), 4), general);

    Keymaps maps;
    ASSERT_TRUE(maps.Load(Keymaps::FileFor(dir.path(), remote::kModelTf5000), nullptr));
    EXPECT_EQ(maps.Code(0x26, false), 2u);
    // The choice is made anew at each call, so once the file is removed the same question leads to
    // the general file and its code 1.
    ASSERT_TRUE(QFile::remove(own));
    ASSERT_TRUE(maps.Load(Keymaps::FileFor(dir.path(), remote::kModelTf5000), nullptr));
    EXPECT_EQ(maps.Code(0x26, false), 1u);
}

TEST_F(KeymapsTest, FoldersAreSearchedInOrder)
{
    // The program's folder and the installed share folder: a model's own file anywhere comes
    // before the general one, and the program's folder wins a tie.
    const QString own = dir.filePath(QStringLiteral("bin"));
    const QString shared = dir.filePath(QStringLiteral("share"));
    // Both folders must be there before Write can put files into them.
    ASSERT_TRUE(QDir().mkpath(own) && QDir().mkpath(shared));
    const QStringList folders{own, shared};
    // With no file in either folder the answer is still a path, the general one in the first
    // folder. Load accepts it as a missing file.
    EXPECT_EQ(Keymaps::FileFor(folders, remote::kModelTms), own + QStringLiteral("/Kavelo.ini"));

    // Empty files will do, as FileFor is asked for a path and nothing is loaded here.
    Write("share/Kavelo.ini", "");
    Write("share/Kavelo_TMS.ini", "");
    EXPECT_EQ(Keymaps::FileFor(folders, remote::kModelTms),
              shared + QStringLiteral("/Kavelo_TMS.ini"));
    EXPECT_EQ(Keymaps::FileFor(folders, remote::kModelTf5000),
              shared + QStringLiteral("/Kavelo.ini"));

    // The general file in the first folder now wins for the TF5000, which has none of its own, but
    // not for the TMS, whose own file in the second folder still comes first.
    Write("bin/Kavelo.ini", "");
    EXPECT_EQ(Keymaps::FileFor(folders, remote::kModelTf5000), own + QStringLiteral("/Kavelo.ini"));
    EXPECT_EQ(Keymaps::FileFor(folders, remote::kModelTms),
              shared + QStringLiteral("/Kavelo_TMS.ini"));
    Write("bin/Kavelo_TMS.ini", "");
    EXPECT_EQ(Keymaps::FileFor(folders, remote::kModelTms),
              own + QStringLiteral("/Kavelo_TMS.ini"));
}

// Every code of a shipped file is a key of its model, so the keyboard reaches what the picture
// does; the files load without a message.
TEST(ShippedKeymaps, MapTheKeysOfTheirModel)
{
    const QDir folder(QStringLiteral(KAVELO_KEYMAP_DIR));
    // Starts at kNoModel so that the general file is checked along with those of the models.
    for (int model = remote::kNoModel; model < remote::kModelCount; ++model) {
        const QString path = Keymaps::FileFor(folder.path(), model);
        SCOPED_TRACE(path.toStdString());
        // Holds both ways: no model gets the general file, and each model must have a shipped file
        // of its own, since a fallback to Kavelo.ini fails here.
        EXPECT_EQ(model < 0, path.endsWith(QStringLiteral("/Kavelo.ini")));
        Keymaps maps;
        QString error;
        ASSERT_TRUE(maps.Load(path, &error)) << error.toStdString();
        QSet<quint32> codes;
        // The general file belongs to no model, so its codes are measured against those of the
        // TMS.
        const int codeModel = model < 0 ? remote::kModelTms : model;
        // Just the keys with a rectangle in the model's picture count. A code whose key the
        // picture lacks, such as volume on the TF5000, is an error in the file.
        for (const remote::RemoteKey& key : remote::Keys()) {
            if (!key.rects[int(remote::PictureOf(codeModel))].IsEmpty())
                codes.insert(remote::CodeOf(key, codeModel));
        }
        int mapped = 0;
        for (int vk = 0; vk < Keymaps::kSize; ++vk) {
            for (const quint32 code : {maps.Code(quint8(vk), false), maps.Code(quint8(vk), true)}) {
                if (code == 0)
                    continue;
                ++mapped;
                EXPECT_TRUE(codes.contains(code)) << std::hex << vk << "=" << code;
            }
        }
        // Load also succeeds for a missing file and leaves the maps empty, so the count is what
        // shows that something was read. It counts entries in both maps, not distinct codes.
        EXPECT_GT(mapped, 40);
        EXPECT_EQ(maps.Code(0x26, false), 0x10012u); // Up
        EXPECT_EQ(maps.Code(0x0D, false), 0x1001Eu); // Enter: OK
        EXPECT_EQ(maps.Code(0x1B, false), 0x10017u); // Escape: EXIT
        EXPECT_EQ(maps.Code(0x35, false), 0x10005u); // 5
        // Taken from the key table for the model, because the colour keys do not have one code on
        // all remote controls.
        EXPECT_EQ(maps.Code(0x70, false), remote::CodeOf(remote::Keys()[27], codeModel)); // F1: red
        EXPECT_EQ(maps.AltGrCharacter(0x37), '{');
    }
}

} // namespace
