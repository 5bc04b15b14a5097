#pragma once

#include "platform/view_size.h"
#include "profiles/seen_values.h"
#include "profiles/settings_section.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

class ProfileStore;

// The viewer's settings, shared by name with the main program: kept in section "Window" of the
// profiles INI while that file exists, otherwise as values of the profiles' registry key.
struct VfdSettings {
    QString screenshotFormat;
    // One-based as stored; unset when the store has no value.
    std::optional<qint32> currentConnectionProfile;
    std::optional<bool> minimizeToTray;
    // Stored as "VFDViewSize", apart from the main program's size in the same place.
    ViewSize view = ViewSize::Percent100;
    // Shared with the main program, like minimizeToTray.
    bool autoReconnect = false;
    // The viewer's own place ("VfdLeft", "VfdTop"), apart from the main window's; unset unless
    // both are stored.
    std::optional<QPoint> position;
};

class VfdSettingsStore {
public:
    explicit VfdSettingsStore(ProfileStore& profiles);

    // Missing values, and registry values of the wrong type, read as unset; the read errors are
    // kept in ReadErrors(). The values read are what later saves compare against.
    VfdSettings Read();
    // The stored position alone (see VfdSettings::position).
    std::optional<QPoint> ReadPosition() const;
    // Registry only: removes the values of the old single-connection layout, "IP1", "IP2", ...
    // up to the first missing number, and "tcpPort".
    void RemoveOldValues();
    // Every loaded profile, then the viewer's settings; only these, so the main program's own
    // settings in the same place are left as they are. Of both, only what the viewer changed
    // since it read or saved them is written (and values missing from the store), so that what
    // the main program saved meanwhile stays. A read-only INI is left untouched.
    bool Save(const QString& screenshotFormat, int currentProfileIndex, bool minimizeToTray,
              ViewSize viewSize, bool autoReconnect);
    // The window's position alone, written when it closes.
    bool SavePosition(const QPoint& position);

    // The zero-based index for a stored one-based number: the first profile when the value is
    // missing or names no loaded profile.
    static int ProfileIndex(std::optional<qint32> stored, int profileCount);

    QStringList ReadErrors() const { return readErrors; }

private:
    // Each stored setting but the position, with the viewer's value as the store writes it.
    static QList<SettingsValue> Stored(const VfdSettings& s);

    ProfileStore& profiles;
    QStringList readErrors;
    SeenValues seen;
};
