/*
 * Loads and saves numbered connection profiles in one of two stores: an INI file where one exists,
 * beside the program or else in the installed data folder, and otherwise the registry. Both
 * loaders fill a copy that reaches the caller only when the load succeeds, and saving to either
 * store walks one table of keys, so that both use the same field names. LoadAllProfiles() fills
 * the list that SaveAllProfiles(), the export and the import write as a batch. The seen member is
 * told what was loaded, saved and erased, and the saves go through it.
 */
#include "profiles/profile_store.h"

#include "platform/data_folders.h"
#include "platform/ini_file.h"
#include "platform/registry_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString ProfileStore::kRegistryKeyPath = QStringLiteral("Software\\Sorbel\\Kavelo");

namespace {

const QString kZeroMac = QStringLiteral("00:00:00:00:00:00");

// Takes 64 bits so that a 32-bit value of either sign can be tested before it is narrowed to
// quint16.
bool IsPort(qint64 number)
{
    return number >= 0 && number <= 0xFFFF;
}

// Profiles are counted from 0 in the code but from 1 in messages, as in the section names.
QString CannotRead(int index, const QString& why)
{
    return QStringLiteral("Connection profile %1 cannot be read: %2").arg(index + 1).arg(why);
}

// The registry holds the profiles side by side under one key, so the value name carries the
// profile: index 0 and "Name" give "ConnectionProfile_01_Name".
QString ValueName(int index, const char* field)
{
    return ProfileStore::SectionName(index) + QLatin1Char('_') + QLatin1String(field);
}

// Registry reads of required numbers: the first failure stops the load and names the value.
class RegistryReader {
public:
    // Keeps the reference and the pointer, so both must outlive the reader. The error pointer may
    // be null; Failed() still tells the outcome.
    RegistryReader(RegistryKey& k, int i, QString* e) : key(k), index(i), error(e) {}

    bool Failed() const { return failed; }
    bool Exists(const char* field) const { return key.ValueExists(ValueName(index, field)); }

    // After a failure this returns an empty string without reading, so a caller can read all
    // fields in a row and ask Failed() once at the end.
    QString Text(const char* field)
    {
        QString value;
        if (!failed && !key.ReadString(ValueName(index, field), &value))
            Fail();
        return value;
    }
    qint32 Number(const char* field)
    {
        qint32 value = 0;
        if (!failed && !key.ReadInteger(ValueName(index, field), &value))
            Fail();
        return value;
    }
    // The default stands in for a missing value only. One that exists but cannot be read as a
    // number still fails the load.
    qint32 NumberOr(const char* field, qint32 def) { return Exists(field) ? Number(field) : def; }
    // A port out of range would quietly become another one.
    quint16 Port(const char* field)
    {
        // Checked before the cast, which would turn 70000 into 4464. If Number() has already
        // failed, its message is kept.
        const qint32 value = Number(field);
        if (!failed && !IsPort(value))
            Fail(QStringLiteral("'%1' is %2, not a port number (0 to 65535)")
                     .arg(ValueName(index, field))
                     .arg(value));
        return failed ? 0 : quint16(value);
    }
    quint16 PortOr(const char* field, quint16 def) { return Exists(field) ? Port(field) : def; }

private:
    void Fail() { Fail(key.LastError()); }
    void Fail(const QString& why)
    {
        failed = true;
        if (error)
            *error = CannotRead(index, why);
    }

    RegistryKey& key;
    int index;
    QString* error;
    bool failed = false;
};

} // namespace

// Needs the QCoreApplication to exist already, since two of the paths are derived from the
// program's folder.
ProfileStore::ProfileStore()
    : ProfileStore(DefaultProfilesIniPath(), RegistryKey::DefaultFilePath(),
                   DefaultSharedProfilesIniPath())
{
}

ProfileStore::ProfileStore(const QString& iniPath_, const QString& registryFile_,
                           const QString& sharedIniPath_)
    : iniPath(iniPath_), registryFile(registryFile_), sharedIniPath(sharedIniPath_)
{
}

QString ProfileStore::DefaultProfilesIniPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("KaveloProfiles.ini"));
}

