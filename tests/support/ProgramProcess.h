#pragma once

// Qt
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Whether the process has the device (or what a link to it names) open.
inline bool processHolds(qint64 pid, const QString& device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

// The day's log in a log folder; empty unless there is exactly one.
inline QByteArray dayLog(const QString& folder)
{
    const QStringList logs = QDir(folder).entryList({QStringLiteral("*.except")}, QDir::Files);
    if (logs.size() != 1)
        return {};
    QFile file(folder + QLatin1Char('/') + logs.first());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
