/*
 * Runs real programs through RunProgram, mostly small /bin/sh scripts, and checks the result it
 * returns, both when it waits for the end and when it does not. What a program saw, such as its
 * folder, arguments or process id, it writes to a file in the fixture's temporary folder, which
 * the test then reads. Without waiting, the test first has to poll for that file. An exit code of
 * 255 stands for none known: not started, not waited for, or killed by a signal.
 */
#include "platform/run_program.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "qt_print.h"
#include "store_files.h"

#include <gtest/gtest.h>

namespace {

const QString kShell = QStringLiteral("/bin/sh");
// Generous: only reached when something is broken.
constexpr int kOutputTimeoutMs = 20000;

// qWaitFor goes on handling events while it polls, and returns false once the time is up.
bool WaitForFile(const QString& path)
{
    return QTest::qWaitFor([&path] { return QFile::exists(path); }, kOutputTimeoutMs);
}

// The file is written through a temporary name, so that seeing it means its text is complete.
QString WriteAtomically(const QString& command, const QString& path)
{
    // The rename stays within one folder, so the final name appears in a single step, and because
    // of && it does not appear if the command fails. The path stands in double quotes in the
    // script, so it must not contain quotes, dollar signs, backquotes or backslashes.
    return QStringLiteral("%1 > \"%2.part\" && mv \"%2.part\" \"%2\"").arg(command, path);
}

class RunProgramTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, which could do nothing useful
    // without the folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(RunProgramTest, WaitReportsTheExitCode)
{
    struct Case {
        const char* script;
        int exitCode;
    };
    // 254 is the highest code that can be told apart from 255; a program that itself exits with
    // 255 looks like one without a code.
    const Case cases[] = {
        {"exit 7", 7},
        {"exit 0", 0},
        {"exit 254", 254},
        // Killed by a signal: the end is seen, but there is no exit code to report.
        {"kill -9 $$", 255},
    };
    for (const Case& c : cases) {
        const RunProgramResult result =
            RunProgram(kShell, {QStringLiteral("-c"), QString::fromLatin1(c.script)}, {}, true);
        EXPECT_TRUE(result.started) << c.script;
        EXPECT_GT(result.processId, 0) << c.script;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
    }
}

TEST_F(RunProgramTest, MissingProgramDoesNotStart)
{
    for (const bool wait : {true, false}) {
        const RunProgramResult result =
            RunProgram(Path(QStringLiteral("no such program")), {}, {}, wait);
        EXPECT_FALSE(result.started) << "wait " << wait;
        EXPECT_EQ(result.exitCode, 255) << "wait " << wait;
    }
    // The folder exists but cannot be executed, which is a different failure from a missing file
    // and must give the same result.
    const RunProgramResult notExecutable = RunProgram(dir.path(), {}, {}, true);
    EXPECT_FALSE(notExecutable.started);
    EXPECT_EQ(notExecutable.exitCode, 255);
}

TEST_F(RunProgramTest, RunsInTheWorkingFolder)
{
    const QString work = Path(QStringLiteral("work folder with 'quotes' and spaces"));
    const QString current = Path(QStringLiteral("current"));
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir().mkpath(current));
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back at the end. The cases
    // with an empty working folder must run here.
    ASSERT_TRUE(QDir::setCurrent(current));

