/*
 * Tests the single-instance rule between real processes. A child program tries to take a semaphore
 * and reports the outcome on its standard output, while this process plays the holder, the later
 * instance or a plain socket client. Each test has a fresh runtime folder, handed to the children
 * through XDG_RUNTIME_DIR, and a random semaphore name. StartHolder returns after the child has
 * printed "first", so what follows finds a holder in place; Finish then ends it and returns its
 * remaining output, which tells how often it came to the front.
 */
#include "widgets/single_instance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Generous: only reached when something is broken.
constexpr int kChildTimeoutMs = 20000;

// Another instance of the program, running in a process of its own.
class Child {
public:
    // The default environment is read anew at each call, so a child started after SetUp gets the
    // XDG_RUNTIME_DIR set there.
    explicit Child(const QStringList& arguments, const QProcessEnvironment& environment =
                                                     QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        // Error messages go straight to the test's own error output, which keeps them out of the
        // lines that the tests compare.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(KAVELO_TEST_CHILD_PROGRAM), arguments);
    }

    ~Child()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        // End of input makes a holder quit. Killing is for a child that has not ended within the
        // timeout, and the last wait lets it end before the QProcess is destroyed.
        process.closeWriteChannel();
        if (!process.waitForFinished(kChildTimeoutMs))
            process.kill();
        process.waitForFinished();
    }

    // Keeps this process's events flowing while waiting, so that a holder in this process can
    // answer the child.
    QString ReadLine()
    {
        // The wait also ends when the child exits, so one that dies without printing gives an
        // empty string at once instead of using up the timeout.
        const bool ready = QTest::qWaitFor(
            [this] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
            kChildTimeoutMs);
        EXPECT_TRUE(ready) << "no line from the child in time";
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    // Closes the child's input, which ends a holder, and returns what it printed meanwhile.
    QString Finish()
    {
        process.closeWriteChannel();
        // waitForFinished returns false for a process that has already ended, so Finish is for a
        // child that still runs, such as a holder.
        EXPECT_TRUE(process.waitForFinished(kChildTimeoutMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        // Holds only what ReadLine has not taken; after StartHolder the line "first" is already
        // gone.
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QProcess process;
};

// The variable must be set before a SingleInstance or a child is created, since both are meant to
// find this test's folder. The folder is deleted with the fixture, after TearDown.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Inherited by the children, so that nothing of theirs is left behind either.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }

    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previousRuntime); }

    std::unique_ptr<Child> StartHolder(const QString& caption)
    {
        auto holder = std::make_unique<Child>(QStringList{semaphore, caption});
        EXPECT_EQ(holder->ReadLine(), QStringLiteral("first"));
        return holder;
    }

    QTemporaryDir runtime;
    QByteArray previousRuntime;
    const QString semaphore =
        QStringLiteral("kavelo-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(SingleInstanceTest, OneHolderAtATime)
{
    const QString lockPath = runtime.filePath(semaphore + QStringLiteral(".lock"));
    // An instance knows its lock path without having called Acquire.
    EXPECT_EQ(SingleInstance(semaphore).LockFilePath(), lockPath);

    std::unique_ptr<Child> first = StartHolder(QStringLiteral("Kavelo"));
    EXPECT_TRUE(QFile::exists(lockPath));
    {
        // This child ends with the scope. A refused instance that exits must leave the holder's
        // lock alone, which the two Acquire calls below confirm.
        Child second({semaphore, QStringLiteral("Kavelo")});
        EXPECT_EQ(second.ReadLine(), QStringLiteral("other"));
    }
    SingleInstance here(semaphore);
    EXPECT_EQ(here.Acquire(), SingleInstance::Result::OtherInstanceRuns);
    EXPECT_EQ(here.Acquire(), SingleInstance::Result::OtherInstanceRuns);

    EXPECT_EQ(first->Finish(), QString());
    // A holder that ends normally removes its lock file, unlike the killed one further down.
    EXPECT_FALSE(QFile::exists(lockPath));
    Child third({semaphore, QStringLiteral("Kavelo")});
    // A third process gets the lock although the instance in this process still exists and tried
    // twice, so a refused Acquire leaves no claim behind.
    EXPECT_EQ(third.ReadLine(), QStringLiteral("first"));
    EXPECT_EQ(here.Acquire(), SingleInstance::Result::OtherInstanceRuns);
}

TEST_F(SingleInstanceTest, HolderComesToFrontOnlyForItsCaption)
{
    struct Case {
        const char* holderCaption;
        const char* askedCaption;
        bool comesToFront;
    };
    // Whole captions are compared regardless of case, umlauts included. A caption that merely
    // shares its beginning is refused, longer or shorter, and so is one with a line break,
    // although its first line alone would match.
    const Case cases[] = {
        {"Kavelo", "Kavelo", true},
        {"Kavelo - Living room", "kAVELO - lIVING ROOM", true},
        {"Ärger über Öl", "äRGER ÜBER öL", true},
        {"Kavelo", "Kavelo VFD", false},
        {"Kavelo", "Kavel", false},
        {"Kavelo", "", false},
        {"Kavelo", "Kavelo\nKavelo", false},
    };
    for (const Case& c : cases) {
        const QString holderCaption = QString::fromUtf8(c.holderCaption);
        // Every case reuses the same semaphore, which works because Finish has ended the previous
        // holder.
        std::unique_ptr<Child> holder = StartHolder(holderCaption);

        SingleInstance second(semaphore);
        ASSERT_EQ(second.Acquire(), SingleInstance::Result::OtherInstanceRuns) << c.holderCaption;
        EXPECT_EQ(second.AskHolderToComeToFront(QString::fromUtf8(c.askedCaption), kChildTimeoutMs),
                  c.comesToFront)
            << c.holderCaption << " / " << c.askedCaption;

        // The holder answers only after acting, so its output is complete by now.
        EXPECT_EQ(holder->Finish(), c.comesToFront ? QStringLiteral("front\n") : QString())
            << c.holderCaption << " / " << c.askedCaption;
    }
}

TEST_F(SingleInstanceTest, HolderInThisProcessAnswersAnotherInstance)
{
    SingleInstance holder(semaphore);
    ASSERT_EQ(holder.Acquire(), SingleInstance::Result::FirstInstance);
    // Repeating Acquire must not make a holder trip over its own lock.
    EXPECT_EQ(holder.Acquire(), SingleInstance::Result::FirstInstance);
    int cameToFront = 0;
    holder.SetCaptionProvider([] { return QStringLiteral("Kavelo"); });
    holder.SetBringToFront([&cameToFront] { ++cameToFront; });

    struct Case {
        const char* askedCaption;
        const char* answer;
        // The running total after the case, so the refused question has to leave it at 1.
        int cameToFront;
    };
    const Case cases[] = {
        {"KAVELO", "asked 1", 1},
        {"KaveloVFD", "asked 0", 1},
        {"kavelo", "asked 1", 2},
    };
    for (const Case& c : cases) {
        Child other({semaphore, QStringLiteral("Other"), QString::fromUtf8(c.askedCaption)});
        EXPECT_EQ(other.ReadLine(), QStringLiteral("other")) << c.askedCaption;
        // The holder answers from this process's event loop, which ReadLine keeps running; a
        // blocking wait here would leave the child without its answer.
        EXPECT_EQ(other.ReadLine(), QString::fromLatin1(c.answer)) << c.askedCaption;
        EXPECT_EQ(cameToFront, c.cameToFront) << c.askedCaption;
    }
}

TEST_F(SingleInstanceTest, HoldersWithOwnRuntimeFoldersAnswerOnlyTheirOwnInstances)
{
    // Another session (or a test) with a runtime folder of its own holds the same semaphore at
    // the same time; a later instance here must reach this folder's holder, never that one.
    std::unique_ptr<Child> here = StartHolder(QStringLiteral("Kavelo"));
    // Declared before the child that uses it, so the folder is deleted after that child has ended.
    QTemporaryDir otherRuntime;
    ASSERT_TRUE(otherRuntime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
    // Both children report "first" for one semaphore, so the claim counts per runtime folder.
    // Their captions are equal too, which means that either would agree to the question, and only
    // their outputs tell which one was asked.
    Child elsewhere({semaphore, QStringLiteral("Kavelo")}, environment);
    ASSERT_EQ(elsewhere.ReadLine(), QStringLiteral("first"));

    SingleInstance second(semaphore);
    ASSERT_EQ(second.Acquire(), SingleInstance::Result::OtherInstanceRuns);
    EXPECT_TRUE(second.AskHolderToComeToFront(QStringLiteral("Kavelo"), kChildTimeoutMs));
    EXPECT_EQ(here->Finish(), QStringLiteral("front\n"));
    EXPECT_EQ(elsewhere.Finish(), QString());
}

TEST_F(SingleInstanceTest, HolderWithoutActionNeverClaimsToComeToFront)
{
    SingleInstance holder(semaphore);
    ASSERT_EQ(holder.Acquire(), SingleInstance::Result::FirstInstance);
    // The empty third argument still counts as an argument, so the child does ask. An empty
    // caption must not pass as a match for a holder that has set neither a caption nor an action.
    Child other({semaphore, QStringLiteral("Other"), QString()});
    EXPECT_EQ(other.ReadLine(), QStringLiteral("other"));
    EXPECT_EQ(other.ReadLine(), QStringLiteral("asked 0"));
}

TEST_F(SingleInstanceTest, QuestionsOnTheWire)
{
    std::unique_ptr<Child> holder = StartHolder(QStringLiteral("Kavelo"));
    const QString serverName = SingleInstance(semaphore).ServerName();

    struct Case {
        const char* what;
        QByteArray question;
        QByteArray answer; // empty: the holder hangs up without answering
    };
    // The answer is a single line, and just the first line of a connection is a question:
    // "Kavelo\nother\n" gets one "1". A carriage return before the line end is ignored. The last
    // case sends 65536 bytes without a line end, where the holder must hang up rather than go on
    // collecting.
    const Case cases[] = {
        {"caption", "kavelo\n", "1\n"},
        {"caption with CR LF", "KAVELO\r\n", "1\n"},
        {"one question per connection", "Kavelo\nother\n", "1\n"},
        {"other caption", "Kavelo VFD\n", "0\n"},
        {"empty line", "\n", "0\n"},
        {"endless line", QByteArray(64 * 1024, 'K'), {}},
    };
    int timesFront = 0;
    for (const Case& c : cases) {
        QLocalSocket socket;
        socket.connectToServer(serverName);
        ASSERT_TRUE(socket.waitForConnected(kChildTimeoutMs)) << c.what;
        socket.write(c.question);
        // Both the answer and a refusal end with the holder hanging up.
        QByteArray received;
        while (socket.state() == QLocalSocket::ConnectedState &&
               socket.waitForReadyRead(kChildTimeoutMs))
            received += socket.readAll();
        // Picks up bytes that arrived together with the hang-up, after which the loop no longer
        // runs.
        received += socket.readAll();
        EXPECT_EQ(received, c.answer) << c.what;
        if (c.answer == "1\n")
            ++timesFront;
    }
    // A client that connects and leaves without asking does not disturb the holder.
    {
        QLocalSocket socket;
        socket.connectToServer(serverName);
        ASSERT_TRUE(socket.waitForConnected(kChildTimeoutMs));
        // The start of a caption without a line end, cut off when the scope closes the socket. It
        // must not count as a question.
        socket.write("Kav");
        socket.waitForBytesWritten(kChildTimeoutMs);
    }
    SingleInstance second(semaphore);
    // Asking works without a call to Acquire before it.
    EXPECT_TRUE(second.AskHolderToComeToFront(QStringLiteral("Kavelo"), kChildTimeoutMs));
    ++timesFront;

    // Three of the cases are answered with "1" and the question above adds one, so "front" is
    // expected four times. A fifth would mean that a refused or broken-off question had an effect.
    QString expected;
    for (int i = 0; i < timesFront; ++i)
        expected += QStringLiteral("front\n");
    EXPECT_EQ(holder->Finish(), expected);
}

TEST_F(SingleInstanceTest, KilledHolderDoesNotBlockTheNextStart)
{
    std::unique_ptr<Child> holder = StartHolder(QStringLiteral("Kavelo"));
    holder->process.kill();
    ASSERT_TRUE(holder->process.waitForFinished(kChildTimeoutMs));
    // Killed outright, it left its lock file and its socket behind.
    SingleInstance next(semaphore);
    ASSERT_TRUE(QFile::exists(next.LockFilePath()));

    // A lock file whose owner is dead must not count as a running instance, and the first attempt
    // has to succeed.
    EXPECT_EQ(next.Acquire(), SingleInstance::Result::FirstInstance);
    next.SetCaptionProvider([] { return QStringLiteral("Kavelo"); });
    int cameToFront = 0;
    next.SetBringToFront([&cameToFront] { ++cameToFront; });

    // The new holder is the one answering, on the old name.
    Child other({semaphore, QStringLiteral("Other"), QStringLiteral("Kavelo")});
    EXPECT_EQ(other.ReadLine(), QStringLiteral("other"));
    EXPECT_EQ(other.ReadLine(), QStringLiteral("asked 1"));
    EXPECT_EQ(cameToFront, 1);
}

TEST_F(SingleInstanceTest, NoHolderToAsk)
{
    SingleInstance lonely(semaphore);
    // With nobody holding the semaphore there is no one to agree, and the result is a plain false.
    EXPECT_FALSE(lonely.AskHolderToComeToFront(QStringLiteral("Kavelo"), kChildTimeoutMs));
}

TEST_F(SingleInstanceTest, CannotCreateWithoutARuntimeFolder)
{
    // Nothing can be created below a regular file, whoever we are. The temporary folder is
    // spoiled too, since the runtime folder falls back to one inside it.
    const QString file = runtime.filePath(QStringLiteral("a file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    struct Case {
        QString runtimeFolder;
        QString temporaryFolder;
    };
    // In the first case the runtime folder would have to be created below a file; in the second
    // the path is the file itself.
    const Case cases[] = {
        {file + QStringLiteral("/runtime"), file},
        {file, file},
    };
    for (const Case& c : cases) {
        // The spoiled folders go into a copy of the environment, so this process keeps its working
        // one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.runtimeFolder);
        environment.insert(QStringLiteral("TMPDIR"), c.temporaryFolder);
        Child child({semaphore, QStringLiteral("Kavelo")}, environment);
        EXPECT_EQ(child.ReadLine(), QStringLiteral("cannot"))
            << qPrintable(c.runtimeFolder) << " " << qPrintable(c.temporaryFolder);
    }
}

} // namespace
