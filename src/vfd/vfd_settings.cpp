/*
 * Loads and saves the viewer's window settings, in the profiles' INI file when it exists and
 * otherwise in the registry. Read notes in seen the values it took, and Save goes through seen so
 * that it writes just what the viewer changed; Read therefore has to come before Save. The window
 * position takes its own path through ProfileStore, so SavePosition works without the rest.
 */
#include "vfd/vfd_settings.h"

#include "platform/ini_file.h"
#include "platform/registry_key.h"
#include "profiles/profile_store.h"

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

VfdSettings VfdSettingsStore::Read()
{
    VfdSettings s;
    s.position = ReadPosition();
    if (profiles.ProfilesIniExists()) {
        const IniFile ini(profiles.ProfilesIniPath());
        s.screenshotFormat = ini.ReadString(kSection, kScreenshotFormat, QString());
        // A missing number must stay distinct from a stored one, so the field remains empty
        // instead of taking the default 0.
        if (ini.ValueExists(kSection, kCurrentProfile))
            s.currentConnectionProfile = ini.ReadInteger(kSection, kCurrentProfile, 0);
        s.minimizeToTray = ini.ReadBool(kSection, kMinimizeToTray, false);
        // The viewer does not offer the TV aspect, so a stored 43 is read as 100 %.
        s.view = viewsize::FromStored(ini.ReadInteger(kSection, kViewSize, 100), false);
        s.autoReconnect = ini.ReadBool(kSection, kAutoReconnect, false);
        // What is noted is the value as the viewer understood it, not the raw text: a view size of
        // 43 is noted as 100. Leaving the size alone then does not count as a change when saving.
        for (const auto& [name, ours] : Stored(s))
            seen.Note(ini, kSection, name, ours);
        return s;
    }
    // The registry is read just when there is no INI file; the two are not merged. A value that is
    // missing or cannot be read leaves the field's default in place.
    RegistryKey key(ProfileStore::kRegistryKeyPath, profiles.RegistryFile());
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
    if (key.ValueExists(kAutoReconnect) && key.ReadBool(kAutoReconnect, &flag))
        s.autoReconnect = flag;
    for (const auto& [name, ours] : Stored(s))
        seen.Note(key, name, ours);
    return s;
}

// Names and text forms here must match those in Save, or an untouched setting would look changed.
// The first profile, for example, is "1" in both places.
QList<std::pair<QString, QString>> VfdSettingsStore::Stored(const VfdSettings& s)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The values as the window takes them: a missing profile number selects the first.
    return {{kScreenshotFormat, s.screenshotFormat},
            {kCurrentProfile, QString::number(s.currentConnectionProfile.value_or(1))},
            {kMinimizeToTray, flag(s.minimizeToTray.value_or(false))},
            {kViewSize, QString::number(viewsize::StoredValue(s.view))},
            {kAutoReconnect, flag(s.autoReconnect)}};
}

std::optional<QPoint> VfdSettingsStore::ReadPosition() const
{
    const auto left = profiles.ReadWindowNumber(kLeft);
    const auto top = profiles.ReadWindowNumber(kTop);
    // One coordinate alone is no position, so the window then gets none.
    if (left && top)
        return QPoint(*left, *top);
    return std::nullopt;
}

void VfdSettingsStore::RemoveOldValues()
{
    profiles.RemoveOldSettingsValues();
}

bool VfdSettingsStore::Save(const QString& screenshotFormat, int currentProfileIndex,
                            bool minimizeToTray, ViewSize viewSize, bool autoReconnect)
{
    // A failure to save the profiles does not stop the settings from being written; it is kept and
    // makes the final result false.
    bool saved = profiles.SaveAllProfiles();
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // Only what the viewer changed, so that the main program's newer values stay (see
    // SeenValues).
    if (profiles.ProfilesIniExists()) {
        // A read-only INI file ends the save here. Falling through to the registry would store
        // values that Read ignores while the file exists.
        if (profiles.ProfilesIniReadOnly())
            return false;
        IniFile ini(profiles.ProfilesIniPath());
        // The stored number counts from 1 and the index from 0, so index 2 is stored as 3.
        seen.Save(ini, kSection, kCurrentProfile, QString::number(currentProfileIndex + 1));
        seen.Save(ini, kSection, kMinimizeToTray, flag(minimizeToTray));
        // The option is first written when it is switched on. Once the value exists, switching it
        // off has to be written as well, or the old 1 would come back at the next start.
        if (autoReconnect || ini.ValueExists(kSection, kAutoReconnect))
            seen.Save(ini, kSection, kAutoReconnect, flag(autoReconnect));
        seen.Save(ini, kSection, kScreenshotFormat, screenshotFormat);
        // Written once chosen: with the default size the store stays as older programs left it.
        if (viewSize != ViewSize::Percent100 || ini.ValueExists(kSection, kViewSize))
            seen.Save(ini, kSection, kViewSize, QString::number(viewsize::StoredValue(viewSize)));
        const bool written = ini.Flush();
        // The outcome is passed on because values that did not reach the file must not count as
        // stored.
        seen.Saved(written);
        return written && saved;
    }
    RegistryKey key(ProfileStore::kRegistryKeyPath, profiles.RegistryFile());
    key.Open();
    seen.SaveText(key, kScreenshotFormat, screenshotFormat);
    seen.SaveNumber(key, kCurrentProfile, currentProfileIndex + 1);
    seen.SaveNumber(key, kMinimizeToTray, minimizeToTray ? 1 : 0);
    // The same rule as for the INI file: a default is written just over a value that already
    // exists, so going back to 100 % replaces an earlier 150.
    if (viewSize != ViewSize::Percent100 || key.ValueExists(kViewSize))
        seen.SaveNumber(key, kViewSize, viewsize::StoredValue(viewSize));
    if (autoReconnect || key.ValueExists(kAutoReconnect))
        seen.SaveNumber(key, kAutoReconnect, autoReconnect ? 1 : 0);
    const bool written = key.Close();
    seen.Saved(written);
    return written && saved;
}

bool VfdSettingsStore::SavePosition(const QPoint& position)
{
    // Both coordinates go in one call, as ReadPosition needs the pair.
    return profiles.WriteWindowNumbers({{kLeft, position.x()}, {kTop, position.y()}});
}

int VfdSettingsStore::ProfileIndex(std::optional<qint32> stored, int profileCount)
{
    return ProfileStore::ProfileIndexFor(stored, profileCount);
}
