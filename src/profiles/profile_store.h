#pragma once

#include "connection_profile.h"

#include <QList>
#include <QString>

class IniFile;
class RegistryKey;

// The connection profiles shared by both programs, and the store that keeps them: the profiles
// INI beside the program while that file exists, otherwise the current user's registry key.
// The choice is made anew by every operation.
//
// Registry values are named "ConnectionProfile_NN_<field>", INI sections "ConnectionProfile_NN",
// with NN the one-based profile number of at least two digits.
class ProfileStore {
public:
    static constexpr int MaxProfiles = 100;
    static const QString RegistryKeyPath; // "Software\\Sorbel\\Kavelo"

    enum class LoadResult { Loaded, NotStored, ReadError };

    // The store beside the running program and the user's registry file.
    ProfileStore();
    // A store at explicit places (tests, and the display viewer's own folder).
    ProfileStore(const QString& iniPath, const QString& registryFile);

    // The display viewer's record has no remote picture: it neither reads nor writes that value,
    // so the one stored by the main program survives.
    void SetKeepsRemoteImageIndex(bool keeps) { keepsRemoteImageIndex = keeps; }

    static QString DefaultProfilesIniPath();
    QString ProfilesIniPath() const { return iniPath; }
    QString RegistryFile() const { return registryFile; }
    bool ProfilesIniExists() const;

    // Reads stored profile index + 1 into the record; the record is untouched unless Loaded.
    // A ReadError names the profile number and the value in *error.
    LoadResult LoadProfile(int index, tConnectionProfile& profile, QString* error = nullptr) const;
    // False when nothing could be written (read-only INI, write error).
    bool SaveProfile(int index, const tConnectionProfile& profile);
    bool EraseProfile(int index);

    // Fills the list from profile 1 up to the first number not stored (at most MaxProfiles).
    // A read error stops the load at that profile and is reported in *error.
    int LoadAllProfiles(QString* error = nullptr);
    bool SaveAllProfiles();

    bool ExportProfilesToIni();
    bool ImportProfilesToRegistry();
    bool DeleteProfilesIni();

    // The profile list: list position i is stored profile i + 1.
    QList<tConnectionProfile> Profiles;
    int Count() const { return static_cast<int>(Profiles.size()); }

    // "ConnectionProfile_07", "ConnectionProfile_100".
    static QString SectionName(int index);

private:
    LoadResult LoadFromRegistry(RegistryKey& key, int index, tConnectionProfile& profile,
                                QString* error) const;
    LoadResult LoadFromIni(const IniFile& ini, int index, tConnectionProfile& profile) const;
    void SaveToRegistry(RegistryKey& key, int index, const tConnectionProfile& profile) const;
    void SaveToIni(IniFile& ini, int index, const tConnectionProfile& profile) const;
    bool SaveRange(bool toIni, int first, int count);

    QString iniPath;
    QString registryFile;
    bool keepsRemoteImageIndex = true;
};
