#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A key of the current user's registry, kept as a text file in regedit's export format
// ("Windows Registry Editor Version 5.00", UTF-16LE with BOM, one section per key path).
// The file lives at $XDG_CONFIG_HOME/Sorbel/Kavelo.reg (XDG_CONFIG_HOME defaults to ~/.config).
//
// Open() reads the file; reads answer from that snapshot plus this batch's own changes.
// Close() takes the lock file, reads the file again, applies this batch's changes to it and
// writes it atomically, so that two processes saving at the same time never lose or tear it.
// Values of the file that this program does not understand (other keys, other value types)
// are kept as they are. Key and value names compare without regard to case; the file may also be
// UTF-8 or ANSI text, or a "REGEDIT4" one, and is written back in the format above.
class RegistryKey {
public:
    enum class Type { String, Dword, Other };

    // keyPath like "Software\\Sorbel\\Kavelo" (under HKEY_CURRENT_USER); filePath empty means the
    // default location above.
    explicit RegistryKey(const QString& keyPath, const QString& filePath = QString());
    ~RegistryKey(); // closes
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    static QString DefaultFilePath();

    bool Open();
    // Writes the batch's changes, if any. False when the write failed (LastError says why).
    bool Close();
    bool IsOpen() const { return open; }

    bool KeyExists() const;
    bool ValueExists(const QString& name) const;
    // A missing value reads as an empty text; a value of another type is a read error.
    bool ReadString(const QString& name, QString* value);
    // A missing value or a value of another type is a read error.
    bool ReadInteger(const QString& name, qint32* value);
    bool ReadBool(const QString& name, bool* value);
    QStringList ValueNames() const;

    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, qint32 value);
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    // Like WriteString and WriteInteger, but when the batch is written the value is set only if
    // its data then still is expected (see StoredData; none: missing), so that another program's
    // newer value stays.
    void WriteStringIf(const QString& name, const std::optional<QString>& expected,
                       const QString& value);
    void WriteIntegerIf(const QString& name, const std::optional<QString>& expected, qint32 value);
    // The value's data as the file writes it ("dword:0000002a", "\"text\"", "hex:..."), for
    // telling whether a value changed; none when it is missing.
    std::optional<QString> StoredData(const QString& name) const;
    // False (and nothing recorded) when the value does not exist.
    bool DeleteValue(const QString& name);

    // The last read error, naming the value ("Invalid data type for 'X'", ...), or I/O error.
    QString LastError() const { return lastError; }

    // The parsed content of a .reg text; exposed for the fuzzer and tests.
    struct Value {
        QString name;
        Type type = Type::Other;
        QString text;      // String
        quint32 dword = 0; // Dword
        // Other: the data part as it stood in the file (after '='), with its continuation
        // lines ("hex:01,\\" CRLF "  02") so that it is written back as it was.
        QString raw;
    };
    struct Key {
        QString path; // as in the header, without brackets
        QList<Value> values;
    };
    static QList<Key> Parse(const QByteArray& data);
    static QByteArray Serialize(const QList<Key>& keys);
    // The part after '=' of a value's line.
    static QString DataText(const Value& value);

private:
    struct Change {
        enum class Kind { Set, SetIf, Delete } kind;
        Value value;
        std::optional<QString> expected; // SetIf
    };
    const Key* FindKey() const;
    const Value* Find(const QString& name) const;
    void Record(Change change);
    bool Commit(const QList<Change>& batch);
    static void Apply(QList<Key>& keys, const QString& keyPath, const QList<Change>& changes);

    QString keyPath; // the full path, "HKEY_CURRENT_USER\\..."
    QString filePath;
    bool open = false;
    QList<Key> snapshot;   // the file as read by Open(), with this batch's changes applied
    QList<Change> changes; // this batch's changes, replayed on a fresh read at Close()
    QString lastError;
};
