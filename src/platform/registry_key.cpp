/*
 * Keeps the values of one registry key in a .reg text file and changes them in batches. Open()
 * parses the file into snapshot, reads answer from there, and writes go through Record(), which
 * applies a change to snapshot and also queues it in changes. Close() passes the queue to
 * Commit(), which parses the file afresh under a lock file, runs the same Apply() on the result
 * and saves it when the bytes differ. Data that Parse() can't interpret travels through
 * Serialize() as raw text. Reads and writes need an Open() first.
 */
#include "platform/registry_key.h"

#include "platform/ansi_codepage.h"
#include "platform/hex_text.h"
#include "platform/utf16le_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
const QString kCrLf = QStringLiteral("\r\n");
const QString kDwordPrefix = QStringLiteral("dword:");

// Our writes take milliseconds; a lock this old belongs to a holder that hung or whose process
// id was reused. A holder that died is detected at once by its process id.
constexpr int kStaleLockMs = 10000;
// Longer than kStaleLockMs, so that a waiter outlasts a hung holder and can take over the stale
// lock instead of giving up just before.
constexpr int kLockWaitMs = 15000;

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString DecodeText(const QByteArray& data)
{
    // The bytes FF and FE never occur in UTF-8, so this test can't mistake a UTF-8 file for a
    // UTF-16 one.
    if (data.startsWith("\xFF\xFE"))
        return FromUtf16LeWithBom(data);
    // A BOM after the one that marked the file is a character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    if (data.startsWith("\xEF\xBB\xBF"))
        return decoder.decode(data.mid(3));
    // decode() does its work only on conversion to a QString, so the text has to be stored before
    // hasError() means anything.
    QString text = decoder.decode(data);
    // REGEDIT4 files are in the ANSI code page.
    return decoder.hasError() ? FromAnsi(data) : text;
}

// A line ends at CR, LF or CRLF, and CRLF counts once: "a\r\nb\n" gives "a" and "b". Empty lines
// between others are kept, but a final line break adds no empty line.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// Parse() uses this on continuation lines: their indent is part of the raw data and must stay,
// while blanks after a final backslash would hide it from the endsWith() test.
QString TrimmedRight(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace())
        --end;
    return s.left(end);
}

// Reads a quoted text starting at s[pos] == '"', with the escapes \\ and \"; any other backslash
// stays as it is. On success pos is just past the closing quote.
bool ParseQuoted(const QString& s, qsizetype& pos, QString* out)
{
    QString text;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            *out = text;
            pos = i + 1;
            return true;
        }
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) {
            text += s[++i];
            continue;
        }
        text += c;
    }
    // Without a closing quote, pos and *out are left as they were.
    return false;
}

QString Quoted(QString text)
{
    // A .reg string holds one line.
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    // Backslashes go first. The other way round, the backslash added before a quote would itself
    // be doubled, and a"b would be read back as ending after a\.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

bool ParseDword(const QString& data, quint32* value)
{
    if (!data.startsWith(kDwordPrefix, Qt::CaseInsensitive))
        return false;
    const QString digits = data.mid(kDwordPrefix.size());
    // Eight hex digits fill 32 bits. Longer digits are refused here, and Parse() then keeps the
    // data as raw text.
    return digits.size() <= 8 && ParseHexWord(digits, value);
}

void SetValue(QList<RegistryKey::Value>& values, RegistryKey::Value value)
{
    // Replacing in place keeps the order of the values. When a file names a value twice, the last
    // data wins at the first one's position.
    for (RegistryKey::Value& existing : values) {
        if (SameName(existing.name, value.name)) {
            value.name = existing.name; // the name keeps its spelling, as in the registry
            existing = value;
            return;
        }
    }
    values.append(value);
}

int KeyIndex(const QList<RegistryKey::Key>& keys, const QString& path)
{
    for (int i = 0; i < keys.size(); ++i) {
        if (SameName(keys[i].path, path))
            return i;
    }
    return -1;
}

// A missing file is an empty one.
bool ReadFile(const QString& path, QByteArray* data, QString* error)
{
    data->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString());
        return false;
    }
    *data = file.readAll();
    return true;
}

} // namespace

