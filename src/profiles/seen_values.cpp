/*
 * Decides value by value whether a save touches the store, by comparing the program's value with a
 * memory of what was last read or written. Note fills that memory on a read; SaveText, SaveNumber
 * and the INI Save ask Decide, then issue a plain write, a conditional one or none. Decisions to
 * write gather in pending until Saved, which must follow the flush: success moves them into the
 * memory, failure drops them, so the next save tries them again.
 */
#include "profiles/seen_values.h"

#include "platform/ini_file.h"
#include "platform/registry_key.h"

// Trimming and lower case let different spellings of a name share one entry: section " Window"
// with key "Left" gives the parts "ini", "window" and "left", split by the 0x1F separator.
QString SeenValues::IniId(const QString& section, const QString& key)
{
    return QStringLiteral("ini\x1F") + section.trimmed().toLower() + u'\x1F' +
           key.trimmed().toLower();
}

QString SeenValues::RegistryId(const QString& name)
{
    return QStringLiteral("reg\x1F") + name.toLower();
}

void SeenValues::Note(const IniFile& ini, const QString& section, const QString& key,
                      const QString& ours)
{
    seen.insert(IniId(section, key), {ini.StoredValue(section, key), ours});
}

void SeenValues::Note(const RegistryKey& key, const QString& name, const QString& ours)
{
    seen.insert(RegistryId(name), {key.StoredData(name), ours});
}

SeenValues::Write SeenValues::Decide(const QString& id, const QString& ours, const QString& form,
                                     Mode mode, std::optional<QString>* expected)
{
    // Example: seen as "007" and held as "7", an unchanged value has the form "7", so it is
    // rewritten only if the store still holds "007". A value seen as missing has no stored text,
    // which differs from every form, so it is filled in under the same condition.
    const auto it = seen.constFind(id);
    Write write = Write::None;
    if (mode == Mode::All || it == seen.cend() || it->ours != ours) {
        write = Write::Always;
    } else if (it->stored != form) {
        // Unchanged here, but not stored as this program writes it: put right, unless another
        // program has written it since.
        write = Write::IfUnchanged;
        *expected = it->stored;
    }
    if (write != Write::None)
        pending.insert(id, {form, ours});
    return write;
}

void SeenValues::Save(IniFile& ini, const QString& section, const QString& key, const QString& ours,
                      Mode mode)
{
    std::optional<QString> expected;
    switch (Decide(IniId(section, key), ours, ours, mode, &expected)) {
    case Write::Always:
        ini.WriteString(section, key, ours);
        break;
    case Write::IfUnchanged:
        ini.WriteStringIf(section, key, expected, ours);
        break;
    case Write::None:
        break;
    }
}

void SeenValues::SaveText(RegistryKey& key, const QString& name, const QString& ours, Mode mode)
{
    RegistryKey::Value value;
    value.type = RegistryKey::Type::String;
    value.text = ours;
    std::optional<QString> expected;
    switch (Decide(RegistryId(name), ours, RegistryKey::DataText(value), mode, &expected)) {
    case Write::Always:
        key.WriteString(name, ours);
        break;
    case Write::IfUnchanged:
        key.WriteStringIf(name, expected, ours);
        break;
    case Write::None:
        break;
    }
}

void SeenValues::SaveNumber(RegistryKey& key, const QString& name, qint32 ours, Mode mode)
{
    RegistryKey::Value value;
    value.type = RegistryKey::Type::Dword;
    // The store's form comes from the unsigned DWORD and the program's from the signed number, so
    // -1 is compared as 4294967295 in one and "-1" in the other.
    value.dword = quint32(ours);
    std::optional<QString> expected;
    switch (Decide(RegistryId(name), QString::number(ours), RegistryKey::DataText(value), mode,
                   &expected)) {
    case Write::Always:
        key.WriteInteger(name, ours);
        break;
    case Write::IfUnchanged:
        key.WriteIntegerIf(name, expected, ours);
        break;
    case Write::None:
        break;
    }
}

void SeenValues::Saved(bool written)
{
    // A value left to another program counts as seen in this program's form all the same: the
    // store then differs from it, so the next save leaves that value alone again.
    if (written)
        seen.insert(pending);
    pending.clear();
}

void SeenValues::ForgetIniSection(const QString& section)
{
    // The empty key leaves a separator at the end of the prefix, so forgetting
    // ConnectionProfile_10 keeps the entries of ConnectionProfile_100.
    Forget(IniId(section, QString()));
}

void SeenValues::ForgetRegistryValues(const QString& namePrefix)
{
    // No separator is added here: the caller's prefix must itself end the profile number, as
    // "ConnectionProfile_10_" does, or profile 100 is forgotten too.
    Forget(RegistryId(namePrefix));
}

void SeenValues::Forget(const QString& idPrefix)
{
    for (auto it = seen.begin(); it != seen.end();) {
        if (it.key().startsWith(idPrefix))
            it = seen.erase(it);
        else
            ++it;
    }
}
