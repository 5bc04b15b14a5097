#pragma once

#include <QString>
#include <QStringList>

struct RunProgramResult {
    bool started = false;
    qint64 processId = 0;
    int exitCode = 255; // stays 255 unless the end of the process was observed
};

// Starts a program with an argument list (no shell, no quoting), in workingFolder or, when that
// is empty, in the current folder. With wait, keeps the caller's events flowing while it waits
// for the end of the process and reports its exit code.
RunProgramResult RunProgram(const QString& programPath, const QStringList& arguments,
                            const QString& workingFolder, bool wait);