RegistryKey::RegistryKey(const QString& path, const QString& file)
    : filePath(file.isEmpty() ? DefaultFilePath() : file)
{
    QString relative = path;
    while (relative.startsWith(u'\\'))
        relative.remove(0, 1);
    while (relative.endsWith(u'\\'))
        relative.chop(1);
    // The root counts only as a whole path component, so "HKEY_CURRENT_USERS\X" still gets the
    // prefix. The size test comes first because relative[kRoot.size()] would be out of range when
    // the path is just the root.
    const bool rooted = relative.startsWith(kRoot, Qt::CaseInsensitive) &&
                        (relative.size() == kRoot.size() || relative[kRoot.size()] == u'\\');
    keyPath = rooted ? relative : kRoot + u'\\' + relative;
}

RegistryKey::~RegistryKey()
{
    // The result of the write is lost here; a caller that needs it calls Close() before the object
    // goes away.
    Close();
}

QString RegistryKey::DefaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset, so the file's place doesn't depend on the current folder.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Sorbel/Kavelo.reg");
}

bool RegistryKey::Open()
{
    // Reopening writes the pending batch before changes is cleared below.
    if (open)
        Close();
    changes.clear();
    snapshot.clear();
    lastError.clear();
    QByteArray data;
    if (!ReadFile(filePath, &data, &lastError))
        return false;
    snapshot = Parse(data);
    open = true;
    return true;
}

bool RegistryKey::Close()
{
    if (!open)
        return true;
    // The key is closed and its queue emptied before the write, so a batch is tried once, whatever
    // Commit() returns. An empty batch leaves the disk alone and creates no file.
    open = false;
    const QList<Change> batch = changes;
    changes.clear();
    snapshot.clear();
    return batch.isEmpty() || Commit(batch);
}

bool RegistryKey::Commit(const QList<Change>& batch)
{
    // The lock file sits beside the data file, so the folder must exist before the lock can be
    // taken.
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        lastError = QStringLiteral("Cannot create the folder '%1'").arg(folder);
        return false;
    }
    // Held until this method returns, so that reading, applying and saving are one step for every
    // process that takes the same lock.
    QLockFile lock(filePath + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    if (!lock.tryLock(kLockWaitMs)) {
        lastError =
            QStringLiteral("Cannot lock '%1' (error %2)").arg(filePath).arg(int(lock.error()));
        return false;
    }
    // Another program may have saved since Open(): this batch goes onto what is there now.
    QByteArray old;
    if (!ReadFile(filePath, &old, &lastError))
        return false;
    QList<Key> keys = Parse(old);
    Apply(keys, keyPath, batch);
    const QByteArray bytes = Serialize(keys);
    // This happens when each conditional write was skipped or the values were already there. A
    // UTF-8 or ANSI file differs in its bytes and is rewritten even if its values are the same.
    if (bytes == old)
        return true;
    // QSaveFile writes to a temporary file and puts it in place in commit(), which is reached only
    // after a full write. On failure the old file stays.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        lastError = QStringLiteral("Cannot write '%1': %2").arg(filePath, file.errorString());
        return false;
    }
    return true;
}

const RegistryKey::Key* RegistryKey::FindKey() const
{
    const int index = KeyIndex(snapshot, keyPath);
    // The pointer aims into snapshot and holds only until the next Record(), Open() or Close().
    return index >= 0 ? &snapshot[index] : nullptr;
}

const RegistryKey::Value* RegistryKey::Find(const QString& name) const
{
    const Key* key = FindKey();
    if (!key)
        return nullptr;
    for (const Value& value : key->values) {
        if (SameName(value.name, name))
            return &value;
    }
    return nullptr;
}

bool RegistryKey::KeyExists() const
{
    // A key created by this batch's first write exists here before the file has it, and deleting
    // its last value doesn't remove it.
    return open && FindKey();
}

bool RegistryKey::ValueExists(const QString& name) const
{
    return open && Find(name);
}

// Names come in the order of the file, with an empty one for the default value. A closed key gives
// an empty list.
QStringList RegistryKey::ValueNames() const
{
    QStringList names;
    if (const Key* key = open ? FindKey() : nullptr) {
        for (const Value& value : key->values)
            names.append(value.name);
    }
    return names;
}

