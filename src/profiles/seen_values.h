#pragma once

#include <QHash>
#include <QString>
#include <optional>

class IniFile;
class RegistryKey;

// What one program last saw of each value it keeps in the shared store, read or written: the
// store's form of the value and the program's own value then. Both programs save their whole
// state on many occasions; with this a save writes a value only where this program changed it
// since, or where the store still holds what the program saw but not as the program writes it
// (missing, not a number, another spelling). A value that another program changed meanwhile is
// left to that program. The test against the store's content is made by the conditional writes
// of IniFile and RegistryKey, on the file as it is when the save takes its lock.
class SeenValues {
public:
    enum class Mode {
        Changes, // as above
        All,     // an explicit copy (export, import): every value is written
    };

    // Reading: the value as the store holds it now, and the program's value taken from it, as
    // the store writes it (numbers in decimal).
    void Note(const IniFile& ini, const QString& section, const QString& key, const QString& ours);
    void Note(const RegistryKey& key, const QString& name, const QString& ours);

    // Saving: writes the program's value as the mode says; it counts as seen once Saved(true).
    void Save(IniFile& ini, const QString& section, const QString& key, const QString& ours,
              Mode mode = Mode::Changes);
    void SaveText(RegistryKey& key, const QString& name, const QString& ours,
                  Mode mode = Mode::Changes);
    void SaveNumber(RegistryKey& key, const QString& name, qint32 ours, Mode mode = Mode::Changes);
    // After the write of the batch: true when it reached the file.
    void Saved(bool written);

    // An erased profile: its values were not seen any more.
    void ForgetIniSection(const QString& section);
    void ForgetRegistryValues(const QString& namePrefix);

private:
    struct Seen {
        std::optional<QString> stored;
        QString ours;
    };
    enum class Write { None, Always, IfUnchanged };
    Write Decide(const QString& id, const QString& ours, const QString& form, Mode mode,
                 std::optional<QString>* expected);

    void Forget(const QString& idPrefix);
    static QString IniId(const QString& section, const QString& key);
    static QString RegistryId(const QString& name);

    QHash<QString, Seen> seen;
    QHash<QString, Seen> pending;
};
