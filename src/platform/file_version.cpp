/*
 * Finds a version note in an ELF image and returns it as "major.minor". ReadVersionNoteText takes
 * class and byte order from the first 16 bytes, locates the program header table, and hands each
 * PT_NOTE segment to FindVersionNote until one yields a text. ElfReader checks every range against
 * the file size before reading, and Fields decodes numbers in the image's byte order, so the same
 * steps serve 32-bit and 64-bit files of either order.
 */
#include "platform/file_version.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <array>
#include <cstring>

namespace {

constexpr std::array<char, 4> kElfMagic{'\x7f', 'E', 'L', 'F'};
constexpr quint32 kPtNote = 4;
constexpr quint32 kVersionNoteType = 0x4b56;
// The terminating NUL belongs to the name and is counted in the note's name size, so 7 bytes are
// compared.
constexpr std::array<char, 7> kVersionNoteName{'K', 'a', 'v', 'e', 'l', 'o', '\0'};
constexpr quint32 kVersionNoteDescSize = 16;
// Three 32-bit fields: name size, description size and type.
constexpr qint64 kNoteHeaderSize = 12;
// Real note segments hold a few hundred bytes; the bound keeps a hostile header from making us
// load an arbitrary part of the file.
constexpr quint64 kMaxNoteSegmentSize = 1 << 20;

struct ElfLayout {
    bool is64 = false;
    bool bigEndian = false;
    qint64 headerSize = 0;
    qint64 programHeaderSize = 0;
};

class ElfReader {
public:
    explicit ElfReader(QIODevice& device) : io(device), fileSize(quint64(device.size())) {}

    // Reads exactly size bytes at offset; false when any of them lies outside the file.
    bool ReadAt(quint64 offset, char* out, quint64 size)
    {
        // Subtracting after the first test avoids offset + size, which could wrap around for large
        // 64-bit values.
        if (offset > fileSize || size > fileSize - offset)
            return false;
        if (!io.seek(qint64(offset)))
            return false;
        return io.read(out, qint64(size)) == qint64(size);
    }

    bool ReadAt(quint64 offset, QByteArray& out, quint64 size)
    {
        // The range is checked before the buffer grows, so a size beyond the file allocates
        // nothing.
        if (offset > fileSize || size > fileSize - offset)
            return false;
        out.resize(qsizetype(size));
        return ReadAt(offset, out.data(), size);
    }

    quint64 FileSize() const { return fileSize; }

private:
    QIODevice& io;
    quint64 fileSize;
};

// Reads numbers at any address: the Qt functions copy the bytes, so p need not be aligned.
class Fields {
public:
    explicit Fields(bool bigEndian) : big(bigEndian) {}

