// KaveloVFD as its own processes: the one-instance rule between two of them and the additional
// instance.
#include "program_process.h"
#include "wait_until.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Viewer = ProgramProcess;

// Each test gets fresh folders. The processes are locals of the test body, so they are destroyed
// before the fixture removes the folders they run from.
class VfdProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid() && runtime.isValid() && config.isValid());
        // A copy of its own, so that the profiles INI beside it is the test's.
        program = folder.filePath(QStringLiteral("KaveloVFD"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KAVELO_VFD_PATH), program));
        QFile ini(folder.filePath(QStringLiteral("KaveloProfiles.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ConnectionProfile_01]\r\nName=Simulator\r\nToppyIP=127.0.0.1\r\n"
                  "ToppyVFDPort=1\r\n");
    }
    // Starts from the system's environment and replaces what would tie the run to the desktop: no
    // display is needed, and the runtime and settings folders are the test's own. Two runs in one
    // test share them. The logging rule turns on the kavelo.vfd messages that the tests wait for.
    std::unique_ptr<Viewer> Run(const QStringList& arguments = {})
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kavelo.vfd=true"));
        return std::make_unique<Viewer>(program, arguments, e);
    }

    QTemporaryDir folder;
    QTemporaryDir runtime;
    QTemporaryDir config;
    QString program;
};

TEST_F(VfdProgram, SecondInstanceEndsWith2AndBringsTheFirstToTheFront)
{
    auto first = Run();
    // The first must have reported its start before the second is launched; otherwise either could
    // become the first instance.
    ASSERT_TRUE(first->Says(QStringLiteral("started as \"Kavelo VFD - V")))
        << first->errors.toStdString();
    auto second = Run();
    EXPECT_EQ(second->ExitCode(), 2);
    // Looked at after the exit code, when the second process has finished, so a late start message
    // cannot slip past.
    EXPECT_FALSE(second->errors.contains(QStringLiteral("started as")));
    EXPECT_TRUE(first->Says(QStringLiteral("brought to the front")));
    EXPECT_TRUE(first->Running());
}

TEST_F(VfdProgram, NewInstanceRunsBesideTheFirst)
{
    auto first = Run();
    ASSERT_TRUE(first->Says(QStringLiteral("started as")));
    auto second = Run({QStringLiteral("/NewInstance")});
    // The quote right after the name matters: it rules out the title beginning "Kavelo VFD - V"
    // that an ordinary first instance reports.
    ASSERT_TRUE(second->Says(QStringLiteral("started as \"Kavelo VFD\"")))
        << second->errors.toStdString();
    EXPECT_TRUE(second->Running());
    EXPECT_TRUE(first->Running());
}

} // namespace
