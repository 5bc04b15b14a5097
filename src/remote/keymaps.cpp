/*
 * Finds the keymap file for a model and reads its three sections into the three maps. FileFor
 * gives the path and Load reads it; LoadSection does the same work for each map and differs only
 * in the conversion it is handed. The first bad line ends the whole load, with a message for the
 * user.
 */
#include "remote/keymaps.h"

#include "platform/data_folders.h"
#include "platform/hex_text.h"
#include "platform/ini_file.h"
#include "remote/remote_keys.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kKeymapSection = QStringLiteral("Keymap");
const QString kKeymapCtrlSection = QStringLiteral("KeymapCtrl");
const QString kAltGrSection = QStringLiteral("AltGr");

// The text as the message quotes it: a long one cut, so that the box fits on the screen.
QString Quoted(const QString& text)
{
    // A text of 80 characters passes whole; one of 81 becomes 79 characters and the ellipsis,
    // again 80.
    if (text.size() <= Keymaps::kQuotedLength)
        return text;
    return text.left(Keymaps::kQuotedLength - 1) + QChar(0x2026);
}

QString BadNumberMessage(const IniFile& ini, const QString& section, int line, const QString& text)
{
    return QStringLiteral("The keymap file \"%1\" has an error in section [%2], line %3:\n"
                          "\"%4\" is not a hexadecimal number. Loading stopped at this line.")
        .arg(QDir::toNativeSeparators(ini.Path()), section)
        .arg(line)
        .arg(Quoted(text));
}

// One section into one map, line by line, so that a later line for a key overrides an earlier
// one. False at the first name or value that is not hexadecimal.
template <typename Map, typename Convert>
bool LoadSection(const IniFile& ini, const QString& section, Map& map, Convert convert,
                 QString* error)
{
    // The map is cleared here and not in Load, so a section that is never reached keeps its old
    // entries.
    map.fill(0);
    for (const IniFile::KeyLine& keyLine : ini.ReadKeyLines(section)) {
        quint32 index = 0;
        if (!Keymaps::ParseHex(keyLine.key, &index)) {
            *error = BadNumberMessage(ini, section, keyLine.line, keyLine.key);
            return false;
        }
        // This check must come before the map is indexed: the name FF is entry 255, the last one,
        // and 100 would be entry 256. The value of a skipped line is not examined.
        if (index >= quint32(Keymaps::kSize))
            continue;
        if (!convert(keyLine.value, &map[index])) {
            *error = BadNumberMessage(ini, section, keyLine.line, keyLine.value);
            return false;
        }
    }
    return true;
}

} // namespace

QString Keymaps::FileFor(const QString& folder, int model)
{
    return FileFor(QStringList{folder}, model);
}

QString Keymaps::FileFor(const QStringList& folders, int model)
{
    // The range check guards the index into the names; -1 goes straight to the general file.
    if (model >= 0 && model < remote::ModelNames().size()) {
        const QString own = datafolders::FindFile(
            folders, QStringLiteral("Kavelo_%1.ini").arg(remote::ModelNames()[model]));
        if (!own.isEmpty())
            return own;
    }
    const QString general = datafolders::FindFile(folders, QStringLiteral("Kavelo.ini"));
    // With no folders there is no first one to build a path from, so the empty result is returned
    // as it is.
    if (!general.isEmpty() || folders.isEmpty())
        return general;
    return QDir(folders.first()).filePath(QStringLiteral("Kavelo.ini"));
}

bool Keymaps::ParseHex(const QString& text, quint32* value)
{
    return ParseHexWord(text, value);
}

bool Keymaps::Load(const QString& path, QString* error)
{
    const IniFile ini(path);
    const auto code = [](const QString& value, quint32* entry) { return ParseHex(value, entry); };
    // A value without a first character leaves the entry unmapped.
    const auto character = [](const QString& value, quint8* entry) {
        // The map holds one byte per key, so the low 8 bits of the first character are stored. An
        // empty value writes nothing, and a character from an earlier line for the same key stays.
        if (!value.isEmpty())
            *entry = quint8(value.front().unicode() & 0xFF);
        return true;
    };
    QString message;
    // The && stops at the first section that fails, so the later ones are neither cleared nor
    // read.
    const bool ok = LoadSection(ini, kKeymapSection, keymap, code, &message) &&
                    LoadSection(ini, kKeymapCtrlSection, keymapCtrl, code, &message) &&
                    LoadSection(ini, kAltGrSection, keymapAltGr, character, &message);
    if (error)
        *error = message;
    return ok;
}
