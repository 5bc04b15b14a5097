#pragma once

#include "platform/view_size.h"
#include "profiles/seen_values.h"
#include "profiles/settings_section.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

class ProfileStore;

// The main window's own settings, kept in the same store as the profiles.
struct WindowSettings {
    bool hideOsd = false;
    quint32 bgColor = 0; // Windows colour value 0x00BBGGRR
    QString screenshotFormat;
    // One-based as stored; unset when the store has no value.
    std::optional<qint32> currentConnectionProfile;
    std::optional<bool> minimizeToTray;
    // Stored as "ViewSize"; older programs leave it alone.
    ViewSize view = ViewSize::Percent100;
    bool autoReconnect = false;
    // Where the window was closed; unset unless both "Left" and "Top" are stored.
    std::optional<QPoint> position;
};

// Reads and writes the window settings in section "Window" of the profiles INI while that file
// exists, otherwise directly under the registry key of the profiles. Like the profiles, the
// choice is made anew by every operation, and the two stores are never merged.
class WindowSettingsStore {
public:
    explicit WindowSettingsStore(ProfileStore& profiles);

    // Missing values, and registry values of the wrong type, give the defaults; the read errors
    // are kept in ReadErrors(). The values read are what later saves compare against.
    WindowSettings Read();
    // The stored position alone (see WindowSettings::position).
    std::optional<QPoint> ReadPosition() const;
    // Where File > "Share on the network..." listens, "HOST:PORT" or "[IPv6]:PORT": stored as
    // "ShareAddress", which the user sets in the store; never written. Read anew for each
    // share.
    QString ReadShareAddress() const;
    static inline const QString kDefaultShareAddress = QStringLiteral("0.0.0.0:8413");
    // Registry only: removes the values of the old settings layout, "IP1", "IP2", ... up to the
    // first missing number, and "tcpPort".
    void RemoveOldValues();
    // Every profile, then the window settings. Of both, only what this program changed since it
    // read or saved them is written (and values missing from the store), so that what the
    // viewer or another instance saved meanwhile stays. A read-only profiles INI is left
    // untouched. The position is not written here; see SavePosition.
    bool Save(const WindowSettings& settings);
    // The window's position alone, written when it closes.
    bool SavePosition(const QPoint& position);

    // The zero-based profile index for a stored one-based number: the first profile when the
    // value is missing or names no loaded profile.
    static int ProfileIndex(std::optional<qint32> stored, int profileCount);

    QStringList ReadErrors() const { return readErrors; }

private:
    // Each stored setting but the position, with the program's value as the store writes it.
    static QList<SettingsValue> Stored(const WindowSettings& s);

    ProfileStore& profiles;
    QStringList readErrors;
    SeenValues seen;
};
