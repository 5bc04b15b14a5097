// IniFile on any bytes: reads never fail, an untouched file writes back as it came (for the
// encodings it keeps), and a write changes only the value written.
#include "platform/ini_file.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// An invariant that failed names itself before the fuzzer records the input.
#define Check(ok)                                                                                  \
    do {                                                                                           \
        if (!(ok)) {                                                                               \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #ok);                               \
            abort();                                                                               \
        }                                                                                          \
    } while (false)

bool IsUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(data); // decodes only when made a QString
    return !decoder.hasError();
}

bool WritesBackUnchanged(const QByteArray& data)
{
    if (data.startsWith("\xFF\xFE"))
        return data.size() % 2 == 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        return IsUtf8(data.mid(3));
    return IsUtf8(data);
}

struct Entry {
    QString section;
    QString key;
    QString value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    // Never flushed: the file is not read and never written.
    IniFile ini(QStringLiteral("/nonexistent-kavelo-fuzz/fuzz.ini"));
    ini.LoadFromBytes(data);
    if (WritesBackUnchanged(data))
        Check(ini.ToBytes() == data);

    QList<Entry> entries;
    for (const QString& section : ini.ReadSections()) {
        Check(ini.SectionExists(section));
        for (const QString& key : ini.ReadSection(section)) {
            Check(ini.ValueExists(section, key));
            const QString value = ini.ReadString(section, key, QStringLiteral("<none>"));
            qint32 number = 0;
            if (IniFile::ParseInteger(value, &number)) {
                qint32 again = 0;
                Check(IniFile::ParseInteger(QString::number(number), &again) && again == number);
                Check(ini.ReadInteger(section, key, 0) == number);
            }
            entries.append({section, key, value});
            if (entries.size() >= 64)
                break;
        }
        if (entries.size() >= 64)
            break;
    }

    // A changed value, a new key in a section of the input and a new section.
    QList<Entry> written;
    if (!entries.isEmpty()) {
        const Entry& target = entries[int(size % entries.size())];
        written.append({target.section, target.key, QStringLiteral(" changed \"")});
        written.append({target.section, QStringLiteral("FuzzNewKey"), QStringLiteral("'q'")});
    }
    written.append({QStringLiteral("FuzzNewSection"), QStringLiteral("k"), QStringLiteral("v")});
    for (const Entry& w : written) {
        ini.WriteString(w.section, w.key, w.value);
        Check(ini.ReadString(w.section, w.key, QString()) == w.value);
    }

    IniFile reread(QStringLiteral("/nonexistent-kavelo-fuzz/reread.ini"));
    reread.LoadFromBytes(ini.ToBytes());
    for (const Entry& w : written)
        Check(reread.ReadString(w.section, w.key, QString()) == w.value);
    for (const Entry& e : std::as_const(entries)) {
        bool overwritten = false;
        for (const Entry& w : written) {
            overwritten = overwritten || (e.section.compare(w.section, Qt::CaseInsensitive) == 0 &&
                                          e.key.compare(w.key, Qt::CaseInsensitive) == 0);
        }
        if (!overwritten)
            Check(reread.ReadString(e.section, e.key, QStringLiteral("<none>")) == e.value);
    }

    ini.DeleteKey(written.last().section, written.last().key);
    Check(!ini.ValueExists(written.last().section, written.last().key));
    if (!entries.isEmpty()) {
        ini.EraseSection(entries[0].section);
        Check(!ini.SectionExists(entries[0].section));
    }
    ini.LoadFromBytes(QByteArray()); // drops the changes, so the destructor writes nothing
    return 0;
}
