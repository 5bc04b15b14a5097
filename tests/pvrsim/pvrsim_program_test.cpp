/*
 * Runs the simulator binary at PVRSIM_PATH as a child process and judges it from outside, by its
 * standard output, log file, TCP stream and exit status. Passing port 0 lets the system choose
 * free ports, so a test has to read the announced line before a client can connect. Login and key
 * messages follow on that connection, and SIGTERM ends the run. Processor time is read from /proc,
 * which ties that part to Linux.
 */
#include "osd_model.h"
#include "stream_decoder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kavelo;

namespace {

// Upper limit for each single wait, not a delay: a wait returns as soon as its condition holds.
constexpr int kTimeoutMs = 20000;

TEST(PvrsimProgram, AnnouncesItsPortServesAndStopsOnSigterm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("messages.log"));
    QProcess sim;
    sim.setProgram(QStringLiteral(PVRSIM_PATH));
    sim.setArguments({QStringLiteral("--kavelo-port"), QStringLiteral("0"),
                      QStringLiteral("--vfd-port"), QStringLiteral("0"), QStringLiteral("--log"),
                      logPath, QStringLiteral("--password"), QStringLiteral("123456789")});
    sim.start();
    ASSERT_TRUE(sim.waitForStarted(kTimeoutMs));
    // qWaitFor keeps the event loop running so that QProcess can collect output. canReadLine turns
    // true once a whole line with its newline is there, so readLine cannot return half of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine(); }, kTimeoutMs));
    const QString line = QString::fromUtf8(sim.readLine());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^kavelo 127\\.0\\.0\\.1:(\\d+)\\n$")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const quint16 port = match.captured(1).toUShort();
    // toUShort also gives 0 for a number above 65535, so this catches both an echoed 0 and a port
    // out of range.
    ASSERT_NE(port, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine(); }, kTimeoutMs));
    const QString vfdLine = QString::fromUtf8(sim.readLine());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vfd 127\\.0\\.0\\.1:[1-9]\\d*\\n$"))
                    .match(vfdLine)
                    .hasMatch())
        << vfdLine.toStdString();

    QTcpSocket client;
    StreamDecoder decoder;
    // Connected before connectToHost so that the first bytes of the stream are not missed.
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { decoder.Feed(client.readAll()); });
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; },
                                kTimeoutMs));
    client.write(ClientMessage(MSG_Login, 0x0376E6E7)); // CRC-32/MPEG-2 of "123456789"
    client.write(ClientMessage(MSG_Key, pvrkey::kRecord));
    // One full picture has kBlockCount blocks. More than that means a redraw has followed the
    // first picture, so the key has been handled and the log can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return decoder.ids.size() > kBlockCount; }, kTimeoutMs));

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("LOGIN 0x0376E6E7\nKEY 0x0001003D\n"));

    // On Unix terminate() sends SIGTERM. A process that did not handle it would be killed by the
    // signal and reported as CrashExit, so NormalExit with code 0 shows an orderly stop.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(kTimeoutMs));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()); // the port lines were the only ones
}

TEST(PvrsimProgram, RejectsABadPort)
{
    QProcess sim;
    sim.start(QStringLiteral(PVRSIM_PATH), {QStringLiteral("--kavelo-port"), QStringLiteral("x")});
    // The process has to end by itself here, before it announces any port.
    ASSERT_TRUE(sim.waitForFinished(kTimeoutMs));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
}

// Processor time used by a process so far, in clock ticks; -1 when it cannot be read.
long long CpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name (which may hold spaces) start with the state; user and
    // system time are the 12th and 13th of them.
    const QByteArray text = stat.readAll();
    // Adding 2 skips the bracket and the space after it: "7 (a b) S 1" leaves "S 1", so index 0 is
    // the state and the 12th and 13th fields are at indexes 11 and 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

TEST(PvrsimProgram, BusyPollKeepsRunningWhileIdleAndStillServes)
{
    QProcess sim;
    sim.start(QStringLiteral(PVRSIM_PATH),
              {QStringLiteral("--kavelo-port"), QStringLiteral("0"), QStringLiteral("--vfd-port"),
               QStringLiteral("0"), QStringLiteral("--stamp-messages"),
               QStringLiteral("--busy-poll")});
    ASSERT_TRUE(sim.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine(); }, kTimeoutMs));
    const QByteArray line = sim.readLine().trimmed();
    const quint16 port = line.mid(line.lastIndexOf(':') + 1).toUShort();
    ASSERT_NE(port, 0) << line.toStdString();

    // A sleeping process gathers next to no processor time; one that polls busily gathers it
    // as fast as it is given a processor.
    const long long before = CpuTicks(sim.processId());
    ASSERT_GE(before, 0);
    // With 100 ticks per second the goal is 25 ticks, a quarter second of processor time, which
    // may take longer by the clock on a loaded machine. Should the process end, CpuTicks gives -1,
    // the difference is negative and the wait runs out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return CpuTicks(sim.processId()) - before >= sysconf(_SC_CLK_TCK) / 4; },
        kTimeoutMs));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; },
                                kTimeoutMs));
    client.write(ClientMessage(MSG_Login, 0));
    client.write(ClientMessage(MSG_Key, pvrkey::kRecord));
    QByteArray out;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Output is gathered across calls because a line may arrive in pieces, and the unread
            // vfd line comes first.
            out += sim.readAllStandardOutput();
            return out.contains("KEY 0x0001003D at ");
        },
        kTimeoutMs))
        << out.toStdString();
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(kTimeoutMs));
}

} // namespace
