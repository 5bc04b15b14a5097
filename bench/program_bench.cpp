// The real programs as a user meets them, under a virtual X server of their own, as ratios
// against baselines measured in the same run:
//   start-up: from process start to the first painted window, Kavelo and KaveloVFD vs a minimal
//     Qt window program built with the same flags (medians after a warm-up);
//   memory: Kavelo's peak resident memory during a flood from pvrsim (prepared updates, so that
//     the client is what limits it) vs the same program connected to an idle pvrsim.
// Environment: KAVELO_BENCH_STARTS (default 7), KAVELO_BENCH_FLOOD_SECONDS (default 20).
#include "bench_figures.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

namespace {

constexpr int kTimeoutMs = 30000;

// Reads lines from one channel of a process until one holds `text`; returns it, or nothing when
// the process ends or the time runs out.
std::optional<QByteArray> WaitForLine(QProcess& process, const QByteArray& text, int timeoutMs,
                                      QByteArray* seen = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray pending;
    for (;;) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (seen)
                *seen += line;
            if (line.contains(text))
                return line.trimmed();
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || process.state() == QProcess::NotRunning)
            return std::nullopt;
        process.waitForReadyRead(int(std::min<qint64>(left, 1000)));
    }
}

void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(kTimeoutMs);
}

// Xvfb on a display number it picks itself.
class VirtualDisplay {
public:
    bool Start()
    {
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server.waitForStarted(kTimeoutMs))
            return false;
        const auto line = WaitForLine(server, "", kTimeoutMs);
        if (!line || line->isEmpty())
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(*line);
        return true;
    }
    ~VirtualDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                Stop(server);
        }
    }
    QProcess server;
    QString display;
};