    struct Case {
        const char* what;
        QString workingFolder;
        QString expected;
        bool wait;
    };
    const Case cases[] = {
        {"given folder, waiting", work, work, true},
        {"given folder, not waiting", work, work, false},
        {"current folder, waiting", QString(), current, true},
        {"current folder, not waiting", QString(), current, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A file per case, so that one left by an earlier case cannot end the wait too soon.
        const QString out = Path(QStringLiteral("pwd%1.txt").arg(++round));
        const RunProgramResult result = RunProgram(
            kShell, {QStringLiteral("-c"), WriteAtomically(QStringLiteral("pwd -P"), out)},
            c.workingFolder, c.wait);
        ASSERT_TRUE(result.started) << c.what;
        ASSERT_TRUE(WaitForFile(out)) << c.what;
        // pwd -P prints the path with symbolic links resolved, so the expected folder needs the
        // same treatment in case the temporary folder lies behind a link.
        EXPECT_EQ(ReadFile(out).trimmed(), QDir(c.expected).canonicalPath().toUtf8()) << c.what;
    }
    EXPECT_TRUE(QDir::setCurrent(previous));
}

TEST_F(RunProgramTest, ArgumentsAndPathsArrivePassedWhole)
{
    // Full of characters that a shell would expand, split on or treat as quotes, so a trip through
    // a command line would change it.
    QString argument = QStringLiteral("He said \"it's a 'test'\" \\ $HOME `id` ; | & * ? < > "
                                      "tab\there, Grüße, 日本語, trailing spaces   ");
    while (argument.size() < 300)
        argument += QStringLiteral(" \"x y\"");
    // An empty argument and one of blanks must not vanish, and -c must arrive as plain text like
    // the rest.
    const QStringList arguments = {argument, QString(), QStringLiteral("  "), QStringLiteral("-c")};

    // A long path with spaces to the program itself, well beyond 260 characters.
    QString folder = dir.path();
    // Each round adds a level of 21 characters, as a single name of 300 would exceed what common
    // file systems allow.
    while (folder.size() < 300)
        folder += QStringLiteral("/a folder with spaces");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/print my arguments");
    const QString out = Path(QStringLiteral("arguments.txt"));
    {
        // The inner scope closes the file before it is run: Linux refuses to execute a file that
        // is still open for writing.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Written through a temporary name: without waiting, the file may be looked at while
        // the script is still writing it.
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done "
                                    "> \"%1.part\" && mv \"%1.part\" \"%1\"\n")
                         .arg(out)
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    for (const bool wait : {true, false}) {
        // Otherwise the second round could find the first round's file and pass without its
        // program having written a thing.
        QFile::remove(out);
        const RunProgramResult result = RunProgram(program, arguments, {}, wait);
        ASSERT_TRUE(result.started) << "wait " << wait;
        ASSERT_TRUE(WaitForFile(out)) << "wait " << wait;
        EXPECT_EQ(result.exitCode, wait ? 0 : 255);
        QByteArray expected;
        // One bracketed line per argument, so the empty one shows as [] and blanks at the ends
        // stay visible.
        for (const QString& a : arguments)
            expected += '[' + a.toUtf8() + "]\n";
        EXPECT_EQ(ReadFile(out), expected) << "wait " << wait;
    }
}

TEST_F(RunProgramTest, EventsKeepFlowingWhileWaiting)
{
    // The program ends only after a timer of ours has fired, so the wait can end at all only if
    // the timer's event is delivered during it. The bound on the loop keeps a fault from hanging.
    const QString flag = Path(QStringLiteral("flag"));
    int fired = 0;
    // A timer of 0 ms fires when events are next handled, which is inside RunProgram's wait.
    // Opening the file creates it, and its mere existence lets the script go on.
    QTimer::singleShot(0, [&] {
        ++fired;
        QFile file(flag);
        file.open(QIODevice::WriteOnly);
    });
    // Gives up after 400 rounds of 0.05 s, about 20 s, with code 9, so a flag that never came
    // differs from the regular end with 3. After -c and the script, sh fills $0 and the flag's
    // path becomes $1.
    const QString script = QStringLiteral("i=0; while [ ! -e \"$1\" ]; do i=$((i+1)); "
                                          "[ $i -gt 400 ] && exit 9; sleep 0.05; done; exit 3");
    const RunProgramResult result =
        RunProgram(kShell, {QStringLiteral("-c"), script, QStringLiteral("sh"), flag}, {}, true);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(fired, 1);
}

TEST_F(RunProgramTest, WithoutWaitReturnsBeforeTheProgramEnds)
{
    // The program cannot end before we create the flag, which we do only after RunProgram has
    // returned; it then reports its own process id.
    const QString flag = Path(QStringLiteral("flag"));
    const QString out = Path(QStringLiteral("pid.txt"));
    const QString script = QStringLiteral("i=0; while [ ! -e \"$1\" ]; do i=$((i+1)); "
                                          "[ $i -gt 400 ] && exit 9; sleep 0.05; done; ") +
                           WriteAtomically(QStringLiteral("echo $$"), out);
    const RunProgramResult result =
        RunProgram(kShell, {QStringLiteral("-c"), script, QStringLiteral("sh"), flag}, {}, false);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 255);
    // Cannot be there yet, since the script still waits for the flag. A RunProgram that waited
    // would have come back only after the script gave up.
    EXPECT_FALSE(QFile::exists(out));

    // The temporary QFile creates the empty flag and closes it at the end of the statement.
    QFile(flag).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitForFile(out));
    // $$ is the id of the shell itself, so the two agree only if RunProgram reports the program it
    // was given and not some process in between.
    EXPECT_EQ(ReadFile(out).trimmed().toLongLong(), result.processId);
}

TEST_F(RunProgramTest, WaitReportsTheProcessId)
{
    const QString out = Path(QStringLiteral("pid.txt"));
    // No temporary name is needed here, as the shell has ended and the file is complete when
    // RunProgram returns.
    const RunProgramResult result = RunProgram(
        kShell,
        {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$1\""), QStringLiteral("sh"), out}, {},
        true);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(out).trimmed().toLongLong(), result.processId);
}

} // namespace
