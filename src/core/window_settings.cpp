/*
 * Carries the window's settings between the profile store and a WindowSettings value, with a fresh
 * SettingsSection for each operation. Read fills gaps with defaults and notes the resulting values
 * in `seen`; Save passes that record on with the current values, so Read belongs before Save on
 * the same object. The window position is loaded with the rest but saved by its own call.
 */
#include "core/window_settings.h"

#include "profiles/profile_store.h"
#include "profiles/settings_section.h"

namespace {

// The names the values are stored under: with one renamed, Read would miss what is already stored
// and use its default.
const QString kHideOsd = QStringLiteral("HideOsd");
const QString kBGColor = QStringLiteral("BGColor");
const QString kScreenshotFormat = QStringLiteral("ScreenshotFormat");
const QString kCurrentConnectionProfile = QStringLiteral("CurrentConnectionProfile");
const QString kMinimizeToTray = QStringLiteral("MinimizeToTray");
const QString kViewSize = QStringLiteral("ViewSize");
const QString kAutoReconnect = QStringLiteral("AutoReconnect");
const QString kShareAddress = QStringLiteral("ShareAddress");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");

} // namespace

WindowSettingsStore::WindowSettingsStore(ProfileStore& profiles_) : profiles(profiles_) {}

WindowSettings WindowSettingsStore::Read()
{
    SettingsSection section(profiles);
    WindowSettings s;
    s.hideOsd = section.Flag(kHideOsd).value_or(false);
    // The colour is stored as a signed number, so one with the top bit set is negative there:
    // -16777216 becomes 0xFF000000 again, undoing the cast in Stored.
    s.bgColor = quint32(section.Number(kBGColor).value_or(0));
    s.screenshotFormat = section.Text(kScreenshotFormat).value_or(QString());
    s.currentConnectionProfile = section.Number(kCurrentConnectionProfile, 1);
    // An INI without the value unticks the menu item, as older programs did; the registry
    // leaves the form's choice.
    if (section.InIni())
        s.minimizeToTray = false;
    // Comes after the INI default so that a stored value overrides it.
    if (const auto tray = section.Flag(kMinimizeToTray))
        s.minimizeToTray = *tray;
    s.view = viewsize::FromStored(section.Number(kViewSize, 100), true);
    s.autoReconnect = section.Flag(kAutoReconnect).value_or(false);
    s.position = section.Position(kLeft, kTop);
    for (const SettingsValue& value : Stored(s))
        section.Note(seen, value);
    readErrors = section.ReadErrors();
    return s;
}

// Read and Save both build their list here, so an unchanged setting gives the same value both
// times. An unset profile number counts as 1 and an unset tray choice as false.
QList<SettingsValue> WindowSettingsStore::Stored(const WindowSettings& s)
{
    return {
        SettingsValue::Flag(kHideOsd, s.hideOsd),
        SettingsValue::Number(kBGColor, qint32(s.bgColor)),
        SettingsValue::Text(kScreenshotFormat, s.screenshotFormat),
        SettingsValue::Number(kCurrentConnectionProfile, s.currentConnectionProfile.value_or(1)),
        SettingsValue::Flag(kMinimizeToTray, s.minimizeToTray.value_or(false)),
        // Written once chosen: with the default size the store stays as older programs
        // left it; so does the reconnect switch while it is off.
        SettingsValue::Number(kViewSize, viewsize::StoredValue(s.view))
            .WrittenOnceNot(viewsize::StoredValue(ViewSize::Percent100)),
        SettingsValue::Flag(kAutoReconnect, s.autoReconnect).WrittenOnceNot(0)};
}

// Asks the store again instead of returning the position from the last Read.
std::optional<QPoint> WindowSettingsStore::ReadPosition() const
{
    return SettingsSection(profiles).Position(kLeft, kTop);
}

QString WindowSettingsStore::ReadShareAddress() const
{
    return SettingsSection(profiles).Text(kShareAddress).value_or(kDefaultShareAddress);
}

void WindowSettingsStore::RemoveOldValues()
{
    profiles.RemoveOldSettingsValues();
}

bool WindowSettingsStore::Save(const WindowSettings& s)
{
    const bool ok = profiles.SaveAllProfiles();
    SettingsSection section(profiles);
    // Only what this program changed, so that the viewer's newer values stay (see SeenValues).
    // New values go where older programs put them, in each store's order.
    const QStringList order =
        section.InIni()
            ? QStringList{kHideOsd,        kBGColor,       kCurrentConnectionProfile,
                          kMinimizeToTray, kAutoReconnect, kScreenshotFormat,
                          kViewSize}
            : QStringList{kHideOsd,        kBGColor,  kScreenshotFormat, kCurrentConnectionProfile,
                          kMinimizeToTray, kViewSize, kAutoReconnect};
    // SaveAll stands before `ok` because && stops at a false left side: swapped, a failed profile
    // save would also skip the settings.
    return section.SaveAll(seen, Stored(s), order) && ok;
}

// The position is not in the list from Stored, so Save leaves it alone.
bool WindowSettingsStore::SavePosition(const QPoint& position)
{
    return SettingsSection(profiles).SavePosition(kLeft, kTop, position);
}

int WindowSettingsStore::ProfileIndex(std::optional<qint32> stored, int profileCount)
{
    return ProfileStore::ProfileIndexFor(stored, profileCount);
}