QString ProfileStore::DefaultSharedProfilesIniPath()
{
    return QDir(datafolders::InstalledDataFolder(QCoreApplication::applicationDirPath()))
        .filePath(QStringLiteral("KaveloProfiles.ini"));
}

// The INI beside the program wins whenever it exists. With neither file there, the result is still
// the path beside the program, so it does not prove that a file exists.
QString ProfileStore::ProfilesIniPath() const
{
    if (!QFileInfo(iniPath).isFile() && !sharedIniPath.isEmpty() &&
        QFileInfo(sharedIniPath).isFile())
        return sharedIniPath;
    return iniPath;
}

bool ProfileStore::ProfilesIniExists() const
{
    return QFileInfo(ProfilesIniPath()).isFile();
}

// A path other than iniPath means the shared INI is in use, which counts as read-only whatever its
// file permissions are.
bool ProfileStore::ProfilesIniReadOnly() const
{
    const QString path = ProfilesIniPath();
    return path != iniPath || IniFile::IsReadOnlyFile(path);
}

QString ProfileStore::SectionName(int index)
{
    // Counts from 1 and pads to two digits: index 0 gives "ConnectionProfile_01" and index 9
    // "ConnectionProfile_10".
    return QStringLiteral("ConnectionProfile_%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

ProfileStore::LoadResult ProfileStore::LoadProfile(int index, ConnectionProfile& profile,
                                                   QString* error) const
{
    if (index < 0)
        return LoadResult::NotStored;
    // An existing INI replaces the registry altogether: a profile missing from it is NotStored,
    // even if the registry has one at that index.
    if (ProfilesIniExists()) {
        IniFile ini(ProfilesIniPath());
        return LoadFromIni(ini, index, profile, error);
    }
    RegistryKey key(kRegistryKeyPath, registryFile);
    key.Open();
    return LoadFromRegistry(key, index, profile, error);
}

ProfileStore::LoadResult ProfileStore::LoadFromRegistry(RegistryKey& key, int index,
                                                        ConnectionProfile& profile,
                                                        QString* error) const
{
    // The name value marks a profile as present; EraseProfile() tests the same one.
    if (!key.ValueExists(ValueName(index, "Name")))
        return LoadResult::NotStored;

    RegistryReader r(key, index, error);
    // Works on a copy, so the caller's record stays as it was when a read fails. A field that is
    // not read, such as remoteImageIndex in a store that does not keep it, retains the caller's
    // value.
    ConnectionProfile p = profile;
    p.profileName = r.Text("Name");
    p.toppyIp = r.Text("ToppyIP");
    p.toppyPort = r.Port("ToppyPort");
    p.toppyVfdPort = r.PortOr("ToppyVFDPort", 1415);
    p.tfirInUse = r.Number("TFIRInUse") != 0;
    p.tfirIp = r.Text("TFIRIP");
    p.tfirPort = r.Port("TFIRPort");
    p.tfirTimeout = static_cast<quint32>(r.Number("TFIRTimeout"));
    p.tfirRetries = static_cast<quint32>(r.Number("TFIRRetries"));
    p.tfirRemoteMode = static_cast<quint8>(r.Number("TFIRRemoteMode"));
    p.tfirPowerOnMode = static_cast<quint8>(r.NumberOr("TFIRPowerOnMode", 0));
    // Profiles without a ping address use the toppyIp just read, so this has to follow that read.
    // Their MAC comes from the old keys, where the presence of UseToppyMAC decides and not its
    // value.
    if (r.Exists("TFIRPingIP")) {
        p.tfirPingIp = r.Text("TFIRPingIP");
        p.tfirPingMac = r.Text("TFIRPingMAC");
    } else {
        p.tfirPingIp = p.toppyIp;
        p.tfirPingMac = r.Exists("UseToppyMAC") ? r.Text("ToppyMAC") : kZeroMac;
    }
    p.bootTimeout = static_cast<quint32>(r.Number("BootTimeout"));
    // The key is spelt "BootRetires" in both loaders and in kProfileKeys. All three must agree, or
    // stored values are no longer found.
    p.bootRetries = static_cast<quint32>(r.Number("BootRetires"));
    p.kaveloTimeout = static_cast<quint32>(r.Number("KaveloTimeout"));
    p.pwdHash = static_cast<quint32>(r.NumberOr("PwdHash", 0));
    if (keepsRemoteImageIndex)
        p.remoteImageIndex = r.NumberOr("RemoteImageIndex", 0);
    if (r.Failed())
        return LoadResult::ReadError;
    profile = p;
    return LoadResult::Loaded;
}

ProfileStore::LoadResult ProfileStore::LoadFromIni(const IniFile& ini, int index,
                                                   ConnectionProfile& profile, QString* error) const
{
    const QString s = SectionName(index);
    if (!ini.SectionExists(s))
        return LoadResult::NotStored;

    // A port that is there must be one: out of range it would quietly become another port.
    QString badPort;
    // A missing key gives the default. A bad one is noted, the first only, and the default
    // returned just so that reading can go on; the check at the end then rejects the whole
    // profile.
    auto port = [&](const char* key, quint16 def) -> quint16 {
        const std::optional<QString> stored = ini.StoredValue(s, QLatin1String(key));
        qint32 value = def;
        if (stored && (!IniFile::ParseInteger(*stored, &value) || !IsPort(value))) {
            if (badPort.isEmpty())
                badPort = QStringLiteral("'%1=%2' in [%3] is not a port number (0 to 65535)")
                              .arg(QLatin1String(key), *stored, s);
            return def;
        }
        return quint16(value);
    };

    auto text = [&](const char* key, const QString& def) {
        return ini.ReadString(s, QLatin1String(key), def);
    };
    auto number = [&](const char* key, qint32 def) {
        return ini.ReadInteger(s, QLatin1String(key), def);
    };
    const QString localHost = QStringLiteral("127.0.0.1");

    ConnectionProfile p = profile;
    p.profileName = text("Name", QString());
    p.toppyIp = text("ToppyIP", localHost);
    p.toppyPort = port("ToppyPort", 1413);
    p.toppyVfdPort = port("ToppyVFDPort", 1415);
    p.tfirInUse = number("TFIRInUse", 0) != 0;
    p.tfirIp = text("TFIRIP", localHost);
    p.tfirPort = port("TFIRPort", 1414);
    p.tfirTimeout = static_cast<quint32>(number("TFIRTimeout", 1));
    p.tfirRetries = static_cast<quint32>(number("TFIRRetries", 3));
    p.tfirRemoteMode = static_cast<quint8>(number("TFIRRemoteMode", 5));
    p.tfirPowerOnMode = static_cast<quint8>(number("TFIRPowerOnMode", 0));
    if (ini.ValueExists(s, QStringLiteral("TFIRPingIP"))) {
        p.tfirPingIp = text("TFIRPingIP", QString());
        p.tfirPingMac = text("TFIRPingMAC", QString());
    } else {
        p.tfirPingIp = p.toppyIp;
        p.tfirPingMac = ini.ValueExists(s, QStringLiteral("UseToppyMAC"))
                            ? text("ToppyMAC", kZeroMac)
                            : kZeroMac;
    }
    p.bootTimeout = static_cast<quint32>(number("BootTimeout", 25));
    p.bootRetries = static_cast<quint32>(number("BootRetires", 3));
    p.kaveloTimeout = static_cast<quint32>(number("KaveloTimeout", 120));
    p.pwdHash = static_cast<quint32>(number("PwdHash", 0));
    if (keepsRemoteImageIndex)
        p.remoteImageIndex = number("RemoteImageIndex", 0);
    // Has to come before the assignment to profile, so that a record with a substituted port never
    // reaches the caller.
    if (!badPort.isEmpty()) {
        if (error)
            *error = CannotRead(index, badPort);
        return LoadResult::ReadError;
    }
    profile = p;
    return LoadResult::Loaded;
}

namespace {

using P = ConnectionProfile;

// One stored value of a profile: its key and how it is read off the record, as text or as a
// number.
struct ProfileKey {
    const char* name;
    // Each table entry sets exactly one of the two readers and leaves the other null;
    // ForEachStoredValue() tells text from numbers by that.
    QString (*text)(const P&);
    qint64 (*number)(const P&);
};

// The eighteen stored values in their order, for either store. Saving to the registry and to an
// INI writes them; erasing from the registry deletes them (and the old keys below).
const ProfileKey kProfileKeys[] = {
    {"Name", [](const P& p) { return p.profileName; }, nullptr},
    {"ToppyIP", [](const P& p) { return p.toppyIp; }, nullptr},
    {"ToppyPort", nullptr, [](const P& p) { return qint64(p.toppyPort); }},
    {"ToppyVFDPort", nullptr, [](const P& p) { return qint64(p.toppyVfdPort); }},
    {"TFIRInUse", nullptr, [](const P& p) { return qint64(p.tfirInUse ? 1 : 0); }},
    {"TFIRIP", [](const P& p) { return p.tfirIp; }, nullptr},
    {"TFIRPort", nullptr, [](const P& p) { return qint64(p.tfirPort); }},
    {"TFIRTimeout", nullptr, [](const P& p) { return qint64(p.tfirTimeout); }},
    {"TFIRRetries", nullptr, [](const P& p) { return qint64(p.tfirRetries); }},
    {"TFIRRemoteMode", nullptr, [](const P& p) { return qint64(p.tfirRemoteMode); }},
    {"TFIRPowerOnMode", nullptr, [](const P& p) { return qint64(p.tfirPowerOnMode); }},
    {"TFIRPingIP", [](const P& p) { return p.tfirPingIp; }, nullptr},
    {"TFIRPingMAC", [](const P& p) { return p.tfirPingMac; }, nullptr},
    {"BootTimeout", nullptr, [](const P& p) { return qint64(p.bootTimeout); }},
    {"BootRetires", nullptr, [](const P& p) { return qint64(p.bootRetries); }},
    {"KaveloTimeout", nullptr, [](const P& p) { return qint64(p.kaveloTimeout); }},
    {"PwdHash", nullptr, [](const P& p) { return qint64(p.pwdHash); }},
    {"RemoteImageIndex", nullptr, [](const P& p) { return qint64(p.remoteImageIndex); }},
};
// Left alone by a store that does not keep it: the viewer's (see SetKeepsRemoteImageIndex).
constexpr const char* kRemoteImageIndexKey = "RemoteImageIndex";
// Keys of an older layout, read when present and removed with the profile.
constexpr const char* kOldProfileKeys[] = {"UseToppyMAC", "ToppyMAC"};

// Every stored value of the record, with its text as the INI holds it and, for numbers, the
// 32-bit value the registry holds.
template <typename Visit>
void ForEachStoredValue(const ConnectionProfile& p, bool withRemoteImageIndex, Visit visit)
{
    for (const ProfileKey& key : kProfileKeys) {
        if (!withRemoteImageIndex && qstrcmp(key.name, kRemoteImageIndexKey) == 0)
            continue;
        if (key.text) {
            visit(key.name, key.text(p), std::optional<qint32>());
        } else {
            // Unsigned fields go through the signed 32-bit form: a pwdHash of 0xFFFFFFFF is stored
            // as -1, and the loaders' cast to quint32 restores it.
            const qint32 number = qint32(key.number(p));
            visit(key.name, QString::number(number), std::optional<qint32>(number));
        }
    }
}

} // namespace

// Uses the same walk as SaveToIni(), so the text noted for a value is formatted exactly like the
// text a later save offers.
void ProfileStore::NoteLoaded(const IniFile& ini, int index, const ConnectionProfile& p)
{
    const QString s = SectionName(index);
    ForEachStoredValue(p, keepsRemoteImageIndex,
                       [&](const char* k, const QString& ours, std::optional<qint32>) {
                           seen.Note(ini, s, QLatin1String(k), ours);
                       });
}

void ProfileStore::NoteLoaded(const RegistryKey& key, int index, const ConnectionProfile& p)
{
    ForEachStoredValue(p, keepsRemoteImageIndex,
                       [&](const char* f, const QString& ours, std::optional<qint32>) {
                           seen.Note(key, ValueName(index, f), ours);
                       });
}

// The optional number picks the registry type. It must match the loader, which reads these fields
// with ReadInteger() and the others with ReadString().
void ProfileStore::SaveToRegistry(RegistryKey& key, int index, const ConnectionProfile& p,
                                  SeenValues::Mode mode)
{
    ForEachStoredValue(p, keepsRemoteImageIndex,
                       [&](const char* f, const QString& text, std::optional<qint32> number) {
                           if (number)
                               seen.SaveNumber(key, ValueName(index, f), *number, mode);
                           else
                               seen.SaveText(key, ValueName(index, f), text, mode);
                       });
}

void ProfileStore::SaveToIni(IniFile& ini, int index, const ConnectionProfile& p,
                             SeenValues::Mode mode)
{
    const QString s = SectionName(index);
    ForEachStoredValue(p, keepsRemoteImageIndex,
                       [&](const char* k, const QString& text, std::optional<qint32>) {
                           seen.Save(ini, s, QLatin1String(k), text, mode);
                       });
}

// An empty path means the registry. The range from first to first + count - 1 must lie within
// profiles, as it is not checked here.
bool ProfileStore::SaveRange(const QString& toIniPath, int first, int count, SeenValues::Mode mode,
                             QString* error)
{
    // One open store for the whole batch: one read and one atomic write.
    if (!toIniPath.isEmpty()) {
        IniFile ini(toIniPath);
        // Refuses before anything is changed. The comparison also stops a shared INI that the user
        // would be able to write to.
        if (ini.IsReadOnly() || toIniPath == sharedIniPath)
            return false;
        for (int i = first; i < first + count; ++i)
            SaveToIni(ini, i, profiles[i], mode);
        const bool written = ini.Flush();
        // Told only after the flush, because until then it is not known whether the values reached
        // the file.
        seen.Saved(written);
        if (!written && error)
            *error = ini.LastError();
        return written;
    }
    RegistryKey key(kRegistryKeyPath, registryFile);
    key.Open();
    for (int i = first; i < first + count; ++i)
        SaveToRegistry(key, i, profiles[i], mode);
    const bool written = key.Close();
    seen.Saved(written);
    return written;
}

// The pointer leads into the profiles list, so it must not be kept across a call that changes the
// list, such as LoadAllProfiles().
const ConnectionProfile* ProfileStore::ProfileAt(int index) const
{
    return index >= 0 && index < Count() ? &profiles[index] : nullptr;
}

// Stores the record passed in and leaves the profiles list alone; a caller that shows the list has
// to update it separately.
bool ProfileStore::SaveProfile(int index, const ConnectionProfile& profile)
{
    if (index < 0)
        return false;
    if (ProfilesIniExists()) {
        if (ProfilesIniReadOnly())
            return false;
        // ProfilesIniReadOnly() was false, so the INI in use is the one at iniPath and not the
        // shared one.
        IniFile ini(iniPath);
        SaveToIni(ini, index, profile, SeenValues::Mode::All);
        const bool written = ini.Flush();
        seen.Saved(written);
        return written;
    }
    RegistryKey key(kRegistryKeyPath, registryFile);
    key.Open();
    SaveToRegistry(key, index, profile, SeenValues::Mode::All);
    const bool written = key.Close();
    seen.Saved(written);
    return written;
}

// A profile that is not stored counts as erased. The profiles after it keep their numbers, and
// since LoadAllProfiles() stops at the first gap, they are not loaded until the gap is filled.
bool ProfileStore::EraseProfile(int index)
{
    if (index < 0)
        return false;
    if (ProfilesIniExists()) {
        if (ProfilesIniReadOnly())
            return false;
        IniFile ini(iniPath);
        const QString s = SectionName(index);
        if (!ini.SectionExists(s))
            return true;
        ini.EraseSection(s);
        seen.ForgetIniSection(s);
        return ini.Flush();
    }
    RegistryKey key(kRegistryKeyPath, registryFile);
    key.Open();
    if (!key.ValueExists(ValueName(index, "Name")))
        return true;
    // Goes through the whole table, so RemoteImageIndex is deleted too, even by a store that
    // leaves it alone when saving.
    for (const ProfileKey& k : kProfileKeys)
        key.DeleteValue(ValueName(index, k.name));
    for (const char* old : kOldProfileKeys)
        key.DeleteValue(ValueName(index, old));
    // The value names that ValueName() builds for this profile all start with this text.
    seen.ForgetRegistryValues(SectionName(index) + QLatin1Char('_'));
    return key.Close();
}

// Reads from index 0 until a profile is missing or fails, or kMaxProfiles is reached. A missing
// one is the normal end and leaves error untouched; a failing one sets it, and the profiles read
// before it stay in the list.
int ProfileStore::LoadAllProfiles(QString* error)
{
    profiles.clear();
    // One read of the store for all profiles.
    if (ProfilesIniExists()) {
        IniFile ini(ProfilesIniPath());
        ConnectionProfile p;
        while (profiles.size() < kMaxProfiles &&
               LoadFromIni(ini, Count(), p, error) == LoadResult::Loaded) {
            // Must come before the append: Count() is still the index of the profile just read,
            // and afterwards it would name the next one.
            NoteLoaded(ini, Count(), p);
            profiles.append(p);
        }
    } else {
        RegistryKey key(kRegistryKeyPath, registryFile);
        key.Open();
        ConnectionProfile p;
        while (profiles.size() < kMaxProfiles &&
               LoadFromRegistry(key, Count(), p, error) == LoadResult::Loaded) {
            NoteLoaded(key, Count(), p);
            profiles.append(p);
        }
    }
    return Count();
}

bool ProfileStore::SaveAllProfiles()
{
    if (profiles.isEmpty())
        return true;
    // The path may be that of the shared INI, in which case SaveRange() refuses and the result is
    // false.
    return SaveRange(ProfilesIniExists() ? ProfilesIniPath() : QString(), 0, Count(),
                     SeenValues::Mode::Changes);
}

bool ProfileStore::ExportProfilesToIni(QString* error)
{
    // Always into the INI beside the program: a shared INI is never written.
    if (profiles.isEmpty()) {
        // Export still makes the INI the store, even with nothing to put in it.
        IniFile ini(iniPath);
        if (ini.FileExists())
            return true;
        // Opening for writing creates the empty file. From then on ProfilesIniExists() is true and
        // the registry is no longer consulted.
        QFile f(iniPath);
        if (f.open(QIODevice::WriteOnly))
            return true;
        if (error)
            *error = QStringLiteral("Cannot write '%1': %2").arg(iniPath, f.errorString());
        return false;
    }
    // Mode::All, because the list may have been loaded from the other store, so that the INI may
    // hold none of it yet.
    return SaveRange(iniPath, 0, Count(), SeenValues::Mode::All, error);
}

bool ProfileStore::ImportProfilesToRegistry()
{
    // The registry comes into use only when no INI is left, so switching stores also takes
    // DeleteProfilesIni(), after this has succeeded.
    return profiles.isEmpty() || SaveRange(QString(), 0, Count(), SeenValues::Mode::All);
}

// Removes only the INI beside the program, and its absence counts as success. A shared INI stays
// and is then the one in use.
bool ProfileStore::DeleteProfilesIni()
{
    return !QFileInfo(iniPath).isFile() || QFile::remove(iniPath);
}

void ProfileStore::RemoveOldSettingsValues()
{
    if (ProfilesIniExists())
        return;
    RegistryKey key(kRegistryKeyPath, registryFile);
    key.Open();
    // The deleting happens in the loop condition: IP1, IP2 and so on, up to the first number for
    // which DeleteValue() returns false.
    for (int i = 1; key.DeleteValue(QStringLiteral("IP%1").arg(i)); ++i) {
    }
    key.DeleteValue(QStringLiteral("tcpPort"));
    key.Close();
}

// The stored number counts from 1: with five profiles, 3 gives index 2, while 0, 6 or no value
// gives index 0. With no profiles the result is 0 as well, so the caller must still check that
// index.
int ProfileStore::ProfileIndexFor(std::optional<qint32> stored, int profileCount)
{
    if (!stored || *stored < 1 || *stored > profileCount)
        return 0;
    return *stored - 1;
}
