#include "remote/keymap_guide.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Found by gtest next to the type, for readable failures.
void PrintTo(const KeymapGuide::Row& row, std::ostream* out)
{
    *out << '{' << row.keyboardKey.toStdString() << " | " << row.remoteKey.toStdString() << " | "
         << row.file.toStdString() << '}';
}

namespace {

// Enter and Ctrl+O press OK; Up is mapped twice and the later line (Down) counts; F1 sends the
// code that is VOLUME + on the TMS and F1 on the TF7100HD; a Ctrl+V line is never used.
const QByteArray kKeymap = "[Keymap]\r\n"
                           "0D=1001E\r\n"
                           "26=10012\r\n"
                           "70=10047\r\n"
                           "26=1001D\r\n"
                           "[KeymapCtrl]\r\n"
                           "4F=1001E\r\n"
                           "56=10017\r\n"
                           "[AltGr]\r\n"
                           "37={\r\n";

class KeymapGuideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Kavelo.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kKeymap);
        file.close();
        QString error;
        ASSERT_TRUE(maps.Load(path, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QString path;
    Keymaps maps;
};

TEST_F(KeymapGuideTest, ToolTipNamesTheKeyAndTheKeyboardKeysOfTheModel)
{
    const struct {
        int model;
        int key;
        bool directMode;
        const char* text;
    } cases[] = {
        {remote::kModelTms, 22, false, "OK LIST - keyboard: Enter, Ctrl+O"},
        {remote::kModelTf5000, 22, false, "OK - keyboard: Enter, Ctrl+O"},
        {remote::kModelTms, 23, false, "MENU - no keyboard key"},
        // The earlier line for Up is overridden by the later one.
        {remote::kModelTms, 18, false, "Up - no keyboard key"},
        {remote::kModelTms, 19, false, "Down - keyboard: Up"},
        {remote::kModelTf5000, 19, false, "P\u2212 (down) - keyboard: Up"},
        // Ctrl+V pastes, whatever its line says.
        {remote::kModelTms, 26, false, "EXIT - no keyboard key"},
        // The same keyboard key, another code column.
        {remote::kModelTms, 14, false, "VOLUME + - keyboard: F1"},
        {remote::kModelTms, 27, false, "F1 (red) - no keyboard key"},
        {remote::kModelTf7100Hd, 27, false, "F1 (red) - keyboard: F1"},
        {remote::kModelSrp2401Eco, 14, false, "V+ - keyboard: F1"},
        {remote::kModelTms, 22, true,
         "OK LIST - keyboard: Enter, Ctrl+O\n"
         "(Direct mode is on: keys without Ctrl type characters)"},
        {remote::kModelTms, 23, true, "MENU - no keyboard key"},
        {remote::kModelTms, -1, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeymapGuide::ToolTip(maps, c.model, c.key, c.directMode).toStdString(), c.text)
            << "model " << c.model << " key " << c.key;
    }
}

TEST_F(KeymapGuideTest, RowsListEveryMappedKeyWithItsFile)
{
    const QString file = QDir::toNativeSeparators(path);
    const QList<KeymapGuide::Row> expected = {
        {"Enter", "OK LIST", file},
        {"Up", "Down", file}, // listed once, as the later line has it
        {"F1", "VOLUME +", file},
        {"Ctrl+O", "OK LIST", file},
        {"Ctrl+V", "(not used: Ctrl+V pastes numbers)", file},
        {"AltGr+7", "types \"{\" in Direct mode", file},
    };
    EXPECT_EQ(KeymapGuide::Rows(maps, remote::kModelTms, path), expected);
    // A code that the model's remote lacks is named by its code.
    EXPECT_EQ(KeymapGuide::Rows(maps, remote::kModelTf5000, path)[2].remoteKey,
              QStringLiteral("code 10047 (not on this remote)"));
    EXPECT_EQ(KeymapGuide::Rows(maps, remote::kNoModel, path)[0].remoteKey,
              QStringLiteral("code 1001E (not on this remote)"));
    EXPECT_TRUE(KeymapGuide::Rows(Keymaps(), remote::kModelTms, path).isEmpty());
}

// Keys of marks go by name in the tooltip and in the listing: ",, Ctrl+Left" reads as nothing.
TEST(KeymapGuide, KeysOfMarksAreNamed)
{
    Keymaps maps;
    maps.SetCode(0xBC, false, 0x10038); // rewind
    maps.SetCode(0xBE, false, 0x1003A); // fast forward
    maps.SetCode(0x25, true, 0x10038);
    maps.SetCode(0xBF, true, 0x1003A);
    maps.SetAltGrCharacter(0xDB, '{');
    EXPECT_EQ(KeymapGuide::ToolTip(maps, remote::kModelTms, 43, false),
              QStringLiteral("Rewind - keyboard: Comma, Ctrl+Left"));
    EXPECT_EQ(KeymapGuide::ToolTip(maps, remote::kModelTms, 46, false),
              QStringLiteral("Fast forward - keyboard: Full stop, Ctrl+Slash"));
    QStringList keys;
    for (const KeymapGuide::Row& row : KeymapGuide::Rows(maps, remote::kModelTms, QString()))
        keys.append(row.keyboardKey);
    EXPECT_EQ(keys,
              QStringList({"Comma", "Full stop", "Ctrl+Left", "Ctrl+Slash", "AltGr+Left bracket"}));
}

TEST(KeymapGuide, EveryKeyOfEveryPictureHasALabel)
{
    for (int model = 0; model < remote::kModelCount; ++model) {
        const remote::RemoteModel picture = remote::PictureOf(model);
        for (int key = 0; key < remote::kKeyCount; ++key) {
            if (!remote::Keys()[key].rects[int(picture)].IsEmpty()) {
                EXPECT_FALSE(KeymapGuide::KeyLabel(key, picture).isEmpty()) << key;
            }
        }
    }
}

} // namespace
