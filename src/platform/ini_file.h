#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// An INI file with the semantics of the Windows private-profile functions:
// - section and key names are compared without regard to case and trimmed;
// - a line whose first non-blank character is ';' is a comment (there are no inline comments);
// - a header's name ends at its first ']'; lines before the first header are ignored;
// - the first of duplicate sections and keys answers; lines without '=' are not keys;
// - one matching pair of outer quotes is removed from a value.
// Writes edit the text in place (a replaced value stays on its line, a new key goes after the
// section's last key line, a new section at the end of the file) so that every other line
// survives byte for byte; new lines end in CRLF. A written value that a reader would change
// (outer quotes, leading or trailing blanks) is put in double quotes, so it reads back as written;
// line breaks in a written value become blanks.
// Reads UTF-8 (with or without BOM), UTF-16LE with BOM, and 8-bit text that is not UTF-8 as
// Windows-1252; writes keep UTF-16LE and a UTF-8 BOM, and are UTF-8 otherwise.
//
// The file is read when the object is made; reads answer from that snapshot plus this object's own
// changes. Flush() (or the destructor) takes the lock file beside the INI, reads the file again,
// applies the changes to what is there now and writes it atomically, so that two programs saving
// at the same time keep each other's values. A file whose owner write bit is clear is read-only:
// nothing is ever written to it (this holds for root too).
class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString Path() const { return path; }
    bool FileExists() const;
    // True when the file exists and its owner write bit is clear (or its attributes are
    // unreadable).
    bool IsReadOnly() const;
    // The same test for a file that is not open: reads nothing but its permissions.
    static bool IsReadOnlyFile(const QString& path);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Optional sign, then decimal digits, "0x" + hex digits or "$" + hex digits, within 32 bits;
    // anything else (empty included) gives def.
    qint32 ReadInteger(const QString& section, const QString& key, qint32 def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // Key names of the section in file order (first occurrence of each name).
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // Every key line of the section in file order, duplicates included, with its value as
    // ReadString reads it and its 1-based line number; for files where a later line counts.
    struct KeyLine {
        QString key;
        QString value;
        int line = 0;
    };
    QList<KeyLine> ReadKeyLines(const QString& section) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint32 value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Like WriteString, but when the changes are written the value is set only if the key then
    // still reads as expected (none: missing), so that another program's newer value stays.
    void WriteStringIf(const QString& section, const QString& key,
                       const std::optional<QString>& expected, const QString& value);
    // The key's value as ReadString gives it; none when the key is missing.
    std::optional<QString> StoredValue(const QString& section, const QString& key) const;
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    // Writes pending changes onto the file as it is now. True when nothing was pending, or the
    // file was written (or already held them); false when the file is read-only (nothing
    // written), the lock could not be had or the write failed.
    bool Flush();
    QString LastError() const { return lastError; }

    // Parses INI text as the reader does; exposed for the fuzzer and tests.
    static bool ParseInteger(const QString& text, qint32* value);

    // Replaces the content as if the file held these bytes (pending changes are dropped), and
    // gives the bytes Flush() would write; exposed for the fuzzer and tests.
    void LoadFromBytes(const QByteArray& data);
    QByteArray ToBytes() const;

private:
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Windows1252 };
    struct Line {
        QString text;   // without the line end
        QString ending; // "\r\n", "\n", "\r" or "" (last line without one)
    };

    struct Change {
        enum class Kind { Write, WriteIf, DeleteKey, EraseSection } kind;
        QString section;
        QString key;
        QString value;
        std::optional<QString> expected; // WriteIf
    };

    void Load();
    void Parse(const QByteArray& data);
    void Record(const Change& change);
    void Apply(const Change& change);
    void ApplyWrite(const QString& section, const QString& key, const QString& value);
    bool Commit();
    int FindSection(const QString& section) const;         // line index of the header, or -1
    int SectionEnd(int headerLine) const;                  // index of the next header, or size
    int FindKey(int headerLine, const QString& key) const; // line index, or -1
    static bool HeaderName(const QString& line, QString* name);
    static bool KeyName(const QString& line, QString* name, QString* value);
    int LastKeyLine(int headerLine) const; // last key line of the section, or the header
    void InsertLine(int index, const QString& text);
    bool MayWrite();

    QString path;
    QList<Line> lines;
    Encoding encoding = Encoding::Utf8;
    QList<Change> changes; // replayed onto a fresh read of the file by Flush()
    bool refused = false;  // a write was skipped because the file is read-only
    QString lastError;
};
