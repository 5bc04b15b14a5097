/*
 * Reads and edits an INI file as a list of lines, so that comments, blank lines, order and line
 * endings survive a save. Lookups scan those lines each time; there is no index to keep in step. A
 * write goes through Record, which applies it to the lines in memory and also queues it. Flush
 * then has Commit read the file again under a lock, replay the queue onto its current content and
 * replace the file. Until then other programs do not see the changes.
 */
#include "platform/ini_file.h"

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

const QString kCrLf = QStringLiteral("\r\n");

// As for the registry file: our writes take milliseconds, so a lock this old belongs to a holder
// that hung or whose process id was reused; a holder that died is detected at once.
constexpr int kStaleLockMs = 10000;
// Longer than the stale time, so a waiter is still there when a hung holder's lock turns stale and
// can take it over.
constexpr int kLockWaitMs = 15000;

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Gives line.size() for a blank line, so callers must check the index before using it.
int FirstNonBlank(const QString& line)
{
    int i = 0;
    while (i < line.size() && line[i].isSpace())
        ++i;
    return i;
}

bool IsComment(const QString& line)
{
    const int i = FirstNonBlank(line);
    return i < line.size() && line[i] == u';';
}

bool IsQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool HasOuterQuotes(const QString& value)
{
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

// What the reader would make of the value text must be the value itself.
QString EncodeValue(QString value)
{
    // A line break would split the entry into two lines, so it becomes a blank. Quotes are added
    // where the reader would strip something: " a" would lose its blank, and a text already in
    // quotes would lose those. The reader removes just one pair.
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    if (HasOuterQuotes(value) || value.trimmed() != value)
        return u'"' + value + u'"';
    return value;
}

bool ValidSectionName(const QString& name)
{
    // The reader ends a section name at the first ']', and a line break would cut the header in
    // two.
    return !name.contains(u']') && !name.contains(u'\r') && !name.contains(u'\n');
}

// A key that, put on a new line, reads back as the same key.
bool ValidNewKeyName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'=') && !name.contains(u'\r') &&
           !name.contains(u'\n') && !name.startsWith(u';') && !name.startsWith(u'[');
}

// UTF-8 as it stands: a BOM in the text (after the one that marked the file) is a character.
QString DecodeUtf8(const QByteArray& data, bool* valid)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    // decode() returns an object that converts when it is assigned to the QString, so hasError()
    // has an answer only after this line.
    QString text = decoder.decode(data);
    *valid = !decoder.hasError();
    return text;
}

int DigitValue(QChar c, int base)
{
    // A hexadecimal letter in a decimal number gives 10 or more and is turned down; the -1 for
    // other characters passes through.
    const int d = HexDigitValue(c);
    return d < base ? d : -1;
}

} // namespace

IniFile::IniFile(const QString& filePath) : path(filePath)
{
    Load();
}

IniFile::~IniFile()
{
    // The result is lost here, so a caller that needs to know whether the save worked must call
    // Flush itself.
    Flush();
}

bool IniFile::FileExists() const
{
    return QFileInfo::exists(path);
}

bool IniFile::IsReadOnly() const
{
    return IsReadOnlyFile(path);
}

bool IniFile::IsReadOnlyFile(const QString& path)
{
    // The permission bit, not access(): root may write anywhere, but a file the user marked
    // read-only must stay as it is.
    const QFileInfo info(path);
    // A missing file does not count as read-only, so that it can be created.
    return info.exists() && !(info.permissions() & QFile::WriteOwner);
}

void IniFile::Load()
{
    changes.clear();
    refused = false;
    // Starts from an empty list, so a missing or unreadable file leaves no lines from an earlier
    // load.
    Parse(QByteArray());
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString());
        return;
    }
    Parse(file.readAll());
}

// The bytes replace the lines in memory only. A later write is still replayed onto the file at
// path, not onto these bytes.
void IniFile::LoadFromBytes(const QByteArray& data)
{
    changes.clear();
    refused = false;
    Parse(data);
}

