#pragma once

// Qt
#include <QByteArray>
#include <QLocale>
#include <QString>

// The computer's description for the application log and the reports, read once at start.
class TVOXWindows
{
public:
    QString userName;
    QString computerName;
    QString systemDescription;
    QString totalMemory; // "%.0n MB"
    QString freeMemory;

    // Reads the running system.
    [[nodiscard]] static TVOXWindows Read();
};

namespace Diag {

// "<kernel name> v<major>.<minor>.<patch> <distribution>", the distribution being PRETTY_NAME
// of an os-release text (NAME and VERSION when it has none).
[[nodiscard]] QString SystemDescriptionText(const QString& kernelName, const QString& kernelRelease,
                                            const QByteArray& osRelease);
// Megabytes rounded to a whole number, with the locale's thousands separators: "16 384 MB".
[[nodiscard]] QString MemoryText(quint64 bytes, const QLocale& locale = QLocale());
// A value of /proc/meminfo in bytes ("MemTotal", "MemAvailable", ...); -1 when absent.
[[nodiscard]] qint64 MemInfoBytes(const QByteArray& meminfo, const QByteArray& key);

} // namespace Diag
