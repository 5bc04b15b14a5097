#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class IniFile;
class ProfileStore;
class RegistryKey;
class SeenValues;

// One value of a window's settings as the program holds it: a number (a DWORD in the registry,
// decimal text in the INI) or a text.
struct SettingsValue {
    enum class Kind { Number, Text };

    static SettingsValue Number(const QString& name, qint32 number);
    static SettingsValue Flag(const QString& name, bool on) { return Number(name, on ? 1 : 0); }
    static SettingsValue Text(const QString& name, const QString& text);
    // A value older programs do not know: while the store lacks it, it is written only once the
    // program's value differs from this one, so the store stays as those programs left it.
    SettingsValue& WrittenOnceNot(qint32 unchosen);

    // The value as the INI writes it, and as SeenValues compares it.
    QString Ours() const;

    QString name;
    Kind kind = Kind::Number;
    qint32 number = 0;
    QString text;
    std::optional<qint32> unchosen;
};

// The windows' settings beside the profiles: section "Window" of the profiles INI while that
// file exists, otherwise values of the profiles' registry key, as ProfileStore chooses anew for
// every operation. One object is one read or one save of that store: it reads the file once when
// made, and writes the changes it was given when flushed (or destroyed).
//
// Reads of a missing value give none. An INI value that is no number reads as the number the
// caller names for that case; a registry value of another type reads as none and is a read
// error, kept in ReadErrors() with the value's name, so that start-up goes on.
class SettingsSection {
public:
    static const QString Name; // "Window"

    explicit SettingsSection(const ProfileStore& profiles);
    ~SettingsSection();
    SettingsSection(const SettingsSection&) = delete;
    SettingsSection& operator=(const SettingsSection&) = delete;

    bool InIni() const { return ini != nullptr; }
    bool Exists(const QString& name) const;
    std::optional<qint32> Number(const QString& name, qint32 unreadable = 0);
    std::optional<bool> Flag(const QString& name);
    std::optional<QString> Text(const QString& name);
    // A window's place: unset unless both numbers are stored.
    std::optional<QPoint> Position(const QString& leftName, const QString& topName);
    QStringList ReadErrors() const { return readErrors; }

    // What the store holds of the value, beside the program's value taken from it.
    void Note(SeenValues& seen, const SettingsValue& value) const;

    // False while the INI in use takes no writes: then nothing may be written.
    bool Writable() const { return !readOnly; }
    // Writes what SeenValues decides (see SettingsValue::WrittenOnceNot).
    void Save(SeenValues& seen, const SettingsValue& value);
    // Writes the number whatever the store holds.
    void Write(const QString& name, qint32 number);
    // Writes the changes; true when there were none or they reached the file.
    bool Flush();
    // One save of a window's settings: the values named in `order`, in that order (a value new
    // to the store goes after the others, so the order is the file's), then the flush, which
    // SeenValues learns of. False for a read-only INI, or when the write failed.
    bool SaveAll(SeenValues& seen, const QList<SettingsValue>& values, const QStringList& order);
    // The window's place alone, whatever the store holds.
    bool SavePosition(const QString& leftName, const QString& topName, const QPoint& position);

private:
    std::unique_ptr<IniFile> ini;
    std::unique_ptr<RegistryKey> key;
    bool readOnly = false;
    QStringList readErrors;
};
