#include "window_settings.h"

#include "ini_file.h"
#include "profile_store.h"
#include "registry_key.h"

namespace {

const QString kSection = QStringLiteral("Window");
const QString kHideOsd = QStringLiteral("HideOsd");
const QString kBGColor = QStringLiteral("BGColor");
const QString kScreenshotFormat = QStringLiteral("ScreenshotFormat");
const QString kCurrentConnectionProfile = QStringLiteral("CurrentConnectionProfile");
const QString kMinimizeToTray = QStringLiteral("MinimizeToTray");
const QString kAutoReconnect = QStringLiteral("AutoReconnect");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");

} // namespace

WindowSettingsStore::WindowSettingsStore(ProfileStore& profiles_) : profiles(profiles_) {}

tWindowSettings WindowSettingsStore::Read()
{
    readErrors.clear();
    tWindowSettings s;
    if (profiles.ProfilesIniExists()) {
        IniFile ini(profiles.ProfilesIniPath());
        s.HideOsd = ini.ReadBool(kSection, kHideOsd, false);
        s.BGColor = quint32(ini.ReadInteger(kSection, kBGColor, 0));
        s.ScreenshotFormat = ini.ReadString(kSection, kScreenshotFormat, QString());
        if (ini.ValueExists(kSection, kCurrentConnectionProfile))
            s.CurrentConnectionProfile = ini.ReadInteger(kSection, kCurrentConnectionProfile, 1);
        s.MinimizeToTray = ini.ReadBool(kSection, kMinimizeToTray, false);
        s.AutoReconnect = ini.ReadBool(kSection, kAutoReconnect, false);
        if (ini.ValueExists(kSection, kLeft) && ini.ValueExists(kSection, kTop))
            s.Position =
                QPoint(ini.ReadInteger(kSection, kLeft, 0), ini.ReadInteger(kSection, kTop, 0));
        return s;
    }

    RegistryKey key(ProfileStore::RegistryKeyPath, profiles.RegistryFile());
    key.Open();
    // A value of the wrong type reads as missing; it is reported, and start-up goes on.
    auto number = [&](const QString& name) -> std::optional<qint32> {
        qint32 value = 0;
        if (!key.ValueExists(name))
            return std::nullopt;
        if (!key.ReadInteger(name, &value)) {
            readErrors << key.LastError();
            return std::nullopt;
        }
        return value;
    };
    s.HideOsd = number(kHideOsd).value_or(0) != 0;
    s.BGColor = quint32(number(kBGColor).value_or(0));
    if (key.ValueExists(kScreenshotFormat) &&
        !key.ReadString(kScreenshotFormat, &s.ScreenshotFormat)) {
        readErrors << key.LastError();
        s.ScreenshotFormat.clear();
    }
    s.CurrentConnectionProfile = number(kCurrentConnectionProfile);
    if (const auto tray = number(kMinimizeToTray))
        s.MinimizeToTray = *tray != 0;
    s.AutoReconnect = number(kAutoReconnect).value_or(0) != 0;
    const auto left = number(kLeft);
    const auto top = number(kTop);
    if (left && top)
        s.Position = QPoint(*left, *top);
    return s;
}

void WindowSettingsStore::RemoveOldValues()
{
    profiles.RemoveOldSettingsValues();
}

bool WindowSettingsStore::Save(const tWindowSettings& s)
{
    bool ok = profiles.SaveAllProfiles();
    const qint32 current = s.CurrentConnectionProfile.value_or(1);
    const bool tray = s.MinimizeToTray.value_or(false);
    if (profiles.ProfilesIniExists()) {
        if (profiles.ProfilesIniReadOnly())
            return false;
        IniFile ini(profiles.ProfilesIniPath());
        ini.WriteBool(kSection, kHideOsd, s.HideOsd);
        ini.WriteInteger(kSection, kBGColor, qint32(s.BGColor));
        ini.WriteInteger(kSection, kCurrentConnectionProfile, current);
        ini.WriteBool(kSection, kMinimizeToTray, tray);
        ini.WriteBool(kSection, kAutoReconnect, s.AutoReconnect);
        ini.WriteString(kSection, kScreenshotFormat, s.ScreenshotFormat);
        return ini.Flush() && ok;
    }
    RegistryKey key(ProfileStore::RegistryKeyPath, profiles.RegistryFile());
    key.Open();
    key.WriteBool(kHideOsd, s.HideOsd);
    key.WriteInteger(kBGColor, qint32(s.BGColor));
    key.WriteString(kScreenshotFormat, s.ScreenshotFormat);
    key.WriteInteger(kCurrentConnectionProfile, current);
    key.WriteBool(kMinimizeToTray, tray);
    key.WriteBool(kAutoReconnect, s.AutoReconnect);
    return key.Close() && ok;
}

bool WindowSettingsStore::SavePosition(const QPoint& position)
{
    return profiles.WriteWindowNumbers({{kLeft, position.x()}, {kTop, position.y()}});
}

int WindowSettingsStore::ProfileIndex(std::optional<qint32> stored, int profileCount)
{
    return ProfileStore::ProfileIndexFor(stored, profileCount);
}
