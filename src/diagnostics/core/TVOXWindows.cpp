/*
 * Gathers who is running the program, on which machine and system and with how much memory, as
 * texts ready to show. TVOXWindows::Read collects raw data from the user database, uname,
 * os-release and /proc/meminfo, and the Diag functions parse and format it. Those functions
 * receive file contents as arguments, so they can be run on any sample text. A source that cannot
 * be read does not stop the rest: its field ends up empty or as "0 MB".
 */
#include "diagnostics/core/TVOXWindows.h"

// Qt
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
// std
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

QByteArray readSystemFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// KEY=value or KEY="value" of an os-release text.
QString osReleaseValue(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        // The '=' is part of the match, so "VERSION" does not pick up a VERSION_ID line.
        if (!line.startsWith(key + '='))
            continue;
        QByteArray value = line.mid(key.size() + 1);
        // One pair of equal quotes is removed; the size check keeps a lone quote from counting as
        // both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    }
    return {};
}

QString currentUserName()
{
    // The real user id has no entry in some environments; USER is used then and may be empty too.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

namespace Diag {

QString SystemDescriptionText(const QString& kernelName, const QString& kernelRelease,
                              const QByteArray& osRelease)
{
    // "6.8.0-45-generic" gives 6, 8 and 0; a part that is absent is captured empty and becomes 0,
    // so "6.8" reads as 6.8.0.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = numbers.match(kernelRelease);
    const auto part = [&m](int i) { return QString::number(m.captured(i).toInt()); };
    QString distribution = osReleaseValue(osRelease, "PRETTY_NAME");
    if (distribution.isEmpty())
        distribution = (osReleaseValue(osRelease, "NAME") + QLatin1Char(' ') +
                        osReleaseValue(osRelease, "VERSION"))
                           .trimmed();
    return QStringLiteral("%1 v%2.%3.%4 %5")
        .arg(kernelName, part(1), part(2), part(3), distribution)
        .trimmed();
}

QString MemoryText(quint64 bytes, const QLocale& locale)
{
    QLocale grouped = locale;
    // Default options bring the group separators back when the given locale was set to omit them.
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    // "%.0n": rounded to whole megabytes.
    return grouped.toString(qulonglong(bytes / 1048576 + (bytes % 1048576 >= 524288 ? 1 : 0))) +
           QStringLiteral(" MB");
}

// The name before the colon must equal the key. "MemTotal: 16384256 kB" splits into "16384256" and
// "kB" and gives 16777478144; without the unit the number is taken as bytes. An unreadable number
// gives -1, like an absent key.
qint64 MemInfoBytes(const QByteArray& meminfo, const QByteArray& key)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != key)
            continue;
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.value(0).toLongLong(&ok);
        if (!ok)
            return -1;
        const bool kiB = fields.value(1).compare("kB", Qt::CaseInsensitive) == 0;
        return kiB ? value * 1024 : value;
    }
    return -1;
}

} // namespace Diag

TVOXWindows TVOXWindows::Read()
{
    TVOXWindows w;
    w.userName = currentUserName();
    w.computerName = QSysInfo::machineHostName();
    utsname uts{};
    if (uname(&uts) == 0) {
        QByteArray osRelease = readSystemFile(QStringLiteral("/etc/os-release"));
        if (osRelease.isEmpty())
            osRelease = readSystemFile(QStringLiteral("/usr/lib/os-release"));
        w.systemDescription = Diag::SystemDescriptionText(
            QString::fromLocal8Bit(uts.sysname), QString::fromLocal8Bit(uts.release), osRelease);
    }
    const QByteArray meminfo = readSystemFile(QStringLiteral("/proc/meminfo"));
    const qint64 total = Diag::MemInfoBytes(meminfo, "MemTotal");
    qint64 free = Diag::MemInfoBytes(meminfo, "MemAvailable");
    // Not every kernel reports MemAvailable; MemFree is the nearest value then.
    if (free < 0)
        free = Diag::MemInfoBytes(meminfo, "MemFree");
    // The -1 of a missing value would turn into a huge number as quint64, so it is raised to 0
    // first.
    w.totalMemory = Diag::MemoryText(quint64(std::max<qint64>(total, 0)));
    w.freeMemory = Diag::MemoryText(quint64(std::max<qint64>(free, 0)));
    return w;
}
