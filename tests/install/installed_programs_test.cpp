// The programs as the .deb installs them, unpacked into a scratch root (KAVELO_INSTALL_ROOT):
// every file is where the desktop looks for it, the menu entries start the programs, and the
// installed programs work against the installed simulator with the keymaps and a shared
// profiles INI from the share folder.
#include "program_process.h"
#include "wait_until.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kTimeoutMs = ProgramProcess::kTimeoutMs;

QString Root()
{
    return qEnvironmentVariable("KAVELO_INSTALL_ROOT");
}

// Takes a path relative to usr, without a leading slash: "bin/pvrsim" becomes the scratch root
// followed by /usr/bin/pvrsim.
QString Installed(const QString& path)
{
    return Root() + QStringLiteral("/usr/") + path;
}

// A file that can't be opened reads as empty, the same as an empty file. Polling callers rely on
// this while a log doesn't exist yet.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value of a key of a desktop entry, or an empty text.
QString DesktopValue(const QString& file, const QString& key)
{
    // MultilineOption lets ^ and $ match at each line of the file instead of only at its ends. The
    // first line with the key wins, whichever group it stands in.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(ReadAll(file))).captured(1).trimmed();
}

TEST(InstalledFiles, AreWhereTheDesktopAndTheProgramsLook)
{
    ASSERT_FALSE(Root().isEmpty()) << "KAVELO_INSTALL_ROOT is not set";
    QStringList files;
    for (const char* program : {"Kavelo", "KaveloVFD", "pvrsim"}) {
        const QFileInfo binary(Installed(QStringLiteral("bin/") + QLatin1String(program)));
        EXPECT_TRUE(binary.isFile() && binary.isExecutable()) << program;
        files << QStringLiteral("share/man/man1/%1.1.gz").arg(QLatin1String(program));
    }
    // The keymaps are compared byte by byte with the source folder, so a new .ini there is covered
    // without a change here. A keymap that was not installed reads as empty and differs from its
    // source.
    const QDir keymaps(QStringLiteral(KAVELO_KEYMAP_DIR));
    for (const QString& keymap : keymaps.entryList({QStringLiteral("*.ini")}, QDir::Files)) {
        const QString installed = Installed(QStringLiteral("share/kavelo/") + keymap);
        EXPECT_EQ(ReadAll(installed), ReadAll(keymaps.filePath(keymap))) << installed.toStdString();
    }
    // One arg(size) fills both %1 places, so 48 gives 48x48. Eight sizes for two icons add sixteen
    // files to the list.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        for (const char* icon : {"kavelo", "kavelo-vfd"})
            files << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png")
                         .arg(size)
                         .arg(QLatin1String(icon));
    files << QStringLiteral("share/applications/kavelo.desktop")
          << QStringLiteral("share/applications/kavelo-vfd.desktop")
          << QStringLiteral("share/metainfo/org.kavelo.kavelo.metainfo.xml")
          << QStringLiteral("share/metainfo/org.kavelo.kavelovfd.metainfo.xml")
          << QStringLiteral("share/doc/kavelo/copyright")
          << QStringLiteral("share/doc/kavelo/changelog.gz");
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(Installed(file)).isFile()) << file.toStdString();

    // The package brings no profiles INI: one only ever exists where somebody put it.
    QDirIterator all(Root(), QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext())
        EXPECT_NE(QFileInfo(all.next()).fileName(), QStringLiteral("KaveloProfiles.ini"));
}

// pvrsim from the package on free ports, and a shared profiles INI in the installed share
// folder that points at it: the programs find their profile there.
class InstalledPrograms : public ::testing::Test {
protected:
    // Order matters here: the folders must exist before a program starts, the simulator must
    // report its ports before the INI can be written, and the INI must be in place before a test
    // runs a program.
    void SetUp() override
    {
        ASSERT_FALSE(Root().isEmpty()) << "KAVELO_INSTALL_ROOT is not set";
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir().mkpath(Runtime()) && QDir().mkpath(Config()));
        // The XDG specification wants the runtime folder open to its owner alone, while mkpath
        // leaves the mode to the umask.
        QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Port 0 lets the system pick free ports, so parallel runs don't collide. The real numbers
        // are read from the simulator's output below.
        sim.start(Installed(QStringLiteral("bin/pvrsim")),
                  {QStringLiteral("--kavelo-port"), QStringLiteral("0"),
                   QStringLiteral("--vfd-port"), QStringLiteral("0"), QStringLiteral("--log"),
                   Log()});
        QString kaveloPort;
        QString vfdPort;
        const QRegularExpression line(QStringLiteral("^(kavelo|vfd) 127\\.0\\.0\\.1:(\\d+)$"));
        ASSERT_TRUE(WaitUntil(
            [&] {
                // Takes whole lines only; a line that has arrived in part stays buffered in the
                // process until the next poll.
                while (sim.canReadLine()) {
                    const auto m = line.match(QString::fromUtf8(sim.readLine()).trimmed());
                    (m.captured(1) == QStringLiteral("vfd") ? vfdPort : kaveloPort) = m.captured(2);
                }
                return !kaveloPort.isEmpty() && !vfdPort.isEmpty();
            },
            kTimeoutMs))
            << "pvrsim did not start";