// On false *value is untouched. A successful read doesn't clear lastError, so the return value is
// what tells success.
bool RegistryKey::ReadString(const QString& name, QString* value)
{
    if (!open) {
        lastError = QStringLiteral("Key '%1' is not open").arg(keyPath);
        return false;
    }
    const Value* found = Find(name);
    if (!found) {
        value->clear();
        return true;
    }
    if (found->type != Type::String) {
        lastError = QStringLiteral("Invalid data type for '%1'").arg(name);
        return false;
    }
    *value = found->text;
    return true;
}

bool RegistryKey::ReadInteger(const QString& name, qint32* value)
{
    if (!open) {
        lastError = QStringLiteral("Key '%1' is not open").arg(keyPath);
        return false;
    }
    const Value* found = Find(name);
    if (!found) {
        lastError = QStringLiteral("Value '%1' does not exist").arg(name);
        return false;
    }
    if (found->type != Type::Dword) {
        lastError = QStringLiteral("Invalid data type for '%1'").arg(name);
        return false;
    }
    *value = qint32(found->dword);
    return true;
}

bool RegistryKey::ReadBool(const QString& name, bool* value)
{
    qint32 number = 0;
    if (!ReadInteger(name, &number))
        return false;
    *value = number != 0;
    return true;
}

void RegistryKey::Record(Change change)
{
    if (!open) {
        lastError = QStringLiteral("Key '%1' is not open").arg(keyPath);
        return;
    }
    // Applying the change at once lets later reads in the batch see it. A conditional write that
    // doesn't match the snapshot is queued all the same, because its condition is tested again on
    // the fresh file in Commit().
    Apply(snapshot, keyPath, {change});
    changes.append(change);
}

void RegistryKey::WriteString(const QString& name, const QString& value)
{
    Value v;
    v.name = name;
    v.type = Type::String;
    v.text = value;
    Record({Change::Kind::Set, v, std::nullopt});
}

void RegistryKey::WriteInteger(const QString& name, qint32 value)
{
    Value v;
    v.name = name;
    v.type = Type::Dword;
    // The cast keeps the 32 bits: -1 is stored as ffffffff, and ReadInteger() casts it back to -1.
    v.dword = quint32(value);
    Record({Change::Kind::Set, v, std::nullopt});
}

// The expected text is in the form StoredData() returns, quotes and prefix included: for a stored
// 42 it is dword:0000002a, and a bare 42 would not match.
void RegistryKey::WriteStringIf(const QString& name, const std::optional<QString>& expected,
                                const QString& value)
{
    Value v;
    v.name = name;
    v.type = Type::String;
    v.text = value;
    Record({Change::Kind::SetIf, v, expected});
}

void RegistryKey::WriteIntegerIf(const QString& name, const std::optional<QString>& expected,
                                 qint32 value)
{
    Value v;
    v.name = name;
    v.type = Type::Dword;
    v.dword = quint32(value);
    Record({Change::Kind::SetIf, v, expected});
}

std::optional<QString> RegistryKey::StoredData(const QString& name) const
{
    // A closed key also gives none, which the conditional writes would take to mean a missing
    // value.
    const Value* found = open ? Find(name) : nullptr;
    if (!found)
        return std::nullopt;
    return DataText(*found);
}

bool RegistryKey::DeleteValue(const QString& name)
{
    // This asks the snapshot. If another process has removed the value by the time of Commit(),
    // the recorded deletion simply finds nothing.
    if (!ValueExists(name)) {
        lastError = QStringLiteral("Value '%1' does not exist").arg(name);
        return false;
    }
    Value v;
    v.name = name;
    Record({Change::Kind::Delete, v, std::nullopt});
    return true;
}

