#pragma once

// Qt
#include <QDir>
#include <QString>
#include <QTemporaryDir>
// std
#include <cerrno>
#include <cstring>
// POSIX
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A file system of `bytes` of its own (tmpfs) on a temporary folder, so that a test can fill a
// disk. It is mounted in a private mount namespace of the calling thread, which the processes
// it starts share and nobody else sees; that needs root. whyNot() tells why there is none.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (::geteuid() != 0) {
            m_whyNot = QStringLiteral("a small disk is a tmpfs mounted in a private mount "
                                      "namespace, which needs root");
            return;
        }
        if (!privateNamespace()) {
            m_whyNot = QStringLiteral("no private mount namespace: ") + error();
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (!m_dir.isValid() || ::mount("serscope-test", QFile::encodeName(m_dir.path()), "tmpfs",
                                        MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_whyNot = QStringLiteral("tmpfs cannot be mounted: ") + error();
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    [[nodiscard]] bool isValid() const { return m_mounted; }
    [[nodiscard]] const QString& whyNot() const { return m_whyNot; }
    [[nodiscard]] QString path() const { return m_dir.path() + QLatin1Char('/'); }
    [[nodiscard]] QString file(const QString& name) const { return path() + name; }
    // Bytes still free.
    [[nodiscard]] qint64 freeBytes() const
    {
        struct statvfs info
        {
        };
        if (::statvfs(QFile::encodeName(m_dir.path()), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

private:
    static QString error() { return QString::fromLocal8Bit(std::strerror(errno)); }
    // Once per thread: mounts made afterwards stay in it and its children.
    static bool privateNamespace()
    {
        static thread_local const bool done =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return done;
    }

    QTemporaryDir m_dir;
    QString m_whyNot;
    bool m_mounted = false;
};
