/*
 * Checks that a program's version is read from a note inside its ELF file and given as
 * "major.minor". It works from three directions: this test program's own file, small images put
 * together by a writer class, and copies of the own file damaged in chosen places. The images show
 * which notes count in each class and byte order, while the damaged copies show that sizes and
 * offsets taken from the file are checked before use. In-memory images go through a buffer and
 * files through their path, and the damaged copies are read both ways, which must agree.
 */
#include "platform/file_version.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The version the build was given, in the form the reader returns. The patch and tweak numbers in
// the note are not part of that text.
const QString kOwnVersion =
    QStringLiteral("%1.%2").arg(KAVELO_TEST_VERSION_MAJOR).arg(KAVELO_TEST_VERSION_MINOR);

constexpr quint32 kPtLoad = 1;
constexpr quint32 kPtNote = 4;
constexpr quint32 kVersionNoteType = 0x4b56;

// True only if every byte was taken. The file is closed when the function returns, so buffered
// bytes are written out before the test reads the file by its path.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Runs the note reader on bytes in memory, without the step that opens a path. The data has to be
// set before the buffer is opened, since QBuffer ignores setData while open.
QString VersionOfBytes(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return ReadVersionNoteText(buffer);
}

// The second path is a symbolic link to the same program, so links have to be followed to the file
// behind them.
TEST(FileVersionTest, OwnProgramCarriesTheProjectVersion)
{
    EXPECT_EQ(GetFileVersionText(QCoreApplication::applicationFilePath()), kOwnVersion);
    EXPECT_EQ(GetFileVersionText(QStringLiteral("/proc/self/exe")), kOwnVersion);
}

// An outside check on the note's format: the other tests could pass even if the note were laid out
// in a way that only this reader understands. readelf prints the type as eight hex digits. Without
// the tool the test is skipped, not failed.
TEST(FileVersionTest, ReadelfShowsTheNote)
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        GTEST_SKIP() << "readelf is not installed";
    QProcess process;
    process.start(readelf, {QStringLiteral("-n"), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_TRUE(output.contains("Kavelo")) << output.constData();
    EXPECT_TRUE(output.contains("0x00004b56")) << output.constData();
}

// Tells two kinds of failure apart. A path that cannot be opened as a file gives "-1"; something
// that is there but has no version note gives a null string, and a folder belongs to this second
// kind.
TEST(FileVersionTest, FilesWithoutTheNote)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("readme.txt"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString justMagic = dir.filePath(QStringLiteral("magic"));
    // At 116 bytes the text is longer than the 64-byte ELF64 header, so it has to be refused for
    // its content and not for its length.
    ASSERT_TRUE(WriteFile(text, "Just some text, long enough to fill an ELF header or two.\n"
                                "Just some text, long enough to fill an ELF header or two.\n"));
    ASSERT_TRUE(WriteFile(empty, {}));
    // The literal is split because E is a hex digit and would otherwise become part of the escape.
    ASSERT_TRUE(WriteFile(justMagic, "\x7f"
                                     "ELF"));

    struct Case {
        const char* what;
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"missing file", dir.filePath(QStringLiteral("missing.exe")), QStringLiteral("-1")},
        {"empty path", QString(), QStringLiteral("-1")},
        {"program built without the note", QStringLiteral(KAVELO_TEST_NO_NOTE_PROGRAM), {}},
        {"system program", QStringLiteral("/bin/true"), {}},
        {"text file", text, {}},
        {"empty file", empty, {}},
        {"only the magic", justMagic, {}},
        {"folder", dir.path(), {}},
    };
    for (const Case& c : cases) {
        const QString version = GetFileVersionText(c.path);
        EXPECT_EQ(version, c.expected) << c.what;
        // Needed beside the comparison above, because QString treats a null and an empty string as
        // equal.
        EXPECT_EQ(version.isNull(), c.expected.isNull()) << c.what;
    }
}

// Builds small ELF images of either class and byte order, so that every layout rule is
// exercised without depending on what the toolchain happens to emit.
struct Note {
    QByteArray name; // including its terminating zero, if it has one
    quint32 type = kVersionNoteType;
    QByteArray desc;
};

