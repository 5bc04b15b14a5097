#pragma once

#include "profiles/connection_profile.h"
#include "profiles/seen_values.h"

#include <QList>
#include <QString>
#include <optional>

class IniFile;
class RegistryKey;

// The connection profiles shared by both programs, and the store that keeps them: the profiles
// INI beside the program while that file exists, otherwise the current user's registry key.
// The choice is made anew by every operation. An installation may bring a shared profiles INI
// in its share folder: without an INI beside the program, that one is the store, read-only.
//
// Registry values are named "ConnectionProfile_NN_<field>", INI sections "ConnectionProfile_NN",
// with NN the one-based profile number of at least two digits.
//
// Both programs keep a copy of the list and save it on many occasions (SaveAllProfiles). Such a
// save writes only the values this copy changed since it loaded or saved them (and fills in
// missing ones), so that a profile changed by the other program is not overwritten with an older
// copy (see SeenValues). SaveProfile, export and import write every value.
class ProfileStore {
public:
    static constexpr int kMaxProfiles = 100;
    static const QString kRegistryKeyPath; // "Software\\Sorbel\\Kavelo"

    enum class LoadResult { Loaded, NotStored, ReadError };

    // The store beside the running program and the user's registry file.
    ProfileStore();
    // A store at explicit places (tests, and the display viewer's own folder); sharedIniPath is
    // the installation's read-only INI, none when empty.
    ProfileStore(const QString& iniPath, const QString& registryFile,
                 const QString& sharedIniPath = QString());

    // The display viewer's record has no remote picture: it neither reads nor writes that value,
    // so the one stored by the main program survives.
    void SetKeepsRemoteImageIndex(bool keeps) { keepsRemoteImageIndex = keeps; }

    static QString DefaultProfilesIniPath();
    static QString DefaultSharedProfilesIniPath();
    // The INI in use: the one beside the program, else the shared one, else (when neither
    // exists) the place where an export creates it.
    QString ProfilesIniPath() const;
    QString RegistryFile() const { return registryFile; }
    bool ProfilesIniExists() const;
    // True while the INI in use takes no writes: the shared one, or one marked read-only.
    bool ProfilesIniReadOnly() const;

    // Reads stored profile index + 1 into the record; the record is untouched unless Loaded.
    // A ReadError names the profile number and the value in *error: a registry value of the
    // wrong type, a missing required registry number, or a port (stored in either store) that
    // is not a number from 0 to 65535.
    LoadResult LoadProfile(int index, ConnectionProfile& profile, QString* error = nullptr) const;
    // The whole record, as the dialog shows it (its "Save changes", and the renumbering after a
    // "Delete"). False when nothing could be written (read-only INI, write error).
    bool SaveProfile(int index, const ConnectionProfile& profile);
    bool EraseProfile(int index);

    // Fills the list from profile 1 up to the first number not stored (at most kMaxProfiles).
    // A read error stops the load at that profile and is reported in *error.
    int LoadAllProfiles(QString* error = nullptr);
    bool SaveAllProfiles();

    // False when the INI could not be written; a write error (not a read-only INI) is described
    // in *error.
    bool ExportProfilesToIni(QString* error = nullptr);
    bool ImportProfilesToRegistry();
    bool DeleteProfilesIni();

    // Registry only: removes the values of the old single-connection layout, "IP1", "IP2", ...
    // up to the first missing number, and "tcpPort". Both programs do it at start.
    void RemoveOldSettingsValues();
    // The zero-based list position for a stored one-based profile number: the first profile
    // when the value is missing or names no loaded profile.
    static int ProfileIndexFor(std::optional<qint32> stored, int profileCount);

    // The profile list: list position i is stored profile i + 1. Changes to the list are kept
    // in memory until they are saved.
    const QList<ConnectionProfile>& Profiles() const { return profiles; }
    int Count() const { return static_cast<int>(profiles.size()); }
    // The profile at a list position, such as the one a window has selected; null outside the
    // list.
    const ConnectionProfile* ProfileAt(int index) const;
    // The profile at a list position inside the list.
    const ConnectionProfile& Profile(int index) const { return profiles[index]; }
    void SetProfile(int index, const ConnectionProfile& profile) { profiles[index] = profile; }
    void AppendProfile(const ConnectionProfile& profile) { profiles.append(profile); }
    void SetProfiles(const QList<ConnectionProfile>& list) { profiles = list; }

    // "ConnectionProfile_07", "ConnectionProfile_100".
    static QString SectionName(int index);

private:
    LoadResult LoadFromRegistry(RegistryKey& key, int index, ConnectionProfile& profile,
                                QString* error) const;
    LoadResult LoadFromIni(const IniFile& ini, int index, ConnectionProfile& profile,
                           QString* error) const;
    void NoteLoaded(const IniFile& ini, int index, const ConnectionProfile& profile);
    void NoteLoaded(const RegistryKey& key, int index, const ConnectionProfile& profile);
    void SaveToRegistry(RegistryKey& key, int index, const ConnectionProfile& profile,
                        SeenValues::Mode mode);
    void SaveToIni(IniFile& ini, int index, const ConnectionProfile& profile,
                   SeenValues::Mode mode);
    bool SaveRange(const QString& toIniPath, int first, int count, SeenValues::Mode mode,
                   QString* error = nullptr);

    QString iniPath;
    QString registryFile;
    QString sharedIniPath;
    bool keepsRemoteImageIndex = true;
    QList<ConnectionProfile> profiles;
    SeenValues seen;
};
