#include "platform/run_program.h"

#include <QEventLoop>
#include <QProcess>

namespace {

// Starting is a fork and exec; the bound only guards against a system too loaded to say.
constexpr int kStartTimeoutMs = 30000;

RunProgramResult StartDetached(const QString& programPath, const QStringList& arguments,
                               const QString& workingFolder)
{
    RunProgramResult result;
    qint64 processId = 0;
    result.started = QProcess::startDetached(programPath, arguments, workingFolder, &processId);
    if (result.started)
        result.processId = processId;
    return result;
}

} // namespace

RunProgramResult RunProgram(const QString& programPath, const QStringList& arguments,
                            const QString& workingFolder, bool wait)
{
    if (!wait)
        return StartDetached(programPath, arguments, workingFolder);

    RunProgramResult result;
    QProcess process;
    process.setProgram(programPath);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // The program talks to our terminal, as a started program would; captured output nobody
    // reads would only pile up in memory.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);

    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start();
    if (!process.waitForStarted(kStartTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.started = true;
    result.processId = process.processId();

    // A nested loop rather than a blocking wait keeps the caller's windows painting and its
    // sockets and timers served while the program runs.
    while (process.state() != QProcess::NotRunning)
        loop.exec();

    // A program killed by a signal has no exit code to report.
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}