// One program header entry with the notes it covers. The alignment is both written into the entry
// and used to pad the notes, so the two always agree in a built image.
struct Segment {
    quint32 type = kPtNote;
    quint64 align = 4;
    QList<Note> notes;
};

// Writes numbers in the chosen byte order and puts whole images together from them. Version and
// Word serve the test cases for note contents, and Build then adds everything around these, so
// both must come from the same writer or the byte orders would differ.
class ElfWriter {
public:
    ElfWriter(bool elf64, bool bigEndian) : is64(elf64), big(bigEndian) {}

    QByteArray Word(quint32 value) const
    {
        QByteArray out(4, '\0');
        if (big)
            qToBigEndian(value, out.data());
        else
            qToLittleEndian(value, out.data());
        return out;
    }

    QByteArray Half(quint16 value) const
    {
        QByteArray out(2, '\0');
        if (big)
            qToBigEndian(value, out.data());
        else
            qToLittleEndian(value, out.data());
        return out;
    }

    // Address, offset and size fields are 8 bytes wide in ELF64 and 4 in ELF32, where the upper
    // half of the value is dropped.
    QByteArray Addr(quint64 value) const
    {
        if (!is64)
            return Word(quint32(value));
        QByteArray out(8, '\0');
        if (big)
            qToBigEndian(value, out.data());
        else
            qToLittleEndian(value, out.data());
        return out;
    }

    // The note's description: four 32-bit numbers, 16 bytes in all, with major at 0 and minor at
    // 4.
    QByteArray Version(quint32 major, quint32 minor, quint32 patch, quint32 tweak) const
    {
        return Word(major) + Word(minor) + Word(patch) + Word(tweak);
    }

    // Lays out the file header, then the program header entries, then the segment contents back to
    // back. The contents are built first because the entries need their sizes.
    QByteArray Build(const QList<Segment>& segments) const
    {
        // Fixed by the ELF format for each class. The reader finds the entries through these
        // values in the header.
        const int headerSize = is64 ? 64 : 52;
        const int entrySize = is64 ? 56 : 32;
        QList<QByteArray> bodies;
        for (const Segment& segment : segments) {
            QByteArray body;
            for (const Note& note : segment.notes) {
                // The sizes are stored without padding, and the padding follows separately. With
                // "Kavelo" and its zero, name size 7 is stored and the name ends at 12 + 7 = 19.
                // The description then starts at 20 with 4-byte alignment and at 24 with 8-byte
                // alignment, so a 16-byte one ends at 36 or 40.
                body += Word(quint32(note.name.size())) + Word(quint32(note.desc.size())) +
                        Word(note.type) + note.name;
                Pad(body, segment.align);
                body += note.desc;
                Pad(body, segment.align);
            }
            bodies.append(body);
        }

        // The identification bytes, zero where not set. Byte 4 holds the class and byte 5 the byte
        // order, and these two decide how the rest of the image must be read.
        QByteArray image(16, '\0');
        image[0] = '\x7f';
        image[1] = 'E';
        image[2] = 'L';
        image[3] = 'F';
        image[4] = is64 ? 2 : 1;
        image[5] = big ? 2 : 1;
        image[6] = 1;
        // The machine number is the x86 one even in the big-endian images, so the byte order has
        // to be taken from byte 5 and not from the machine.
        image += Half(2) + Half(is64 ? 62 : 3) + Word(1);       // executable, machine, version
        image += Addr(0) + Addr(quint64(headerSize)) + Addr(0); // entry, phoff, shoff
        // The last three fields describe section headers and are 0: the images have no sections,
        // so the notes can be found through the program headers alone.
        image += Word(0) + Half(quint16(headerSize)) + Half(quint16(entrySize)) +
                 Half(quint16(segments.size())) + Half(0) + Half(0) + Half(0);

        // Where the first segment's contents land, right after the last entry: 64 + 56 = 120 for
        // one segment in ELF64, 52 + 32 = 84 in ELF32. It moves on by each segment's size, which
        // holds only while the contents are appended in the same order and without gaps.
        quint64 offset = quint64(headerSize + entrySize * segments.size());
        for (int i = 0; i < segments.size(); ++i) {
            const quint64 size = quint64(bodies[i].size());
            const Segment& segment = segments[i];
            if (is64) {
                // The two classes order these fields differently: the flags word, 4 for readable,
                // is second in ELF64 but next to last in ELF32.
                image += Word(segment.type) + Word(4) + Addr(offset) + Addr(0) + Addr(0) +
                         Addr(size) + Addr(size) + Addr(segment.align);
            } else {
                image += Word(segment.type) + Addr(offset) + Addr(0) + Addr(0) + Addr(size) +
                         Addr(size) + Word(4) + Addr(segment.align);
            }
            offset += size;
        }
        for (const QByteArray& body : bodies)
            image += body;
        return image;
    }

private:
    // Pads to a multiple of the alignment, counted from the start of the segment and not of the
    // file. The alignment must not be 0, since it is used as a divisor.
    static void Pad(QByteArray& data, quint64 align)
    {
        while (quint64(data.size()) % align != 0)
            data += '\0';
    }

