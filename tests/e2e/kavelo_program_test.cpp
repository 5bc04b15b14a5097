// The Kavelo program as its own processes: the one-instance rule between two of them, the
// additional instance, and the automatic connect to the pvrsim program.
#include "kavelo_server.h"
#include "program_process.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs copies of the Kavelo executable as child processes and judges them by their exit code and
// by the text collected in errors. A test first writes the profile its case needs, then starts the
// instances one after another, waiting for the first to report its state before the second begins.
// Instances within one test share the fixture's runtime and config folders, which keeps them apart
// from the user's own Kavelo.
constexpr int kTimeoutMs = 20000;

using Instance = ProgramProcess;

class KaveloProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid() && runtime.isValid() && config.isValid());
        // A copy of its own, so that the profiles INI beside it is the test's.
        program = folder.filePath(QStringLiteral("Kavelo"));
        // QFile::copy does not overwrite an existing file. That holds here because gtest builds a
        // new fixture, and so a new folder, for each test.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KAVELO_PATH), program));
    }
    // Must run before Run, and leaves a single profile pointing at the given port on this machine.
    // Opening with WriteOnly truncates, so a second call replaces the first profile.
    void WriteProfile(quint16 port)
    {
        QFile ini(folder.filePath(QStringLiteral("KaveloProfiles.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ConnectionProfile_01]\r\nName=Simulator\r\n"
                                 "ToppyIP=127.0.0.1\r\nToppyPort=%1\r\n")
                      .arg(port)
                      .toUtf8());
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // Turns on this logging category at its debug level too, since the tests follow the
        // program through what it writes to errors.
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kavelo.mainwindow=true"));
        return e;
    }
    std::unique_ptr<Instance> Run(const QStringList& arguments = {})
    {
        return std::make_unique<Instance>(program, arguments, Environment());
    }
    // Listening without a port number lets the system pick a free one. The server is closed when
    // it goes out of scope, so the number returned belongs to a port that nobody listens on and
    // the profile leads to no connection.
    static quint16 ClosedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort();
    }

    QTemporaryDir folder;
    QTemporaryDir runtime;
    QTemporaryDir config;
    QString program;
};

TEST_F(KaveloProgram, SecondInstanceEndsWith2AndBringsTheUnconnectedFirstToTheFront)
{
    WriteProfile(ClosedPort());
    auto first = Run();
    // Waiting for this line settles which process is the first instance before the second one
    // starts.
    ASSERT_TRUE(first->Says(QStringLiteral("started as"))) << first->errors.toStdString();
    auto second = Run();
    EXPECT_EQ(second->ExitCode(), 2);
    EXPECT_FALSE(second->errors.contains(QStringLiteral("started as")));
    EXPECT_TRUE(first->Says(QStringLiteral("brought to the front")));
    EXPECT_TRUE(first->Running());
}

TEST_F(KaveloProgram, SecondStartDuringTheFirstStartBringsTheProfilesDialogForward)
{
    // No profile anywhere: the first instance waits in its first-start profiles dialog.
    auto first = Run();
    ASSERT_TRUE(first->Says(QStringLiteral("the profiles dialog comes first")))
        << first->errors.toStdString();
    auto second = Run();
    EXPECT_EQ(second->ExitCode(), 2);
    // The whole line, which names what came to the front.
    const QRegularExpression brought(QStringLiteral("brought to the front[^\n]*\n"));
    // The output can arrive in pieces. The pattern asks for the closing line break, so the checks
    // below don't look at a line whose window title is still missing.
    ASSERT_TRUE(WaitUntil([&] { return brought.match(first->errors).hasMatch(); }, kTimeoutMs))
        << first->errors.toStdString();
    EXPECT_TRUE(first->errors.contains(QStringLiteral("brought to the front by another "
                                                      "instance: Kavelo - Connection Profiles")))
        << first->errors.toStdString();
    EXPECT_FALSE(first->errors.contains(QStringLiteral("instance: Kavelo - V")))
        << "the half-started main window was brought up";
    EXPECT_FALSE(first->errors.contains(QStringLiteral("started as")));
    EXPECT_TRUE(first->Running());
}

TEST_F(KaveloProgram, ConnectedFirstInstanceIsNotBroughtToTheFront)
{
    KaveloServerOptions options;
    options.port = 0;
    KaveloServer server(options);
    ASSERT_TRUE(server.Listen());
    WriteProfile(server.Port());
    auto first = Run({QStringLiteral("/autoconnect")});
    // This log line shows that the first instance has its session, the state the second start must
    // find.
    ASSERT_TRUE(WaitUntil([&] { return server.LogLines().contains(QStringLiteral("HIDEOSD 0")); },
                          kTimeoutMs));
    auto second = Run({QStringLiteral("/AutoConnect")});
    EXPECT_EQ(second->ExitCode(), 2);
    // The condition is never true, so the full 300 ms pass. Without that wait the check below
    // could succeed just because the message had not arrived yet.
    WaitUntil([] { return false; }, 300); // time for a wrong answer to show
    EXPECT_FALSE(first->errors.contains(QStringLiteral("brought to the front")));
    // One client means that the second instance did not open a connection of its own before it
    // ended.
    EXPECT_EQ(server.ClientCount(), 1);
}

TEST_F(KaveloProgram, NewInstanceRunsBesideTheFirst)
{
    WriteProfile(ClosedPort());
    auto first = Run();
    ASSERT_TRUE(first->Says(QStringLiteral("started as")));
    auto second = Run({QStringLiteral("/newinstance")});
    ASSERT_TRUE(second->Says(QStringLiteral("(TFIR support disabled)")))
        << second->errors.toStdString();
    EXPECT_TRUE(second->Running());
    EXPECT_TRUE(first->Running());
    EXPECT_FALSE(first->errors.contains(QStringLiteral("brought to the front")));
}

TEST_F(KaveloProgram, AutoConnectReachesThePvrsimProgram)
{
    const QString log = folder.filePath(QStringLiteral("pvrsim.log"));
    QProcess sim;
    sim.start(QStringLiteral(PVRSIM_PATH),
              {QStringLiteral("--kavelo-port"), QStringLiteral("0"), QStringLiteral("--log"), log});
    ASSERT_TRUE(WaitUntil([&] { return sim.canReadLine(); }, kTimeoutMs));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^kavelo 127\\.0\\.0\\.1:(\\d+)$"))
            .match(QString::fromUtf8(sim.readLine()).trimmed());
    ASSERT_TRUE(match.hasMatch());
    WriteProfile(match.captured(1).toUShort());

    auto kavelo = Run({QStringLiteral("/autoconnect")});
    // Reads the whole log again at each poll. A file that can't be opened yet counts as empty, so
    // the wait simply goes on.
    auto logged = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(
        WaitUntil([&] { return logged().contains(QStringLiteral("HIDEOSD 0")); }, kTimeoutMs))
        << kavelo->errors.toStdString();
    EXPECT_TRUE(logged().startsWith(QStringLiteral("LOGIN 0x00000000\n")));
    sim.terminate();
    sim.waitForFinished(kTimeoutMs);
}

} // namespace
