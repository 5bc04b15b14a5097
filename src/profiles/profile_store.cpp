#include "profile_store.h"

#include "data_folders.h"
#include "ini_file.h"
#include "registry_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString ProfileStore::RegistryKeyPath = QStringLiteral("Software\\Sorbel\\Kavelo");

namespace {

const QString kZeroMac = QStringLiteral("00:00:00:00:00:00");

QString ValueName(int index, const char* field)
{
    return ProfileStore::SectionName(index) + QLatin1Char('_') + QLatin1String(field);
}

// Registry reads of required numbers: the first failure stops the load and names the value.
class RegistryReader {
public:
    RegistryReader(RegistryKey& k, int i, QString* e) : key(k), index(i), error(e) {}

    bool Failed() const { return failed; }
    bool Exists(const char* field) const { return key.ValueExists(ValueName(index, field)); }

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
    qint32 NumberOr(const char* field, qint32 def) { return Exists(field) ? Number(field) : def; }

private:
    void Fail()
    {
        failed = true;
        if (error)
            *error = QStringLiteral("Connection profile %1 cannot be read: %2")
                         .arg(index + 1)
                         .arg(key.LastError());
    }

    RegistryKey& key;
    int index;
    QString* error;
    bool failed = false;
};

} // namespace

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

bool ProfileStore::ProfilesIniReadOnly() const
{
    const QString path = ProfilesIniPath();
    return path != iniPath || IniFile::IsReadOnlyFile(path);
}