        sharedIni = Installed(QStringLiteral("share/kavelo/KaveloProfiles.ini"));
        // Kept as bytes, CRLF included, because TearDown compares the file with exactly this
        // content.
        iniContent = QStringLiteral("[ConnectionProfile_01]\r\nName=Simulator\r\n"
                                    "ToppyIP=127.0.0.1\r\nToppyPort=%1\r\nToppyVFDPort=%2\r\n")
                         .arg(kaveloPort, vfdPort)
                         .toUtf8();
        // Being local, the file is flushed and closed when SetUp returns, before a test body
        // starts a program that reads it.
        QFile ini(sharedIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(iniContent);
    }
    void TearDown() override
    {
        // Shared, so it never outlives the test; nothing may have written into it.
        EXPECT_EQ(ReadAll(sharedIni), iniContent);
        // Left behind, the INI would make the InstalledFiles test fail on its next run over the
        // same root, as that test allows no such file anywhere below it.
        QFile::remove(sharedIni);
        EXPECT_FALSE(QFile::exists(Installed(QStringLiteral("bin/KaveloProfiles.ini"))));
        sim.terminate();
        sim.waitForFinished(kTimeoutMs);
    }

    QString Runtime() const { return scratch.filePath(QStringLiteral("runtime")); }
    QString Config() const { return scratch.filePath(QStringLiteral("config")); }
    QString Log() const { return scratch.filePath(QStringLiteral("pvrsim.log")); }

    // The installed programs found through PATH, as the menu entries find them.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The installed bin folder goes first, so its programs win over others of the same name on
        // the machine, while the rest of PATH stays usable.
        e.insert(QStringLiteral("PATH"),
                 Installed(QStringLiteral("bin:")) + e.value(QStringLiteral("PATH")));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), Config());
        // Qt reads one rule per line here, hence the newline between the two categories.
        e.insert(QStringLiteral("QT_LOGGING_RULES"),
                 QStringLiteral("kavelo.mainwindow=true\nkavelo.vfd=true"));
        return e;
    }
    std::unique_ptr<ProgramProcess> Run(const QString& command, const QStringList& arguments = {})
    {
        // Given a list of folders, findExecutable looks in those and not in PATH, so a missing
        // program is reported instead of being replaced by one from the system.
        const QString program =
            QStandardPaths::findExecutable(command, {Installed(QStringLiteral("bin"))});
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_FALSE(program.isEmpty()) << command.toStdString();
        return std::make_unique<ProgramProcess>(program, arguments, Environment());
    }

    // Declared before the simulator and so destroyed after it: the folder with the log outlives
    // the process that writes there.
    QTemporaryDir scratch;
    QProcess sim;
    QString sharedIni;
    QByteArray iniContent;
};

TEST_F(InstalledPrograms, MenuEntriesStartTheProgramsWithTheirIcons)
{
    struct Entry {
        const char* file;
        const char* caption;
    };
    // The caption shows the project's version, which the programs carry in their files.
    const QString version =
        QStringLiteral("V%1.%2\"").arg(KAVELO_TEST_VERSION_MAJOR).arg(KAVELO_TEST_VERSION_MINOR);
    // The caption and the version join into one text. With version 1.2 the first is: started as
    // "Kavelo - V1.2". The closing quote at the end of the version keeps 1.2 from matching 1.20.
    for (const Entry& entry : {Entry{"kavelo.desktop", "started as \"Kavelo - "},
                               Entry{"kavelo-vfd.desktop", "started as \"Kavelo VFD - "}}) {
        SCOPED_TRACE(entry.file);
        const QString desktop =
            Installed(QStringLiteral("share/applications/") + QLatin1String(entry.file));
        const QString icon = DesktopValue(desktop, QStringLiteral("Icon"));
        EXPECT_TRUE(QFile::exists(
            Installed(QStringLiteral("share/icons/hicolor/48x48/apps/%1.png").arg(icon))));
        // A plain split at spaces: the first part is the command and the rest its arguments. It
        // holds as long as the Exec lines use no quotes and no field codes such as %f.
        const QStringList exec =
            DesktopValue(desktop, QStringLiteral("Exec")).split(QLatin1Char(' '));
        auto started = Run(exec.first(), exec.mid(1));
        EXPECT_TRUE(started->Says(QString::fromLatin1(entry.caption) + version))
            << started->errors.toStdString();
        // Checked after the caption was seen, so a program that starts, reports itself and then
        // exits at once still fails.
        EXPECT_TRUE(started->Running());
    }
}

TEST_F(InstalledPrograms, BothWorkAgainstTheSimulator)
{
    // Both run at the same time on the same shared INI. Neither gets a profile or port on its
    // command line, so reaching the simulator shows that the INI was found.
    auto kavelo = Run(QStringLiteral("Kavelo"), {QStringLiteral("/autoconnect")});
    auto vfd = Run(QStringLiteral("KaveloVFD"), {QStringLiteral("/autoconnect")});
    // The log is read afresh on each poll, as the simulator writes it while the test waits.
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(Log()).contains("HIDEOSD 0"); }, kTimeoutMs))
        << kavelo->errors.toStdString();
    // The keyboard's map comes from the share folder, since none lies beside the program.
    EXPECT_TRUE(kavelo->Says(QStringLiteral("keymap file \"") +
                             Installed(QStringLiteral("share/kavelo/Kavelo"))))
        << kavelo->errors.toStdString();
    EXPECT_TRUE(vfd->Says(QStringLiteral("Rcv=48"))) << vfd->errors.toStdString();
    EXPECT_TRUE(kavelo->Running() && vfd->Running());
}

} // namespace
