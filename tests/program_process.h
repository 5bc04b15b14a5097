#pragma once

#include "wait_until.h"

#include <QProcess>
#include <QString>

// One running program, started for a test, with its standard error collected; killed at the end
// of the test if it is still running.
class ProgramProcess {
public:
    static constexpr int kTimeoutMs = 20000;

    ProgramProcess(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errors += QString::fromUtf8(process.readAllStandardError()); });
        process.start(program, arguments);
    }
    ~ProgramProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kTimeoutMs);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // True once the text has appeared on standard error.
    bool Says(const QString& text, int timeoutMs = kTimeoutMs)
    {
        return WaitUntil([&] { return errors.contains(text); }, timeoutMs);
    }
    // The exit code, -1 when it has not ended in time, -2 when it crashed.
    int ExitCode()
    {
        if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, kTimeoutMs))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    bool Running() const { return process.state() == QProcess::Running; }

    QProcess process;
    QString errors;
};
