#pragma once

// Resident memory of a process, from /proc.

// Qt
#include <QByteArray>
#include <QFile>

// A field of a process's status in KiB ("VmRSS:", "VmHWM:"), -1 when unreadable; by default
// of the benchmark itself.
inline long statusKiB(const char* field,
                      const QString& statusFile = QStringLiteral("/proc/self/status"))
{
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Starts a new peak of the resident memory (VmHWM); returns the memory now.
inline long resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKiB("VmRSS:");
}
