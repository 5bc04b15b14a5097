/*
 * Reads and writes window settings in one store, chosen in the constructor: either ini or key is
 * set, and the other methods branch on ini. Reads test Exists first, so that a missing value stays
 * distinct from a stored zero or empty text. Save goes through SeenValues, while Write goes
 * straight to the store; both need a Flush afterwards. SaveAll runs the whole sequence and reports
 * the outcome to SeenValues, which a caller using Save alone has to do itself.
 */
#include "profiles/settings_section.h"

#include "platform/ini_file.h"
#include "platform/registry_key.h"
#include "profiles/profile_store.h"
#include "profiles/seen_values.h"

const QString SettingsSection::Name = QStringLiteral("Window");

SettingsValue SettingsValue::Number(const QString& name, qint32 number)
{
    SettingsValue v;
    v.name = name;
    v.kind = Kind::Number;
    v.number = number;
    return v;
}

SettingsValue SettingsValue::Text(const QString& name, const QString& text)
{
    SettingsValue v;
    v.name = name;
    v.kind = Kind::Text;
    v.text = text;
    return v;
}

// Returns a reference to this same object for chaining, so a result obtained from a temporary must
// be copied within that expression.
SettingsValue& SettingsValue::WrittenOnceNot(qint32 value)
{
    unchosen = value;
    return *this;
}

QString SettingsValue::Ours() const
{
    return kind == Kind::Text ? text : QString::number(number);
}

SettingsSection::SettingsSection(const ProfileStore& profiles)
{
    if (profiles.ProfilesIniExists()) {
        ini = std::make_unique<IniFile>(profiles.ProfilesIniPath());
        readOnly = profiles.ProfilesIniReadOnly();
        return;
    }
    key = std::make_unique<RegistryKey>(ProfileStore::kRegistryKeyPath, profiles.RegistryFile());
    key->Open();
}

SettingsSection::~SettingsSection() = default;

bool SettingsSection::Exists(const QString& name) const
{
    return ini ? ini->ValueExists(Name, name) : key->ValueExists(name);
}

std::optional<qint32> SettingsSection::Number(const QString& name, qint32 unreadable)
{
    if (!Exists(name))
        return std::nullopt;
    if (ini)
        return ini->ReadInteger(Name, name, unreadable);
    qint32 value = 0;
    if (!key->ReadInteger(name, &value)) {
        readErrors << key->LastError();
        return std::nullopt;
    }
    return value;
}

// In the INI, text that is no number reads as 0 through Number's default and so gives false, not
// none.
std::optional<bool> SettingsSection::Flag(const QString& name)
{
    const auto number = Number(name);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

std::optional<QString> SettingsSection::Text(const QString& name)
{
    if (!Exists(name))
        return std::nullopt;
    if (ini)
        return ini->ReadString(Name, name, QString());
    QString value;
    if (!key->ReadString(name, &value)) {
        readErrors << key->LastError();
        return std::nullopt;
    }
    return value;
}

std::optional<QPoint> SettingsSection::Position(const QString& leftName, const QString& topName)
{
    // Both numbers are read before either is tested, so a registry read error in each of them is
    // recorded.
    const auto left = Number(leftName);
    const auto top = Number(topName);
    if (left && top)
        return QPoint(*left, *top);
    return std::nullopt;
}

void SettingsSection::Note(SeenValues& seen, const SettingsValue& value) const
{
    if (ini)
        seen.Note(*ini, Name, value.name, value.Ours());
    else
        seen.Note(*key, value.name, value.Ours());
}

void SettingsSection::Save(SeenValues& seen, const SettingsValue& value)
{
    if (readOnly)
        return;
    // With 0 as the unchosen value, a 0 is skipped while the store lacks the name. Once a 1 has
    // been stored, a later 0 passes this test and can replace it.
    if (value.unchosen && value.number == *value.unchosen && !Exists(value.name))
        return;
    if (ini)
        seen.Save(*ini, Name, value.name, value.Ours());
    else if (value.kind == SettingsValue::Kind::Text)
        seen.SaveText(*key, value.name, value.text);
    else
        seen.SaveNumber(*key, value.name, value.number);
}

void SettingsSection::Write(const QString& name, qint32 number)
{
    if (readOnly)
        return;
    if (ini)
        ini->WriteInteger(Name, name, number);
    else
        key->WriteInteger(name, number);
}

bool SettingsSection::Flush()
{
    if (readOnly)
        return false;
    // For the registry the flush closes the key, so it belongs after the last read and write of
    // this object.
    return ini ? ini->Flush() : key->Close();
}

bool SettingsSection::SaveAll(SeenValues& seen, const QList<SettingsValue>& values,
                              const QStringList& order)
{
    if (readOnly)
        return false;
    // The outer loop runs over the names, so the writes follow that order and not the list's. A
    // value whose name is missing from the order is not saved; a name without a value is passed
    // over.
    for (const QString& name : order) {
        for (const SettingsValue& value : values) {
            if (value.name == name)
                Save(seen, value);
        }
    }
    const bool written = Flush();
    // Reported after a failed flush as well, so that the pending entries are cleared and cannot be
    // counted as seen by the next batch.
    seen.Saved(written);
    return written;
}

bool SettingsSection::SavePosition(const QString& leftName, const QString& topName,
                                   const QPoint& position)
{
    // SeenValues is not told of these two writes, so its memory of both values stays as it was.
    Write(leftName, position.x());
    Write(topName, position.y());
    return Flush();
}
