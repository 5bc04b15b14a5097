/*
 * Loads and stores the window's settings in one of two places: the profiles INI when it exists,
 * otherwise a registry key. Read and Save each ask the ProfileStore which one applies, so the
 * choice can change between calls. The same value names serve both stores, and kSection matters
 * for the INI alone. Problems met while reading the registry collect in readErrors, while saving
 * reports success through its return value.
 */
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
const QString kViewSize = QStringLiteral("ViewSize");
const QString kAutoReconnect = QStringLiteral("AutoReconnect");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");

} // namespace

WindowSettingsStore::WindowSettingsStore(ProfileStore& profiles_) : profiles(profiles_) {}

WindowSettings WindowSettingsStore::Read()
{
    // The list describes the latest read, so what an earlier call left in it must go first.
    readErrors.clear();
    WindowSettings s;
    if (profiles.ProfilesIniExists()) {
        IniFile ini(profiles.ProfilesIniPath());
        s.hideOsd = ini.ReadBool(kSection, kHideOsd, false);
        // The colour is an unsigned 32-bit value kept as a signed number: 0xFFFFFFFF is stored as
        // -1, and the cast brings it back.
        s.bgColor = quint32(ini.ReadInteger(kSection, kBGColor, 0));
        s.screenshotFormat = ini.ReadString(kSection, kScreenshotFormat, QString());
        // An absent entry leaves the optional unset, while one that is present but is no number
        // gives 1.
        if (ini.ValueExists(kSection, kCurrentConnectionProfile))
            s.currentConnectionProfile = ini.ReadInteger(kSection, kCurrentConnectionProfile, 1);
        s.minimizeToTray = ini.ReadBool(kSection, kMinimizeToTray, false);
        s.view = viewsize::FromStored(ini.ReadInteger(kSection, kViewSize, 100), true);
        s.autoReconnect = ini.ReadBool(kSection, kAutoReconnect, false);
        // A position needs both coordinates; with one of them missing it stays unset.
        if (ini.ValueExists(kSection, kLeft) && ini.ValueExists(kSection, kTop))
            s.position =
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
    s.hideOsd = number(kHideOsd).value_or(0) != 0;
    s.bgColor = quint32(number(kBGColor).value_or(0));
    // A missing text is no error and keeps the default; only a value that is there but cannot be
    // read as text is reported.
    if (key.ValueExists(kScreenshotFormat) &&
        !key.ReadString(kScreenshotFormat, &s.screenshotFormat)) {
        readErrors << key.LastError();
        s.screenshotFormat.clear();
    }
    s.currentConnectionProfile = number(kCurrentConnectionProfile);
    // Unlike the INI branch, where a missing entry gives false, a missing value here leaves the
    // option unset.
    if (const auto tray = number(kMinimizeToTray))
        s.minimizeToTray = *tray != 0;
    s.view = viewsize::FromStored(number(kViewSize), true);
    s.autoReconnect = number(kAutoReconnect).value_or(0) != 0;
    const auto left = number(kLeft);
    const auto top = number(kTop);
    if (left && top)
        s.position = QPoint(*left, *top);
    return s;
}

void WindowSettingsStore::RemoveOldValues()
{
    profiles.RemoveOldSettingsValues();
}

bool WindowSettingsStore::Save(const WindowSettings& s)
{
    // A failure to save the profiles is remembered but does not stop the window settings from
    // being written.
    bool ok = profiles.SaveAllProfiles();
    // Unset options are stored as 1 and false, so the next Read finds them set.
    const qint32 current = s.currentConnectionProfile.value_or(1);
    const bool tray = s.minimizeToTray.value_or(false);
    if (profiles.ProfilesIniExists()) {
        if (profiles.ProfilesIniReadOnly())
            return false;
        IniFile ini(profiles.ProfilesIniPath());
        ini.WriteBool(kSection, kHideOsd, s.hideOsd);
        ini.WriteInteger(kSection, kBGColor, qint32(s.bgColor));
        ini.WriteInteger(kSection, kCurrentConnectionProfile, current);
        ini.WriteBool(kSection, kMinimizeToTray, tray);
        // The entry is first created when the option is on; once it exists, switching the option
        // off is written as well.
        if (s.autoReconnect || ini.ValueExists(kSection, kAutoReconnect))
            ini.WriteBool(kSection, kAutoReconnect, s.autoReconnect);
        ini.WriteString(kSection, kScreenshotFormat, s.screenshotFormat);
        // Written once chosen: with the default size the store stays as older programs left it.
        if (s.view != ViewSize::Percent100 || ini.ValueExists(kSection, kViewSize))
            ini.WriteInteger(kSection, kViewSize, viewsize::StoredValue(s.view));
        // Flush stands before ok so that it runs even after the profiles failed. Leaving the write
        // to the destructor would lose its result.
        return ini.Flush() && ok;
    }
    RegistryKey key(ProfileStore::RegistryKeyPath, profiles.RegistryFile());
    key.Open();
    key.WriteBool(kHideOsd, s.hideOsd);
    key.WriteInteger(kBGColor, qint32(s.bgColor));
    key.WriteString(kScreenshotFormat, s.screenshotFormat);
    key.WriteInteger(kCurrentConnectionProfile, current);
    key.WriteBool(kMinimizeToTray, tray);
    if (s.view != ViewSize::Percent100 || key.ValueExists(kViewSize))
        key.WriteInteger(kViewSize, viewsize::StoredValue(s.view));
    if (s.autoReconnect || key.ValueExists(kAutoReconnect))
        key.WriteBool(kAutoReconnect, s.autoReconnect);
    return key.Close() && ok;
}

bool WindowSettingsStore::SavePosition(const QPoint& position)
{
    // Both coordinates go in one call, since Read ignores one without the other.
    return profiles.WriteWindowNumbers({{kLeft, position.x()}, {kTop, position.y()}});
}

int WindowSettingsStore::ProfileIndex(std::optional<qint32> stored, int profileCount)
{
    return ProfileStore::ProfileIndexFor(stored, profileCount);
}