    bool is64;
    bool big;
};

TEST(FileVersionTest, BuiltImagesOfEveryLayout)
{
    struct Case {
        const char* what;
        bool is64;
        bool big;
        // A function and not a finished list, because the version bytes depend on the byte order,
        // which is known only when the loop has made the writer for the case.
        std::function<QList<Segment>(const ElfWriter&)> segments;
        QString expected;
    };
    // Length 7 takes in the terminating zero after the six letters, which is part of a note's
    // name. A later case leaves it out.
    const QByteArray kavelo("Kavelo", 7);
    const auto versionOnly = [kavelo](const ElfWriter& w) {
        return QList<Segment>{{kPtNote, 4, {{kavelo, kVersionNoteType, w.Version(3, 14, 1, 2)}}}};
    };
    const Case cases[] = {
        {"ELF64 little-endian", true, false, versionOnly, QStringLiteral("3.14")},
        {"ELF64 big-endian", true, true, versionOnly, QStringLiteral("3.14")},
        {"ELF32 little-endian", false, false, versionOnly, QStringLiteral("3.14")},
        {"ELF32 big-endian", false, true, versionOnly, QStringLiteral("3.14")},
        {"full 32-bit numbers", true, false,
         [kavelo](const ElfWriter& w) {
             // The largest 32-bit number would show as -1 if read as signed, and 65536 would
             // become 0 if cut to 16 bits.
             return QList<Segment>{
                 {kPtNote, 4, {{kavelo, kVersionNoteType, w.Version(4294967295u, 65536, 0, 0)}}}};
         },
         QStringLiteral("4294967295.65536")},
        {"after other notes and a segment of 8-aligned notes", true, false,
         [kavelo](const ElfWriter& w) {
             // The 9.9 in the loadable segment must be passed over, since the segment type decides
             // where to look. The search then has to go on past a note segment without a match and
             // past two foreign notes. The second of these has a 5-byte name and a 3-byte
             // description, so both paddings must be skipped to land on the version note.
             return QList<Segment>{
                 {kPtLoad, 4, {{kavelo, kVersionNoteType, w.Version(9, 9, 0, 0)}}},
                 {kPtNote, 8, {{QByteArray("GNU", 4), 5, QByteArray(12, '\x01')}}},
                 {kPtNote,
                  4,
                  {{QByteArray("GNU", 4), 3, QByteArray(20, '\x02')},
                   {QByteArray("abcd", 5), 1, QByteArray(3, '\x03')},
                   {kavelo, kVersionNoteType, w.Version(2, 5, 0, 0)}}}};
         },
         QStringLiteral("2.5")},
        {"8-aligned segment, padded names", true, false,
         [kavelo](const ElfWriter& w) {
             // The first note ends at 32 here: its name ends at 17 and is padded to 24, its
             // description ends at 27. Padding to 4 would give 24 and miss the next note, so the
             // reader has to use the segment's alignment.
             return QList<Segment>{{kPtNote,
                                    8,
                                    {{QByteArray("abcd", 5), 1, QByteArray(3, '\x03')},
                                     {kavelo, kVersionNoteType, w.Version(6, 1, 0, 0)}}}};
         },
         QStringLiteral("6.1")},
        {"first of two version notes", false, false,
         [kavelo](const ElfWriter& w) {
             // The search stops at the first match, so the later 3.4 has no effect.
             return QList<Segment>{{kPtNote,
                                    4,
                                    {{kavelo, kVersionNoteType, w.Version(1, 2, 0, 0)},
                                     {kavelo, kVersionNoteType, w.Version(3, 4, 0, 0)}}}};
         },
         QStringLiteral("1.2")},
        {"note only in a loadable segment",
         true,
         false,
         [kavelo](const ElfWriter& w) {
             return QList<Segment>{
                 {kPtLoad, 4, {{kavelo, kVersionNoteType, w.Version(1, 0, 0, 0)}}}};
         },
         {}},
        {"no segments", true, false, [](const ElfWriter&) { return QList<Segment>{}; }, {}},
        {"other note type",
         true,
         false,
         [kavelo](const ElfWriter& w) {
             // The right name is not enough; the type has to match too, and here it is off by one.
             return QList<Segment>{{kPtNote, 4, {{kavelo, 0x4b57, w.Version(1, 0, 0, 0)}}}};
         },
         {}},
        {"name without its zero",
         true,
         false,
         [](const ElfWriter& w) {
             return QList<Segment>{
                 {kPtNote, 4, {{QByteArray("Kavelo"), kVersionNoteType, w.Version(1, 0, 0, 0)}}}};
         },
         {}},
        {"name in other case",
         true,
         false,
         [](const ElfWriter& w) {
             return QList<Segment>{
                 {kPtNote,
                  4,
                  {{QByteArray("kavelo", 7), kVersionNoteType, w.Version(1, 0, 0, 0)}}}};
         },
         {}},
        {"short description",
         true,
         false,
         [kavelo](const ElfWriter& w) {
             // Major and minor are both present in these 8 bytes, yet the note is refused, because
             // the description has to hold all four numbers.
             return QList<Segment>{
                 {kPtNote, 4, {{kavelo, kVersionNoteType, w.Word(1) + w.Word(0)}}}};
         },
         {}},
    };
    for (const Case& c : cases) {
        const ElfWriter writer(c.is64, c.big);
        EXPECT_EQ(VersionOfBytes(writer.Build(c.segments(writer))), c.expected) << c.what;
    }
}