QString ProfileStore::SectionName(int index)
{
    return QStringLiteral("ConnectionProfile_%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

ProfileStore::LoadResult ProfileStore::LoadProfile(int index, ConnectionProfile& profile,
                                                   QString* error) const
{
    if (index < 0)
        return LoadResult::NotStored;
    if (ProfilesIniExists()) {
        IniFile ini(ProfilesIniPath());
        return LoadFromIni(ini, index, profile);
    }
    RegistryKey key(RegistryKeyPath, registryFile);
    key.Open();
    return LoadFromRegistry(key, index, profile, error);
}

ProfileStore::LoadResult ProfileStore::LoadFromRegistry(RegistryKey& key, int index,
                                                        ConnectionProfile& profile,
                                                        QString* error) const
{
    if (!key.ValueExists(ValueName(index, "Name")))
        return LoadResult::NotStored;

    RegistryReader r(key, index, error);
    ConnectionProfile p = profile;
    p.profileName = r.Text("Name");
    p.toppyIp = r.Text("ToppyIP");
    p.toppyPort = static_cast<quint16>(r.Number("ToppyPort"));
    p.toppyVfdPort = static_cast<quint16>(r.NumberOr("ToppyVFDPort", 1415));
    p.tfirInUse = r.Number("TFIRInUse") != 0;
    p.tfirIp = r.Text("TFIRIP");
    p.tfirPort = static_cast<quint16>(r.Number("TFIRPort"));
    p.tfirTimeout = static_cast<quint32>(r.Number("TFIRTimeout"));
    p.tfirRetries = static_cast<quint32>(r.Number("TFIRRetries"));
    p.tfirRemoteMode = static_cast<quint8>(r.Number("TFIRRemoteMode"));
    p.tfirPowerOnMode = static_cast<quint8>(r.NumberOr("TFIRPowerOnMode", 0));
    if (r.Exists("TFIRPingIP")) {
        p.tfirPingIp = r.Text("TFIRPingIP");
        p.tfirPingMac = r.Text("TFIRPingMAC");
    } else {
        p.tfirPingIp = p.toppyIp;
        p.tfirPingMac = r.Exists("UseToppyMAC") ? r.Text("ToppyMAC") : kZeroMac;
    }
    p.bootTimeout = static_cast<quint32>(r.Number("BootTimeout"));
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
                                                   ConnectionProfile& profile) const
{
    const QString s = SectionName(index);
    if (!ini.SectionExists(s))
        return LoadResult::NotStored;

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
    p.toppyPort = static_cast<quint16>(number("ToppyPort", 1413));
    p.toppyVfdPort = static_cast<quint16>(number("ToppyVFDPort", 1415));
    p.tfirInUse = number("TFIRInUse", 0) != 0;
    p.tfirIp = text("TFIRIP", localHost);
    p.tfirPort = static_cast<quint16>(number("TFIRPort", 1414));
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
    profile = p;
    return LoadResult::Loaded;
}

namespace {

using P = ConnectionProfile;

// One stored value of a profile: its key and how it is read off the record, as text or as a
// number.
struct ProfileKey {
    const char* name;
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

template <typename Text, typename Number>
void WriteProfile(const ConnectionProfile& p, bool withRemoteImageIndex, Text text, Number number)
{
    for (const ProfileKey& key : kProfileKeys) {
        if (!withRemoteImageIndex && qstrcmp(key.name, kRemoteImageIndexKey) == 0)
            continue;
        if (key.text)
            text(key.name, key.text(p));
        else
            number(key.name, key.number(p));
    }
}

} // namespace

void ProfileStore::SaveToRegistry(RegistryKey& key, int index, const ConnectionProfile& p) const
{
    WriteProfile(
        p, keepsRemoteImageIndex,
        [&](const char* f, const QString& v) { key.WriteString(ValueName(index, f), v); },
        [&](const char* f, qint64 v) { key.WriteInteger(ValueName(index, f), qint32(v)); });
}

void ProfileStore::SaveToIni(IniFile& ini, int index, const ConnectionProfile& p) const
{
    const QString s = SectionName(index);
    WriteProfile(
        p, keepsRemoteImageIndex,
        [&](const char* k, const QString& v) { ini.WriteString(s, QLatin1String(k), v); },
        [&](const char* k, qint64 v) { ini.WriteInteger(s, QLatin1String(k), qint32(v)); });
}

bool ProfileStore::SaveRange(const QString& toIniPath, int first, int count, QString* error)
{
    // One open store for the whole batch: one read and one atomic write.
    if (!toIniPath.isEmpty()) {
        IniFile ini(toIniPath);
        if (ini.IsReadOnly() || toIniPath == sharedIniPath)
            return false;
        for (int i = first; i < first + count; ++i)
            SaveToIni(ini, i, profiles[i]);
        if (ini.Flush())
            return true;
        if (error)
            *error = ini.LastError();
        return false;
    }
    RegistryKey key(RegistryKeyPath, registryFile);
    key.Open();
    for (int i = first; i < first + count; ++i)
        SaveToRegistry(key, i, profiles[i]);
    return key.Close();
}

const ConnectionProfile* ProfileStore::ProfileAt(int index) const
{
    return index >= 0 && index < Count() ? &profiles[index] : nullptr;
}

bool ProfileStore::SaveProfile(int index, const ConnectionProfile& profile)
{
    if (index < 0)
        return false;
    if (ProfilesIniExists()) {
        if (ProfilesIniReadOnly())
            return false;
        IniFile ini(iniPath);
        SaveToIni(ini, index, profile);
        return ini.Flush();
    }
    RegistryKey key(RegistryKeyPath, registryFile);
    key.Open();
    SaveToRegistry(key, index, profile);
    return key.Close();
}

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
        return ini.Flush();
    }
    RegistryKey key(RegistryKeyPath, registryFile);
    key.Open();
    if (!key.ValueExists(ValueName(index, "Name")))
        return true;
    for (const ProfileKey& k : kProfileKeys)
        key.DeleteValue(ValueName(index, k.name));
    for (const char* old : kOldProfileKeys)
        key.DeleteValue(ValueName(index, old));
    return key.Close();
}

int ProfileStore::LoadAllProfiles(QString* error)
{
    profiles.clear();
    // One read of the store for all profiles.
    if (ProfilesIniExists()) {
        IniFile ini(ProfilesIniPath());
        ConnectionProfile p;
        while (profiles.size() < MaxProfiles && LoadFromIni(ini, Count(), p) == LoadResult::Loaded)
            profiles.append(p);
    } else {
        RegistryKey key(RegistryKeyPath, registryFile);
        key.Open();
        ConnectionProfile p;
        while (profiles.size() < MaxProfiles &&
               LoadFromRegistry(key, Count(), p, error) == LoadResult::Loaded)
            profiles.append(p);
    }
    return Count();
}

bool ProfileStore::SaveAllProfiles()
{
    if (profiles.isEmpty())
        return true;
    return SaveRange(ProfilesIniExists() ? ProfilesIniPath() : QString(), 0, Count());
}

bool ProfileStore::ExportProfilesToIni(QString* error)
{
    // Always into the INI beside the program: a shared INI is never written.
    if (profiles.isEmpty()) {
        // Export still makes the INI the store, even with nothing to put in it.
        IniFile ini(iniPath);
        if (ini.FileExists())
            return true;
        QFile f(iniPath);
        if (f.open(QIODevice::WriteOnly))
            return true;
        if (error)
            *error = QStringLiteral("Cannot write '%1': %2").arg(iniPath, f.errorString());
        return false;
    }
    return SaveRange(iniPath, 0, Count(), error);
}

bool ProfileStore::ImportProfilesToRegistry()
{
    return profiles.isEmpty() || SaveRange(QString(), 0, Count());
}

bool ProfileStore::DeleteProfilesIni()
{
    return !QFileInfo(iniPath).isFile() || QFile::remove(iniPath);
}

void ProfileStore::RemoveOldSettingsValues()
{
    if (ProfilesIniExists())
        return;
    RegistryKey key(RegistryKeyPath, registryFile);
    key.Open();
    for (int i = 1; key.DeleteValue(QStringLiteral("IP%1").arg(i)); ++i) {
    }
    key.DeleteValue(QStringLiteral("tcpPort"));
    key.Close();
}

int ProfileStore::ProfileIndexFor(std::optional<qint32> stored, int profileCount)
{
    if (!stored || *stored < 1 || *stored > profileCount)
        return 0;
    return *stored - 1;
}

std::optional<qint32> ProfileStore::ReadWindowNumber(const QString& name) const
{
    const QString section = QStringLiteral("Window");
    if (ProfilesIniExists()) {
        const IniFile ini(ProfilesIniPath());
        if (!ini.ValueExists(section, name))
            return std::nullopt;
        return ini.ReadInteger(section, name, 0);
    }
    RegistryKey key(RegistryKeyPath, registryFile);
    key.Open();
    qint32 value = 0;
    if (!key.ValueExists(name) || !key.ReadInteger(name, &value))
        return std::nullopt;
    return value;
}

bool ProfileStore::WriteWindowNumbers(const QList<std::pair<QString, qint32>>& values)
{
    if (ProfilesIniExists()) {
        if (ProfilesIniReadOnly())
            return false;
        IniFile ini(ProfilesIniPath());
        for (const auto& [name, value] : values)
            ini.WriteInteger(QStringLiteral("Window"), name, value);
        return ini.Flush();
    }
    RegistryKey key(RegistryKeyPath, registryFile);
    key.Open();
    for (const auto& [name, value] : values)
        key.WriteInteger(name, value);
    return key.Close();
}