// Without a BOM the bytes are tried as UTF-8 first, and Windows-1252 is the fallback when they are
// not valid. A lone 0xFC between ASCII letters, for example, is not valid UTF-8 and reads as a u
// with an umlaut.
void IniFile::Parse(const QByteArray& data)
{
    encoding = Encoding::Utf8;
    QString text;
    if (data.startsWith("\xFF\xFE")) {
        encoding = Encoding::Utf16LE;
        text = FromUtf16LeWithBom(data);
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        bool valid = true;
        text = DecodeUtf8(data.mid(3), &valid);
    } else {
        bool valid = true;
        text = DecodeUtf8(data, &valid);
        encoding = valid ? Encoding::Utf8 : Encoding::Windows1252;
        if (!valid)
            text = FromAnsi(data);
    }

    lines.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        // CR LF counts as one ending, a lone CR or LF as one too. "a\r\nb" gives the line "a"
        // ending in CR LF and the line "b" without an ending.
        const qsizetype endLength =
            (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        lines.append({text.mid(start, i - start), text.mid(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    // The last line may lack an ending. A text that ends with a line break adds no empty line
    // here.
    if (start < text.size())
        lines.append({text.mid(start), QString()});
}

QByteArray IniFile::ToBytes() const
{
    QString text;
    // Each line carries its own ending, so lines that were not edited come out as they were, even
    // in a file that mixes endings.
    for (const Line& line : lines)
        text += line.text + line.ending;
    switch (encoding) {
    case Encoding::Utf16LE:
        return ToUtf16LeWithBom(text);
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Utf8:
    // A file read as Windows-1252 is written as UTF-8 without a BOM, which can hold characters the
    // code page lacks.
    case Encoding::Windows1252:
        break;
    }
    return text.toUtf8();
}

bool IniFile::HeaderName(const QString& line, QString* name)
{
    const int start = FirstNonBlank(line);
    if (start >= line.size() || line[start] != u'[')
        return false;
    // Text after the bracket is ignored and blanks inside are trimmed: "[ Window ] x" names the
    // section "Window". Without a ']' the line is no header.
    const qsizetype end = line.indexOf(u']', start + 1);
    if (end < 0)
        return false;
    if (name)
        *name = line.mid(start + 1, end - start - 1).trimmed();
    return true;
}

bool IniFile::KeyName(const QString& line, QString* name, QString* value)
{
    // Both kinds of line may contain '=', so they are ruled out before looking for it.
    if (IsComment(line) || HeaderName(line, nullptr))
        return false;
    // The first '=' separates: "a=b=c" is the key "a" with the value "b=c".
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return false;
    const QString key = line.left(equals).trimmed();
    if (key.isEmpty())
        return false;
    if (name)
        *name = key;
    if (value) {
        *value = line.mid(equals + 1).trimmed();
        if (HasOuterQuotes(*value))
            *value = value->mid(1, value->size() - 2);
    }
    return true;
}

// The first section of that name is the one used. Keys in a later section with the same name are
// not seen by the lookups built on this.
int IniFile::FindSection(const QString& section) const
{
    const QString wanted = section.trimmed();
    QString name;
    for (int i = 0; i < lines.size(); ++i) {
        if (HeaderName(lines[i].text, &name) && SameName(name, wanted))
            return i;
    }
    return -1;
}

// The end is exclusive: the index of the next header, or the number of lines for the last section.
int IniFile::SectionEnd(int headerLine) const
{
    for (int i = headerLine + 1; i < lines.size(); ++i) {
        if (HeaderName(lines[i].text, nullptr))
            return i;
    }
    return int(lines.size());
}

int IniFile::FindKey(int headerLine, const QString& key) const
{
    const QString wanted = key.trimmed();
    const int end = SectionEnd(headerLine);
    QString name;
    for (int i = headerLine + 1; i < end; ++i) {
        if (KeyName(lines[i].text, &name, nullptr) && SameName(name, wanted))
            return i;
    }
    return -1;
}

int IniFile::LastKeyLine(int headerLine) const
{
    // Starting at the header makes a section without keys take its first one directly below it.
    // Otherwise a new key goes after the last one, ahead of any blank lines or comments that close
    // the section.
    int last = headerLine;
    const int end = SectionEnd(headerLine);
    for (int i = headerLine + 1; i < end; ++i) {
        if (KeyName(lines[i].text, nullptr, nullptr))
            last = i;
    }
    return last;
}

bool IniFile::SectionExists(const QString& section) const
{
    return FindSection(section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    const int header = FindSection(section);
    return header >= 0 && FindKey(header, key) >= 0;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const int header = FindSection(section);
    const int line = header >= 0 ? FindKey(header, key) : -1;
    if (line < 0)
        return def;
    QString value;
    KeyName(lines[line].text, nullptr, &value);
    return value;
}

std::optional<QString> IniFile::StoredValue(const QString& section, const QString& key) const
{
    // Tells a missing key from one with an empty value, which ReadString with an empty default
    // cannot.
    if (!ValueExists(section, key))
        return std::nullopt;
    return ReadString(section, key, QString());
}

// Accepts an optional sign, then decimal digits or hexadecimal ones after "$" or "0x": "-$10"
// gives -16. A prefix without digits fails, and *value is set only on success.
bool IniFile::ParseInteger(const QString& text, qint32* value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return false;
    // Hexadecimal spans the 32 bits (0xF0000000 is negative); decimal is a signed range.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 magnitude = 0;
    for (; i < t.size(); ++i) {
        const int digit = DigitValue(t[i], base);
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > limit)
            return false;
    }
    quint32 bits = quint32(magnitude);
    // Negating as unsigned is defined for every value; 0x80000000 stays itself and becomes the
    // smallest qint32.
    if (negative)
        bits = 0u - bits;
    if (value)
        *value = qint32(bits);
    return true;
}

qint32 IniFile::ReadInteger(const QString& section, const QString& key, qint32 def) const
{
    qint32 value = 0;
    // A value that is present but is no number gives the default, just like a missing one.
    if (!ValueExists(section, key) || !ParseInteger(ReadString(section, key, QString()), &value))
        return def;
    return value;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any number but 0 is true. A word such as "yes" does not parse and gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const int header = FindSection(section);
    if (header < 0)
        return keys;
    const int end = SectionEnd(header);
    QString name;
    for (int i = header + 1; i < end; ++i) {
        // Duplicates are listed once, in the spelling of the first, which is also the one that
        // lookups find.
        if (KeyName(lines[i].text, &name, nullptr) && !keys.contains(name, Qt::CaseInsensitive))
            keys.append(name);
    }
    return keys;
}

// Unlike ReadSection, this keeps duplicate keys. Line numbers count from 1 over the whole file.
QList<IniFile::KeyLine> IniFile::ReadKeyLines(const QString& section) const
{
    QList<KeyLine> keyLines;
    const int header = FindSection(section);
    if (header < 0)
        return keyLines;
    const int end = SectionEnd(header);
    KeyLine keyLine;
    for (int i = header + 1; i < end; ++i) {
        if (KeyName(lines[i].text, &keyLine.key, &keyLine.value)) {
            keyLine.line = i + 1;
            keyLines.append(keyLine);
        }
    }
    return keyLines;
}

QStringList IniFile::ReadSections() const
{
    QStringList sections;
    QString name;
    for (const Line& line : lines) {
        if (HeaderName(line.text, &name) && !sections.contains(name, Qt::CaseInsensitive))
            sections.append(name);
    }
    return sections;
}

bool IniFile::MayWrite()
{
    if (!IsReadOnly())
        return true;
    // Remembered so that the next Flush reports failure even though nothing was queued.
    refused = true;
    lastError = QStringLiteral("'%1' is read-only").arg(path);
    return false;
}

void IniFile::InsertLine(int index, const QString& text)
{
    // A last line without an ending would otherwise run together with the inserted one.
    if (index > 0 && lines[index - 1].ending.isEmpty())
        lines[index - 1].ending = kCrLf;
    lines.insert(index, {text, kCrLf});
}

void IniFile::Record(const Change& change)
{
    if (!MayWrite())
        return;
    // Applied at once so that reads see the new value, and queued because Commit rebuilds the
    // lines from the file and needs the change again.
    Apply(change);
    changes.append(change);
}

void IniFile::Apply(const Change& change)
{
    switch (change.kind) {
    case Change::Kind::Write:
        ApplyWrite(change.section, change.key, change.value);
        break;
    case Change::Kind::WriteIf:
        // The test runs again in Commit against the file as it is then, so a value another program
        // changed meanwhile is kept. An expected value of nullopt means the key must be missing.
        if (StoredValue(change.section, change.key) == change.expected)
            ApplyWrite(change.section, change.key, change.value);
        break;
    case Change::Kind::DeleteKey:
        if (const int header = FindSection(change.section); header >= 0) {
            // Every copy goes, so that a duplicate does not step in as the answer.
            for (int line = FindKey(header, change.key); line >= 0;
                 line = FindKey(header, change.key))
                lines.removeAt(line);
        }
        break;
    case Change::Kind::EraseSection:
        // Goes on until no section of that name is left, searching anew each time because the
        // removal shifts the lines.
        for (int header = FindSection(change.section); header >= 0;
             header = FindSection(change.section))
            lines.remove(header, SectionEnd(header) - header);
        break;
    }
}

void IniFile::ApplyWrite(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    const QString encoded = EncodeValue(value);
    const int header = FindSection(sectionName);
    const int keyLine = header >= 0 ? FindKey(header, keyName) : -1;
    if (keyLine >= 0) {
        // Keep the key and the blanks after '=' as they stood.
        const QString& old = lines[keyLine].text;
        qsizetype valueStart = old.indexOf(u'=') + 1;
        while (valueStart < old.size() && old[valueStart].isSpace())
            ++valueStart;
        // Everything after those blanks is replaced, including old quotes: "Left = 5" becomes
        // "Left = 7".
        lines[keyLine].text = old.left(valueStart) + encoded;
        return;
    }
    // The names are checked only when a line must be added. An existing section needs no check, as
    // its header is not written again.
    if (!ValidNewKeyName(keyName) || (header < 0 && !ValidSectionName(sectionName))) {
        lastError = QStringLiteral("Invalid name [%1] '%2'").arg(sectionName, keyName);
        return;
    }
    const QString text = keyName + u'=' + encoded;
    if (header >= 0) {
        InsertLine(LastKeyLine(header) + 1, text);
    } else {
        InsertLine(int(lines.size()), u'[' + sectionName + u']');
        InsertLine(int(lines.size()), text);
    }
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Record({Change::Kind::Write, section, key, value, std::nullopt});
}

void IniFile::WriteStringIf(const QString& section, const QString& key,
                            const std::optional<QString>& expected, const QString& value)
{
    // Just the first matching key is compared and replaced; a failed comparison is not reported as
    // an error.
    Record({Change::Kind::WriteIf, section, key, value, expected});
}

void IniFile::WriteInteger(const QString& section, const QString& key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    Record({Change::Kind::DeleteKey, section, key, QString(), std::nullopt});
}

void IniFile::EraseSection(const QString& section)
{
    Record({Change::Kind::EraseSection, section, QString(), QString(), std::nullopt});
}

bool IniFile::Flush()
{
    const bool wasRefused = refused;
    refused = false;
    if (changes.isEmpty()) {
        // The message is set again because other calls may have replaced it since the refusal.
        if (wasRefused)
            lastError = QStringLiteral("'%1' is read-only").arg(path);
        return !wasRefused;
    }
    // The file may have been marked read-only after the changes were queued.
    if (IsReadOnly()) {
        Load(); // the changes are dropped: reads answer what the file holds
        lastError = QStringLiteral("'%1' is read-only").arg(path);
        return false;
    }
    const bool written = Commit();
    // Emptied after a failure too, so neither a later Flush nor the destructor tries the same
    // changes again.
    changes.clear();
    return written;
}

bool IniFile::Commit()
{
    const QString folder = QFileInfo(path).absolutePath();
    // The folder must exist before the lock file can be created in it.
    if (!QDir().mkpath(folder)) {
        lastError = QStringLiteral("Cannot create the folder '%1'").arg(folder);
        return false;
    }
    // Held until this method returns, so reading, replaying and writing form one step for programs
    // that use the same lock.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    if (!lock.tryLock(kLockWaitMs)) {
        // The lock file goes beside the INI: a folder that takes no new files stops it first.
        lastError =
            lock.error() == QLockFile::PermissionError
                ? QStringLiteral("Cannot write '%1': the folder takes no new files").arg(path)
                : QStringLiteral("Cannot lock '%1': another program keeps it locked").arg(path);
        return false;
    }
    // Another program may have saved since this object read the file: the changes go onto what
    // is there now, and reads answer from that afterwards.
    QByteArray old;
    QFile current(path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            lastError = QStringLiteral("Cannot read '%1': %2").arg(path, current.errorString());
            return false;
        }
        old = current.readAll();
        current.close();
    }
    Parse(old);
    // Replayed in the order they were made, since a later change may depend on an earlier one.
    for (const Change& change : std::as_const(changes))
        Apply(change);
    const QByteArray bytes = ToBytes();
    // Changes that make no difference leave the file and its time stamp untouched.
    if (bytes == old)
        return true;
    // QSaveFile writes to a temporary file that takes the place of the INI on commit(). If any
    // step fails, the old file stays whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        lastError = QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