// Where the parts that matter sit in this test program's own file (an x86-64 ELF64 LE image).
struct OwnLayout {
    // Offsets into the image. The two that start at -1 stay so when the search finds nothing, and
    // the test checks them before using any.
    qint64 programHeaderOffset = 0;
    qint64 programHeaderEntrySize = 0;
    qint64 noteOffset = -1;        // our version note
    qint64 noteProgramHeader = -1; // the file offset of the PT_NOTE entry that holds it
};

// Reads the fixed positions of the ELF64 header: entry offset at 32, entry size at 54, entry count
// at 56. It checks no bounds, so it is meant for the undamaged image.
OwnLayout FindOwnLayout(const QByteArray& image)
{
    OwnLayout layout;
    const char* data = image.constData();
    layout.programHeaderOffset = qint64(qFromLittleEndian<quint64>(data + 32));
    layout.programHeaderEntrySize = qFromLittleEndian<quint16>(data + 54);
    const int count = qFromLittleEndian<quint16>(data + 56);
    QByteArray noteStart;
    // The start of the note as stored in little-endian order: name size 7, description size 16,
    // type 0x4b56, then the name with its zero. Together these 19 bytes are what is searched for.
    noteStart += QByteArray::fromHex("07000000"
                                     "10000000"
                                     "564b0000");
    noteStart += QByteArray("Kavelo", 7);
    layout.noteOffset = image.indexOf(noteStart);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = layout.programHeaderOffset + i * layout.programHeaderEntrySize;
        if (qFromLittleEndian<quint32>(data + entry) != kPtNote)
            continue;
        // In an ELF64 entry the segment's file offset is at 8 and its size in the file at 32. The
        // damage cases below overwrite the same two fields.
        const qint64 offset = qint64(qFromLittleEndian<quint64>(data + entry + 8));
        const qint64 size = qint64(qFromLittleEndian<quint64>(data + entry + 32));
        // The end is exclusive. If the note was not found, its offset of -1 lies before every
        // segment and no entry is taken.
        if (layout.noteOffset >= offset && layout.noteOffset < offset + size)
            layout.noteProgramHeader = entry;
    }
    return layout;
}

