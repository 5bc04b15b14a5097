#include "keymaps.h"

#include "data_folders.h"
#include "hex_text.h"
#include "ini_file.h"
#include "remote_keys.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kKeymapSection = QStringLiteral("Keymap");
const QString kKeymapCtrlSection = QStringLiteral("KeymapCtrl");
const QString kAltGrSection = QStringLiteral("AltGr");

// The 1-based line of a key in the file, read with the same rules as IniFile: the first section
// of that name, the first key line of that name in it. For error messages only.
int LineOfKey(const IniFile& ini, const QString& section, const QString& key)
{
    const QByteArray bytes = ini.ToBytes();
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    } else {
        text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));

    bool inSection = false;
    bool sectionSeen = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[') && line.indexOf(u']') > 0) {
            if (sectionSeen && inSection)
                return 0;
            const QString name = line.mid(1, line.indexOf(u']') - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0 && !sectionSeen;
            sectionSeen |= inSection;
            continue;
        }
        if (!inSection || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

QString BadNumberMessage(const IniFile& ini, const QString& section, const QString& key,
                         const QString& text)
{
    return QStringLiteral("The keymap file \"%1\" has an error in section [%2], line %3:\n"
                          "\"%4\" is not a hexadecimal number. Loading stopped at this line.")
        .arg(QDir::toNativeSeparators(ini.Path()), section)
        .arg(LineOfKey(ini, section, key))
        .arg(text);
}

// One section into one map. False at the first name or value that is not hexadecimal.
template <typename Map, typename Convert>
bool LoadSection(const IniFile& ini, const QString& section, Map& map, Convert convert,
                 QString* error)
{
    map.fill(0);
    for (const QString& key : ini.ReadSection(section)) {
        quint32 index = 0;
        if (!Keymaps::ParseHex(key, &index)) {
            *error = BadNumberMessage(ini, section, key, key);
            return false;
        }
        if (index >= quint32(Keymaps::kSize))
            continue;
        const QString value = ini.ReadString(section, key, QString());
        if (!convert(value, &map[index])) {
            *error = BadNumberMessage(ini, section, key, value);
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
    if (model >= 0 && model < remote::ModelNames().size()) {
        const QString own = datafolders::FindFile(
            folders, QStringLiteral("Kavelo_%1.ini").arg(remote::ModelNames()[model]));
        if (!own.isEmpty())
            return own;
    }
    const QString general = datafolders::FindFile(folders, QStringLiteral("Kavelo.ini"));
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
        if (!value.isEmpty())
            *entry = quint8(value.front().unicode() & 0xFF);
        return true;
    };
    QString message;
    const bool ok = LoadSection(ini, kKeymapSection, Keymap, code, &message) &&
                    LoadSection(ini, kKeymapCtrlSection, KeymapCtrl, code, &message) &&
                    LoadSection(ini, kAltGrSection, KeymapAltGr, character, &message);
    if (error)
        *error = message;
    return ok;
}