    quint16 U16(const char* p) const
    {
        return big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 U32(const char* p) const
    {
        return big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    quint64 U64(const char* p) const
    {
        return big ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
    }
    // An address-sized field: 64 bits in ELF64, 32 bits in ELF32.
    quint64 Addr(const char* p, bool is64) const { return is64 ? U64(p) : U32(p); }

private:
    bool big;
};

// Works for powers of two only, as the mask relies on it: 19 becomes 20 for alignment 4 and 24 for
// alignment 8.
quint64 AlignUp(quint64 value, quint64 alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Walks the notes of one PT_NOTE segment; the positions are 64-bit so no 32-bit size in a note
// can wrap them.
QString FindVersionNote(const QByteArray& segment, quint64 alignment, const Fields& fields)
{
    const quint64 size = quint64(segment.size());
    quint64 pos = 0;
    // Each round moves pos forward by at least the 12 header bytes, so the loop ends even when
    // both sizes are 0.
    while (pos + kNoteHeaderSize <= size) {
        const char* header = segment.constData() + pos;
        const quint32 nameSize = fields.U32(header);
        const quint32 descSize = fields.U32(header + 4);
        const quint32 type = fields.U32(header + 8);
        const quint64 nameOffset = pos + kNoteHeaderSize;
        // With a 7-byte name in a note at position 0, the name starts at 12 and ends at 19, the
        // description starts at 20 and, with its 16 bytes, ends at 36. With alignment 8 it runs
        // from 24 to 40.
        const quint64 descOffset = AlignUp(nameOffset + nameSize, alignment);
        const quint64 end = descOffset + descSize;
        // A note reaching past the segment gives no reliable start for the next one, so the walk
        // stops here. The test also keeps the name and description reads below inside the segment.
        if (end > size)
            break;
        if (type == kVersionNoteType && nameSize == kVersionNoteName.size() &&
            descSize == kVersionNoteDescSize &&
            std::memcmp(segment.constData() + nameOffset, kVersionNoteName.data(),
                        kVersionNoteName.size()) == 0) {
            const char* desc = segment.constData() + descOffset;
            // The first two 32-bit words of the description are major and minor; the other 8 bytes
            // are not used.
            return QStringLiteral("%1.%2").arg(fields.U32(desc)).arg(fields.U32(desc + 4));
        }
        pos = AlignUp(end, alignment);
    }
    return {};
}

bool ReadLayout(ElfReader& reader, ElfLayout& layout)
{
    std::array<char, 16> ident{};
    if (!reader.ReadAt(0, ident.data(), ident.size()))
        return false;
    if (std::memcmp(ident.data(), kElfMagic.data(), kElfMagic.size()) != 0)
        return false;
    // The class byte decides the header sizes, the byte after it the byte order. Any other value
    // in either rejects the file.
    switch (ident[4]) {
    case 1:
        layout.is64 = false;
        layout.headerSize = 52;
        layout.programHeaderSize = 32;
        break;
    case 2:
        layout.is64 = true;
        layout.headerSize = 64;
        layout.programHeaderSize = 56;
        break;
    default:
        return false;
    }
    switch (ident[5]) {
    case 1:
        layout.bigEndian = false;
        break;
    case 2:
        layout.bigEndian = true;
        break;
    default:
        return false;
    }
    return true;
}

} // namespace

QString ReadVersionNoteText(QIODevice& device)
{
    // The program headers and notes are read by offset, which a sequential device cannot offer.
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return {};
    ElfReader reader(device);
    ElfLayout layout;
    if (!ReadLayout(reader, layout))
        return {};
    const Fields fields(layout.bigEndian);

    // Sized for the larger ELF64 header; an ELF32 file fills the first 52 bytes.
    std::array<char, 64> header{};
    if (!reader.ReadAt(0, header.data(), quint64(layout.headerSize)))
        return {};
    const quint64 tableOffset = fields.Addr(header.data() + (layout.is64 ? 32 : 28), layout.is64);
    const quint16 entrySize = fields.U16(header.data() + (layout.is64 ? 54 : 42));
    const quint16 entryCount = fields.U16(header.data() + (layout.is64 ? 56 : 44));
    // Entries may be larger than the known layout, since the loop steps by entrySize, but a
    // smaller one would lack fields read below.
    if (entrySize < layout.programHeaderSize)
        return {};
    // Both factors are 16-bit, so the product cannot overflow; the table must lie in the file.
    const quint64 tableSize = quint64(entrySize) * entryCount;
    if (tableOffset > reader.FileSize() || tableSize > reader.FileSize() - tableOffset)
        return {};

    std::array<char, 56> entry{};
    QByteArray segment;
    for (quint32 i = 0; i < entryCount; ++i) {
        if (!reader.ReadAt(tableOffset + quint64(i) * entrySize, entry.data(),
                           quint64(layout.programHeaderSize)))
            return {};
        if (fields.U32(entry.data()) != kPtNote)
            continue;
        const char* e = entry.data();
        // The two classes order and size these fields differently, hence the separate offsets.
        const quint64 offset = layout.is64 ? fields.U64(e + 8) : fields.U32(e + 4);
        const quint64 fileSize = layout.is64 ? fields.U64(e + 32) : fields.U32(e + 16);
        const quint64 alignment = layout.is64 ? fields.U64(e + 48) : fields.U32(e + 28);
        // An oversized or unreadable segment is skipped, as a later one may still hold the note.
        if (fileSize > kMaxNoteSegmentSize || !reader.ReadAt(offset, segment, fileSize))
            continue;
        // Linkers keep 8-aligned notes (GNU properties) in segments of their own with p_align 8,
        // placed at an 8-aligned offset; everything else is 4-aligned. A segment that claims 8
        // where it cannot be so is read as 4-aligned.
        const bool eightAligned = alignment == 8 && offset % 8 == 0;
        const QString text = FindVersionNote(segment, eightAligned ? 8 : 4, fields);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString GetFileVersionText(const QString& filePath)
{
    if (!QFileInfo::exists(filePath))
        return QStringLiteral("-1");
    QFile file(filePath);
    // A file that exists but cannot be opened gives the same empty text as one without a note.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadVersionNoteText(file);
}
