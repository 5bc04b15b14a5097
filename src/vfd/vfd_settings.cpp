#include "vfd_settings.h"

#include "ini_file.h"
#include "profile_store.h"
#include "registry_key.h"

namespace {

const QString kSection = QStringLiteral("Window");
const QString kScreenshotFormat = QStringLiteral("ScreenshotFormat");
const QString kCurrentProfile = QStringLiteral("CurrentConnectionProfile");
const QString kMinimizeToTray = QStringLiteral("MinimizeToTray");
const QString kViewSize = QStringLiteral("VFDViewSize");
const QString kAutoReconnect = QStringLiteral("AutoReconnect");
const QString kLeft = QStringLiteral("VfdLeft");
const QString kTop = QStringLiteral("VfdTop");

} // namespace

VfdSettingsStore::VfdSettingsStore(ProfileStore& profileStore) : profiles(profileStore) {}

VfdSettings VfdSettingsStore::Read() const
{
    VfdSettings s;
    s.autoReconnect = profiles.ReadWindowNumber(kAutoReconnect).value_or(0) != 0;
    const auto left = profiles.ReadWindowNumber(kLeft);
    const auto top = profiles.ReadWindowNumber(kTop);
    if (left && top)
        s.position = QPoint(*left, *top);
    if (profiles.ProfilesIniExists()) {
        const IniFile ini(profiles.ProfilesIniPath());
        s.screenshotFormat = ini.ReadString(kSection, kScreenshotFormat, QString());
        if (ini.ValueExists(kSection, kCurrentProfile))
            s.currentConnectionProfile = ini.ReadInteger(kSection, kCurrentProfile, 0);
        s.minimizeToTray = ini.ReadBool(kSection, kMinimizeToTray, false);
        s.view = viewsize::FromStored(ini.ReadInteger(kSection, kViewSize, 100), false);
        return s;
    }
    RegistryKey key(ProfileStore::RegistryKeyPath, profiles.RegistryFile());
    key.Open();
    QString text;
    if (key.ValueExists(kScreenshotFormat) && key.ReadString(kScreenshotFormat, &text))
        s.screenshotFormat = text;
    qint32 number = 0;
    if (key.ValueExists(kCurrentProfile) && key.ReadInteger(kCurrentProfile, &number))
        s.currentConnectionProfile = number;
    bool flag = false;
    if (key.ValueExists(kMinimizeToTray) && key.ReadBool(kMinimizeToTray, &flag))
        s.minimizeToTray = flag;
    if (key.ValueExists(kViewSize) && key.ReadInteger(kViewSize, &number))
        s.view = viewsize::FromStored(number, false);
    return s;
}

void VfdSettingsStore::RemoveOldValues()
{
    profiles.RemoveOldSettingsValues();
}

bool VfdSettingsStore::Save(const QString& screenshotFormat, int currentProfileIndex,
                            bool minimizeToTray, ViewSize viewSize, bool autoReconnect)
{
    bool saved = profiles.SaveAllProfiles();
    if (profiles.ProfilesIniExists()) {
        if (profiles.ProfilesIniReadOnly())
            return false;
        IniFile ini(profiles.ProfilesIniPath());
        ini.WriteInteger(kSection, kCurrentProfile, currentProfileIndex + 1);
        ini.WriteBool(kSection, kMinimizeToTray, minimizeToTray);
        if (autoReconnect || ini.ValueExists(kSection, kAutoReconnect))
            ini.WriteBool(kSection, kAutoReconnect, autoReconnect);
        ini.WriteString(kSection, kScreenshotFormat, screenshotFormat);
        // Written once chosen: with the default size the store stays as older programs left it.
        if (viewSize != ViewSize::Percent100 || ini.ValueExists(kSection, kViewSize))
            ini.WriteInteger(kSection, kViewSize, viewsize::StoredValue(viewSize));
        return ini.Flush() && saved;
    }
    RegistryKey key(ProfileStore::RegistryKeyPath, profiles.RegistryFile());
    key.Open();
    key.WriteString(kScreenshotFormat, screenshotFormat);
    key.WriteInteger(kCurrentProfile, currentProfileIndex + 1);
    key.WriteBool(kMinimizeToTray, minimizeToTray);
    if (viewSize != ViewSize::Percent100 || key.ValueExists(kViewSize))
        key.WriteInteger(kViewSize, viewsize::StoredValue(viewSize));
    if (autoReconnect || key.ValueExists(kAutoReconnect))
        key.WriteBool(kAutoReconnect, autoReconnect);
    return key.Close() && saved;
}

bool VfdSettingsStore::SavePosition(const QPoint& position)
{
    return profiles.WriteWindowNumbers({{kLeft, position.x()}, {kTop, position.y()}});
}

int VfdSettingsStore::ProfileIndex(std::optional<qint32> stored, int profileCount)
{
    return ProfileStore::ProfileIndexFor(stored, profileCount);
}