// This and the two functions below overwrite a field in place, in the byte order of the own
// program. The field must lie inside the image. Calling data() first detaches a shared QByteArray,
// so the original that a copy came from stays as it was.
void Put16(QByteArray& image, qint64 at, quint16 value)
{
    qToLittleEndian(value, image.data() + at);
}
void Put32(QByteArray& image, qint64 at, quint32 value)
{
    qToLittleEndian(value, image.data() + at);
}
void Put64(QByteArray& image, qint64 at, quint64 value)
{
    qToLittleEndian(value, image.data() + at);
}

TEST(FileVersionTest, DamagedCopiesOfOwnProgram)
{
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // The headers and notes sit at the start of the file; the rest only makes the copies slow.
    const QByteArray original = self.read(64 * 1024);
    const OwnLayout layout = FindOwnLayout(original);
    // Without both offsets the cases below would damage the wrong bytes, so the test stops here.
    // Neither can rightly be 0, where the file header sits.
    ASSERT_GT(layout.noteOffset, 0) << "the version note is not in the first 64 KiB";
    ASSERT_GT(layout.noteProgramHeader, 0);
    const qint64 note = layout.noteOffset;
    const qint64 segment = layout.noteProgramHeader;

    // NoCrash is for damage whose result depends on how the linker laid out this program: the note
    // may or may not still be found, but no other text may come back.
    enum class Expect { Empty, Version, NoCrash };
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        Expect expect;
    };
    const auto truncate = [](qint64 length) {
        return [length](QByteArray& image) { image.truncate(qsizetype(length)); };
    };
    // Positions in the cases follow the layout above: 32, 54 and 56 in the file header, 8, 32 and
    // 48 in the program header entry, 0, 4 and 8 in the note. The note's name starts at 12, so
    // changing byte 17 replaces its last letter. A name size of 0xfffffffd, rounded up to a
    // multiple of 4, is 2^32 and becomes 0 in 32 bits, which would make a huge name look empty.
    const Case cases[] = {
        {"undamaged first 64 KiB", [](QByteArray&) {}, Expect::Version},
        {"truncated to nothing", truncate(0), Expect::Empty},
        {"truncated in the magic", truncate(3), Expect::Empty},
        {"truncated after the ident", truncate(16), Expect::Empty},
        {"truncated in the header", truncate(63), Expect::Empty},
        {"truncated after the header", truncate(64), Expect::Empty},
        {"truncated in the program headers", truncate(layout.programHeaderOffset + 60),
         Expect::Empty},
        {"truncated before the note", truncate(note), Expect::Empty},
        {"truncated in the note's header", truncate(note + 8), Expect::Empty},
        {"truncated in the note's version", truncate(note + 31), Expect::Empty},
        {"broken magic", [](QByteArray& image) { image[1] = 'X'; }, Expect::Empty},
        {"unknown class", [](QByteArray& image) { image[4] = 3; }, Expect::Empty},
        {"unknown byte order", [](QByteArray& image) { image[5] = 0; }, Expect::Empty},
        {"big-endian claimed", [](QByteArray& image) { image[5] = 2; }, Expect::Empty},
        {"ELF32 claimed", [](QByteArray& image) { image[4] = 1; }, Expect::NoCrash},
        {"program headers at the end of the address space",
         [](QByteArray& image) { Put64(image, 32, ~quint64(0) - 7); }, Expect::Empty},
        {"program headers past the end",
         [](QByteArray& image) { Put64(image, 32, quint64(image.size()) - 8); }, Expect::Empty},
        {"most program headers", [](QByteArray& image) { Put16(image, 56, 0xffff); },
         Expect::Empty},
        {"no program headers", [](QByteArray& image) { Put16(image, 56, 0); }, Expect::Empty},
        {"program header entries of size 0", [](QByteArray& image) { Put16(image, 54, 0); },
         Expect::Empty},
        {"program header entries too short", [](QByteArray& image) { Put16(image, 54, 55); },
         Expect::Empty},
        {"program header entries of the largest size",
         [](QByteArray& image) { Put16(image, 54, 0xffff); }, Expect::Empty},
        {"program header entries of an odd size", [](QByteArray& image) { Put16(image, 54, 57); },
         Expect::NoCrash},
        {"note segment at the end of the address space",
         [segment](QByteArray& image) { Put64(image, segment + 8, ~quint64(0) - 3); },
         Expect::Empty},
        {"note segment of the largest size",
         [segment](QByteArray& image) { Put64(image, segment + 32, ~quint64(0)); }, Expect::Empty},
        {"note segment larger than the file",
         [segment](QByteArray& image) { Put64(image, segment + 32, quint64(image.size())); },
         Expect::Empty},
        {"empty note segment", [segment](QByteArray& image) { Put64(image, segment + 32, 0); },
         Expect::Empty},
        {"note segment ending before the version",
         [segment, note](QByteArray& image) {
             const qint64 start =
                 qint64(qFromLittleEndian<quint64>(image.constData() + segment + 8));
             // The description runs from 20 to 36 in the note, so ending at 31 keeps major and
             // minor whole and cuts into the third number. The note still has to be refused. The
             // size is counted from the segment's start, which may lie before the note.
             Put64(image, segment + 32, quint64(note + 31 - start));
         },
         Expect::Empty},
        {"note segment shifted by a byte",
         [segment](QByteArray& image) {
             const quint64 start = qFromLittleEndian<quint64>(image.constData() + segment + 8);
             Put64(image, segment + 8, start + 1);
         },
         Expect::NoCrash},
        {"note segment claiming 8-byte alignment",
         [segment](QByteArray& image) { Put64(image, segment + 48, 8); }, Expect::NoCrash},
        {"largest name size", [note](QByteArray& image) { Put32(image, note, 0xffffffff); },
         Expect::Empty},
        {"name size wrapping when aligned",
         [note](QByteArray& image) { Put32(image, note, 0xfffffffd); }, Expect::Empty},
        {"largest description size",
         [note](QByteArray& image) { Put32(image, note + 4, 0xffffffff); }, Expect::Empty},
        {"description size wrapping when aligned",
         [note](QByteArray& image) { Put32(image, note + 4, 0xfffffffc); }, Expect::Empty},
        {"other note type", [note](QByteArray& image) { Put32(image, note + 8, 0x4b57); },
         Expect::Empty},
        {"other note name", [note](QByteArray& image) { image[note + 17] = 'x'; }, Expect::Empty},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        // Each case starts from the undamaged bytes, so that damage does not add up.
        QByteArray image = original;
        c.damage(image);
        // The same file is used for every case. Opening it for writing empties it first, so a
        // shorter copy has no tail left from a longer one.
        const QString path = dir.filePath(QStringLiteral("copy"));
        ASSERT_TRUE(WriteFile(path, image)) << c.what;
        const QString version = GetFileVersionText(path);
        switch (c.expect) {
        case Expect::Empty:
            EXPECT_EQ(version, QString()) << c.what;
            break;
        case Expect::Version:
            EXPECT_EQ(version, kOwnVersion) << c.what;
            break;
        case Expect::NoCrash:
            EXPECT_TRUE(version.isEmpty() || version == kOwnVersion)
                << c.what << ": " << qPrintable(version);
            break;
        }
        // The bytes in memory must give the same answer as the file, whatever that answer was.
        EXPECT_EQ(VersionOfBytes(image), version) << c.what;
    }
}

} // namespace
