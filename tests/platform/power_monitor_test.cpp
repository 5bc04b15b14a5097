// The sleep notices against a private bus with a stand-in for logind: the delay inhibitor is
// taken at start, the suspend is reported, the inhibitor goes when the program says so and is
// taken again after the wake-up.
#include "platform/power_monitor.h"
#include "wait_until.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Answers Inhibit with the write end of a pipe, as logind does; the inhibitor is released when
// every copy of that end is closed, which the read end sees as its end of file.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        for (int fd : readEnds)
            ::close(fd);
    }

    QStringList calls;
    QList<int> readEnds;

    // True when the newest inhibitor has been released.
    bool Released() const
    {
        if (readEnds.isEmpty())
            return false;
        pollfd p{readEnds.last(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char c;
        return ::read(readEnds.last(), &c, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        calls << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        readEnds << fds[0];
        QDBusUnixFileDescriptor reply(fds[1]); // a copy of its own
        ::close(fds[1]);
        return reply;
    }

signals:
    void PrepareForSleep(bool start);
};

class PowerMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([&] { return daemon.canReadLine(); }, 10000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();

        logindBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
        ASSERT_TRUE(logindBus.isConnected());
        ASSERT_TRUE(logindBus.registerObject(PowerMonitor::kPath, &logind,
                                             QDBusConnection::ExportAllSlots |
                                                 QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(logindBus.registerService(PowerMonitor::kService));
        programBus = QDBusConnection::connectToBus(address, QStringLiteral("program"));
        ASSERT_TRUE(programBus.isConnected());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        daemon.terminate();
        daemon.waitForFinished(10000);
    }

    QProcess daemon;
    QString address;
    FakeLogind logind;
    QDBusConnection logindBus{QString()};
    QDBusConnection programBus{QString()};
};

TEST_F(PowerMonitorTest, HoldsADelayInhibitorUntilTheProgramIsReadyToSleep)
{
    PowerMonitor monitor;
    QSignalSpy taken(&monitor, &PowerMonitor::InhibitorTaken);
    monitor.Start(programBus);
    ASSERT_TRUE(monitor.Watching());
    ASSERT_TRUE(WaitUntil([&] { return taken.size() == 1; }));
    EXPECT_EQ(logind.calls,
              QStringList{QStringLiteral("sleep|Kavelo|Closing the PVR session|delay")});
    EXPECT_TRUE(monitor.HoldsInhibitor());
    EXPECT_FALSE(logind.Released());

    // The program closes its sessions when told, then lets the sleep go on.
    bool heldWhenTold = false;
    QObject::connect(&monitor, &PowerMonitor::SuspendQuery, [&] {
        heldWhenTold = monitor.HoldsInhibitor();
        monitor.ReleaseInhibitor();
    });
    emit logind.PrepareForSleep(true);
    ASSERT_TRUE(WaitUntil([&] { return logind.Released(); }));
    EXPECT_TRUE(heldWhenTold);
    EXPECT_FALSE(monitor.HoldsInhibitor());

    QSignalSpy resumed(&monitor, &PowerMonitor::Resumed);
    emit logind.PrepareForSleep(false);
    ASSERT_TRUE(WaitUntil([&] { return taken.size() == 2; }));
    EXPECT_EQ(resumed.size(), 1);
    EXPECT_EQ(logind.calls.size(), 2);
    EXPECT_TRUE(monitor.HoldsInhibitor());
}

TEST_F(PowerMonitorTest, RefusedInhibitorStillReportsTheSleep)
{
    // A logind that only sends the signal: the Inhibit call fails.
    logindBus.unregisterObject(PowerMonitor::kPath);
    FakeLogind signalsOnly;
    ASSERT_TRUE(logindBus.registerObject(PowerMonitor::kPath, &signalsOnly,
                                         QDBusConnection::ExportAllSignals));

    PowerMonitor monitor;
    QSignalSpy suspend(&monitor, &PowerMonitor::SuspendQuery);
    monitor.Start(programBus);
    emit signalsOnly.PrepareForSleep(true);
    ASSERT_TRUE(WaitUntil([&] { return suspend.size() == 1; }));
    EXPECT_FALSE(monitor.HoldsInhibitor());
    monitor.ReleaseInhibitor(); // nothing held: nothing happens
}

TEST(PowerMonitorWithoutABus, StaysSilent)
{
    PowerMonitor monitor;
    QSignalSpy suspend(&monitor, &PowerMonitor::SuspendQuery);
    monitor.Start(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                QStringLiteral("nowhere")));
    EXPECT_FALSE(monitor.Watching());
    EXPECT_FALSE(monitor.HoldsInhibitor());
    monitor.ReleaseInhibitor();
    EXPECT_TRUE(suspend.isEmpty());
}

} // namespace

#include "power_monitor_test.moc"
