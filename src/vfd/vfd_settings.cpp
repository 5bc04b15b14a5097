#include "vfd/vfd_settings.h"

#include "profiles/profile_store.h"
#include "profiles/settings_section.h"

namespace {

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
    SettingsSection section(profiles);
    VfdSettings s;
    s.position = section.Position(kLeft, kTop);
    s.screenshotFormat = section.Text(kScreenshotFormat).value_or(QString());
    s.currentConnectionProfile = section.Number(kCurrentProfile, 0);
    // An INI without the value unticks the menu item, as older programs did; the registry
    // leaves the form's choice.
    if (section.InIni())
        s.minimizeToTray = false;
    if (const auto tray = section.Flag(kMinimizeToTray))
        s.minimizeToTray = *tray;
    s.view = viewsize::FromStored(section.Number(kViewSize, 100), false);
    s.autoReconnect = section.Flag(kAutoReconnect).value_or(false);
    for (const SettingsValue& value : Stored(s))
        section.Note(seen, value);
    readErrors = section.ReadErrors();
    return s;
}

QList<SettingsValue> VfdSettingsStore::Stored(const VfdSettings& s)
{
    // The values as the window takes them: a missing profile number selects the first.
    return {SettingsValue::Text(kScreenshotFormat, s.screenshotFormat),
            SettingsValue::Number(kCurrentProfile, s.currentConnectionProfile.value_or(1)),
            SettingsValue::Flag(kMinimizeToTray, s.minimizeToTray.value_or(false)),
            // Written once chosen: with the default size the store stays as older programs
            // left it; so does the reconnect switch while it is off.
            SettingsValue::Number(kViewSize, viewsize::StoredValue(s.view))
                .WrittenOnceNot(viewsize::StoredValue(ViewSize::Percent100)),
            SettingsValue::Flag(kAutoReconnect, s.autoReconnect).WrittenOnceNot(0)};
}

std::optional<QPoint> VfdSettingsStore::ReadPosition() const
{
    return SettingsSection(profiles).Position(kLeft, kTop);
}

void VfdSettingsStore::RemoveOldValues()
{
    profiles.RemoveOldSettingsValues();
}

bool VfdSettingsStore::Save(const QString& screenshotFormat, int currentProfileIndex,
                            bool minimizeToTray, ViewSize viewSize, bool autoReconnect)
{
    const bool saved = profiles.SaveAllProfiles();
    VfdSettings s;
    s.screenshotFormat = screenshotFormat;
    s.currentConnectionProfile = currentProfileIndex + 1;
    s.minimizeToTray = minimizeToTray;
    s.view = viewSize;
    s.autoReconnect = autoReconnect;
    SettingsSection section(profiles);
    // Only what the viewer changed, so that the main program's newer values stay (see
    // SeenValues). New values go where older programs put them, in each store's order.
    const QStringList order = section.InIni()
                                  ? QStringList{kCurrentProfile, kMinimizeToTray, kAutoReconnect,
                                                kScreenshotFormat, kViewSize}
                                  : QStringList{kScreenshotFormat, kCurrentProfile, kMinimizeToTray,
                                                kViewSize, kAutoReconnect};
    return section.SaveAll(seen, Stored(s), order) && saved;
}

bool VfdSettingsStore::SavePosition(const QPoint& position)
{
    return SettingsSection(profiles).SavePosition(kLeft, kTop, position);
}

int VfdSettingsStore::ProfileIndex(std::optional<qint32> stored, int profileCount)
{
    return ProfileStore::ProfileIndexFor(stored, profileCount);
}