// The programs copied into a folder of their own with a profiles INI beside them, as an
// installation without a profile store of the user's would be.
class Workspace {
public:
    bool Prepare()
    {
        if (!dir.isValid())
            return false;
        bool ok = QFile::copy(QStringLiteral(KAVELO_PATH), Path("Kavelo")) &&
                  QFile::copy(QStringLiteral(KAVELOVFD_PATH), Path("KaveloVFD")) &&
                  QDir().mkpath(Path("config"));
        const QDir keymaps(QStringLiteral(KEYMAP_DIR));
        for (const QString& name : keymaps.entryList({QStringLiteral("*.ini")}, QDir::Files))
            ok = ok && QFile::copy(keymaps.filePath(name), dir.filePath(name));
        return ok && WriteProfiles(1413, 1415);
    }
    bool WriteProfiles(quint16 port, quint16 vfdPort)
    {
        QFile ini(Path("KaveloProfiles.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        ini.write(QStringLiteral("[ConnectionProfile_01]\r\nName=Simulator\r\nToppyIP=127.0.0.1\r\n"
                                 "ToppyPort=%1\r\nToppyVFDPort=%2\r\n")
                      .arg(port)
                      .arg(vfdPort)
                      .toLatin1());
        return true;
    }
    // Each run gets a runtime folder of its own, so that no one-instance lock of an earlier run
    // is met.
    QProcessEnvironment Environment(const QString& display)
    {
        const QString runtime = Path("runtime-%1").arg(++runs);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return env;
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    int runs = 0;
};

// Milliseconds from the start of the process to the first flush of a painted window to the X
// server, which Qt reports in its widget painting category; -1 on failure.
double StartupMs(const QString& program, QProcessEnvironment env)
{
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray seen;
    const auto line = WaitForLine(process, "Flushing", kTimeoutMs, &seen);
    const double ms = timer.nsecsElapsed() / 1e6;
    Stop(process);
    if (!line) {
        std::cerr << "start-up: no painted window from " << qPrintable(program) << ":\n"
                  << seen.toStdString() << std::endl;
        return -1;
    }
    return ms;
}

qint64 ReadBytes(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Kavelo connected to pvrsim for `seconds` after its login: its peak resident memory in KiB,
// or -1 on failure.
qint64 PeakKb(Workspace& work, const QString& display, bool flood, int seconds)
{
    const QStringList args = PvrsimArguments(flood);
    QProcess sim;
    sim.start(QStringLiteral(PVRSIM_PATH), args);
    const auto kaveloLine = WaitForLine(sim, "kavelo 127.0.0.1:", kTimeoutMs);
    const auto vfdLine = WaitForLine(sim, "vfd 127.0.0.1:", kTimeoutMs);
    if (!kaveloLine || !vfdLine) {
        Stop(sim);
        return -1;
    }
    auto port = [](const QByteArray& line) { return quint16(line.split(':').last().toUInt()); };
    work.WriteProfiles(port(*kaveloLine), port(*vfdLine));

    QProcess kavelo;
    kavelo.setProcessEnvironment(work.Environment(display));
    kavelo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kavelo.start(work.Path("Kavelo"), {QStringLiteral("/autoconnect")});
    kavelo.waitForStarted(kTimeoutMs);
    // Kavelo sends the Hide OSD state right after its login.
    qint64 peak = -1;
    if (WaitForLine(sim, "HIDEOSD", kTimeoutMs)) {
        const qint64 readBefore = ReadBytes(kavelo.processId());
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000 && kavelo.state() == QProcess::Running) {
            sim.waitForReadyRead(200);
            sim.readAll(); // the keep-alive lines
        }
        if (kavelo.state() == QProcess::Running) {
            peak = StatusKb(kavelo.processId(), "VmHWM:");
            std::cout << "memory: " << (flood ? "flood" : "idle") << ": Kavelo read "
                      << (ReadBytes(kavelo.processId()) - readBefore) / 1e6 << " MB in " << seconds
                      << " s; peak resident " << peak << " KiB" << std::endl;
        }
    }
    if (peak < 0)
        std::cerr << "memory: Kavelo did not stay connected (state " << int(kavelo.state())
                  << ", exit code " << kavelo.exitCode() << ")" << std::endl;
    Stop(kavelo);
    sim.terminate();
    if (!sim.waitForFinished(5000))
        Stop(sim);
    return peak;
}

int EnvOr(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VirtualDisplay display;
    if (!display.Start()) {
        std::cerr << "program_bench: Xvfb did not start" << std::endl;
        return 1;
    }
    Workspace work;
    if (!work.Prepare()) {
        std::cerr << "program_bench: cannot prepare the programs' folder" << std::endl;
        return 1;
    }

    // One warm-up start of each fills the page cache and the font cache; then the three take
    // turns, so that a change in the machine's load falls on all of them alike.
    const QString programs[] = {QStringLiteral(MINIMAL_WINDOW_PATH), work.Path("Kavelo"),
                                work.Path("KaveloVFD")};
    std::vector<double> times[3];
    const int starts = EnvOr("KAVELO_BENCH_STARTS", 7);
    for (int round = -1; round < starts; ++round) {
        for (int k = 0; k < 3; ++k) {
            const double ms = StartupMs(programs[k], work.Environment(display.display));
            if (ms < 0)
                return 1;
            if (round >= 0)
                times[k].push_back(ms);
        }
    }
    const double minimal = Median(times[0]);
    std::cout << "start-up: median ms: minimal window " << minimal << ", Kavelo "
              << Median(times[1]) << ", KaveloVFD " << Median(times[2]) << std::endl;
    PrintRatio("startup_kavelo_vs_minimal_window", Median(times[1]) / minimal);
    PrintRatio("startup_kavelovfd_vs_minimal_window", Median(times[2]) / minimal);

    const int seconds = EnvOr("KAVELO_BENCH_FLOOD_SECONDS", 20);
    const qint64 idle = PeakKb(work, display.display, false, seconds);
    const qint64 flood = PeakKb(work, display.display, true, seconds);
    if (idle <= 0 || flood <= 0) {
        std::cerr << "program_bench: no memory figure (idle " << idle << ", flood " << flood << ")"
                  << std::endl;
        return 1;
    }
    PrintRatio("peak_memory_flood_vs_idle", double(flood) / double(idle));
    return 0;
}