void RegistryKey::Apply(QList<Key>& keys, const QString& path, const QList<Change>& batch)
{
    // An index rather than a pointer, since appending to keys may move its elements.
    int index = KeyIndex(keys, path);
    // The data of the named value as it stands now; none when it is missing.
    auto current = [&](const QString& name) -> std::optional<QString> {
        if (index < 0)
            return std::nullopt;
        for (const Value& v : keys[index].values) {
            if (SameName(v.name, name))
                return DataText(v);
        }
        return std::nullopt;
    };
    for (const Change& change : batch) {
        // The condition sees the effect of earlier changes in the batch. Of two conditional writes
        // expecting the same old data, the second is skipped once the first has changed it.
        if (change.kind == Change::Kind::SetIf && current(change.value.name) != change.expected)
            continue;
        if (change.kind != Change::Kind::Delete) {
            if (index < 0) {
                keys.append({path, {}});
                index = int(keys.size()) - 1;
            }
            // The key is created only when a value is really set; a deletion or a skipped
            // conditional write never adds one.
            SetValue(keys[index].values, change.value);
        } else if (index >= 0) {
            keys[index].values.removeIf(
                [&](const Value& v) { return SameName(v.name, change.value.name); });
        }
    }
}

QList<RegistryKey::Key> RegistryKey::Parse(const QByteArray& data)
{
    QList<Key> keys;
    const QStringList lines = SplitLines(DecodeText(data));
    int current = -1; // values before the first header, or under a bad one, belong nowhere
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Comments have no place in Key, so a saved file carries none.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            current = -1;
            if (line.size() >= 2 && line.endsWith(u']')) {
                const QString path = line.mid(1, line.size() - 2);
                // Sections with the same path, in any case, are merged into the first one.
                current = KeyIndex(keys, path);
                if (current < 0) {
                    keys.append({path, {}});
                    current = int(keys.size()) - 1;
                }
            }
            continue;
        }
        // The title line is dropped here too, as it stands before the first header; its wording is
        // not checked.
        if (current < 0)
            continue;

        Value value;
        qsizetype pos = 0;
        if (line.startsWith(u'@'))
            pos = 1; // the default value, whose name is empty
        else if (!line.startsWith(u'"') || !ParseQuoted(line, pos, &value.name))
            continue;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != u'=')
            continue;
        const QString part = line.mid(pos + 1).trimmed();

        if (part.startsWith(u'"')) {
            qsizetype end = 0;
            // Text after the closing quote makes the data raw. value.text may be filled by then,
            // but DataText() goes by type, which stays Other.
            if (ParseQuoted(part, end, &value.text) && end == part.size())
                value.type = Type::String;
            else
                value.raw = part;
        } else {
            // hex: data goes on over lines ending in a backslash; a backslash at the very end
            // of the file has nothing to join and is dropped.
            QString raw = part;
            while (raw.endsWith(u'\\')) {
                // Left in place, the backslash would make the next line written by Serialize()
                // read as a continuation.
                if (i + 1 >= lines.size()) {
                    while (raw.endsWith(u'\\') || (!raw.isEmpty() && raw.back().isSpace()))
                        raw.chop(1);
                    break;
                }
                // Advancing i here keeps the outer loop from reading the joined line as a value of
                // its own.
                raw += kCrLf + TrimmedRight(lines[++i]);
            }
            if (ParseDword(raw, &value.dword))
                value.type = Type::Dword;
            else
                value.raw = raw;
        }
        SetValue(keys[current].values, value);
    }
    return keys;
}

QString RegistryKey::DataText(const Value& value)
{
    switch (value.type) {
    case Type::String:
        return Quoted(value.text);
    case Type::Dword:
        // The digits are padded to eight, so 42 gives dword:0000002a however the file spelled it.
        // Apply() relies on this single form when it compares data as text.
        return kDwordPrefix + QStringLiteral("%1").arg(value.dword, 8, 16, QChar(u'0'));
    case Type::Other:
        break;
    }
    return value.raw;
}

QByteArray RegistryKey::Serialize(const QList<Key>& keys)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
    for (const Key& key : keys) {
        QString path = key.path;
        // A line break inside the path would split the header over two lines, and Parse() would
        // then reject it.
        path.replace(u'\r', u' ');
        path.replace(u'\n', u' ');
        text += u'[' + path + u']' + kCrLf;
        for (const Value& value : key.values) {
            text += value.name.isEmpty() ? QStringLiteral("@") : Quoted(value.name);
            text += u'=' + DataText(value) + kCrLf;
        }
        text += kCrLf;
    }
    return ToUtf16LeWithBom(text);
}
