#include "core/window_settings.h"

#include "platform/ini_file.h"
#include "platform/registry_key.h"
#include "profiles/profile_store.h"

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
    readErrors.clear();
    WindowSettings s;
    if (profiles.ProfilesIniExists()) {
        IniFile ini(profiles.ProfilesIniPath());
        s.hideOsd = ini.ReadBool(kSection, kHideOsd, false);
        s.bgColor = quint32(ini.ReadInteger(kSection, kBGColor, 0));
        s.screenshotFormat = ini.ReadString(kSection, kScreenshotFormat, QString());
        if (ini.ValueExists(kSection, kCurrentConnectionProfile))
            s.currentConnectionProfile = ini.ReadInteger(kSection, kCurrentConnectionProfile, 1);
        s.minimizeToTray = ini.ReadBool(kSection, kMinimizeToTray, false);
        s.view = viewsize::FromStored(ini.ReadInteger(kSection, kViewSize, 100), true);
        s.autoReconnect = ini.ReadBool(kSection, kAutoReconnect, false);
        if (ini.ValueExists(kSection, kLeft) && ini.ValueExists(kSection, kTop))
            s.position =
                QPoint(ini.ReadInteger(kSection, kLeft, 0), ini.ReadInteger(kSection, kTop, 0));
        for (const auto& [name, ours] : Stored(s))
            seen.Note(ini, kSection, name, ours);
        return s;
    }

    RegistryKey key(ProfileStore::kRegistryKeyPath, profiles.RegistryFile());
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
    if (key.ValueExists(kScreenshotFormat) &&
        !key.ReadString(kScreenshotFormat, &s.screenshotFormat)) {
        readErrors << key.LastError();
        s.screenshotFormat.clear();
    }
    s.currentConnectionProfile = number(kCurrentConnectionProfile);
    if (const auto tray = number(kMinimizeToTray))
        s.minimizeToTray = *tray != 0;
    s.view = viewsize::FromStored(number(kViewSize), true);
    s.autoReconnect = number(kAutoReconnect).value_or(0) != 0;
    const auto left = number(kLeft);
    const auto top = number(kTop);
    if (left && top)
        s.position = QPoint(*left, *top);
    for (const auto& [name, ours] : Stored(s))
        seen.Note(key, name, ours);
    return s;
}

QList<std::pair<QString, QString>> WindowSettingsStore::Stored(const WindowSettings& s)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {{kHideOsd, flag(s.hideOsd)},
            {kBGColor, QString::number(qint32(s.bgColor))},
            {kScreenshotFormat, s.screenshotFormat},
            {kCurrentConnectionProfile, QString::number(s.currentConnectionProfile.value_or(1))},
            {kMinimizeToTray, flag(s.minimizeToTray.value_or(false))},
            {kViewSize, QString::number(viewsize::StoredValue(s.view))},
            {kAutoReconnect, flag(s.autoReconnect)}};
}

std::optional<QPoint> WindowSettingsStore::ReadPosition() const
{
    const auto left = profiles.ReadWindowNumber(kLeft);
    const auto top = profiles.ReadWindowNumber(kTop);
    if (left && top)
        return QPoint(*left, *top);
    return std::nullopt;
}

void WindowSettingsStore::RemoveOldValues()
{
    profiles.RemoveOldSettingsValues();
}

bool WindowSettingsStore::Save(const WindowSettings& s)
{
    bool ok = profiles.SaveAllProfiles();
    const qint32 current = s.currentConnectionProfile.value_or(1);
    const bool tray = s.minimizeToTray.value_or(false);
    // Only what this program changed, so that the viewer's newer values stay (see SeenValues).
    if (profiles.ProfilesIniExists()) {
        if (profiles.ProfilesIniReadOnly())
            return false;
        IniFile ini(profiles.ProfilesIniPath());
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        seen.Save(ini, kSection, kHideOsd, flag(s.hideOsd));
        seen.Save(ini, kSection, kBGColor, QString::number(qint32(s.bgColor)));
        seen.Save(ini, kSection, kCurrentConnectionProfile, QString::number(current));
        seen.Save(ini, kSection, kMinimizeToTray, flag(tray));
        if (s.autoReconnect || ini.ValueExists(kSection, kAutoReconnect))
            seen.Save(ini, kSection, kAutoReconnect, flag(s.autoReconnect));
        seen.Save(ini, kSection, kScreenshotFormat, s.screenshotFormat);
        // Written once chosen: with the default size the store stays as older programs left it.
        if (s.view != ViewSize::Percent100 || ini.ValueExists(kSection, kViewSize))
            seen.Save(ini, kSection, kViewSize, QString::number(viewsize::StoredValue(s.view)));
        const bool written = ini.Flush();
        seen.Saved(written);
        return written && ok;
    }
    RegistryKey key(ProfileStore::kRegistryKeyPath, profiles.RegistryFile());
    key.Open();
    seen.SaveNumber(key, kHideOsd, s.hideOsd ? 1 : 0);
    seen.SaveNumber(key, kBGColor, qint32(s.bgColor));
    seen.SaveText(key, kScreenshotFormat, s.screenshotFormat);
    seen.SaveNumber(key, kCurrentConnectionProfile, current);
    seen.SaveNumber(key, kMinimizeToTray, tray ? 1 : 0);
    if (s.view != ViewSize::Percent100 || key.ValueExists(kViewSize))
        seen.SaveNumber(key, kViewSize, viewsize::StoredValue(s.view));
    if (s.autoReconnect || key.ValueExists(kAutoReconnect))
        seen.SaveNumber(key, kAutoReconnect, s.autoReconnect ? 1 : 0);
    const bool written = key.Close();
    seen.Saved(written);
    return written && ok;
}

bool WindowSettingsStore::SavePosition(const QPoint& position)
{
    return profiles.WriteWindowNumbers({{kLeft, position.x()}, {kTop, position.y()}});
}

int WindowSettingsStore::ProfileIndex(std::optional<qint32> stored, int profileCount)
{
    return ProfileStore::ProfileIndexFor(stored, profileCount);
}
