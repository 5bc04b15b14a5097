#pragma once
// What every benchmark prints: medians of repeated runs, and "ratio NAME VALUE" lines; the
// simulator they run against; and what a process's /proc files say of it.
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <iostream>
#include <vector>

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void PrintRatio(const char* name, double value)
{
    std::cout << "ratio " << name << ' ' << value << std::endl;
}

// pvrsim on ports the system chooses, stamping each message it reads with the time; flooding
// with prepared full-screen updates, or idle. Busy polling keeps it awake when idle and writes
// the flood in 16 KiB pieces, so that the time to read a message includes neither waking it nor
// waiting for the end of a write of a whole update (which made the flooded latency two-peaked:
// about 60 us, or 100 to 400 us when a key came during one).
inline QStringList PvrsimArguments(bool flood, bool busyPoll = false)
{
    QStringList args = {QStringLiteral("--kavelo-port"), QStringLiteral("0"),
                        QStringLiteral("--vfd-port"), QStringLiteral("0"),
                        QStringLiteral("--stamp-messages")};
    if (busyPoll)
        args << QStringLiteral("--busy-poll");
    if (flood)
        args << QStringLiteral("--flood") << QStringLiteral("1000000")
             << QStringLiteral("--flood-prepared");
    return args;
}

// A field of /proc/PID/status in KiB (VmRSS:, VmHWM:), or -1.
inline qint64 StatusKb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
