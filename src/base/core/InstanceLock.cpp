/*
 * Holds a lock by keeping a socket bound to an abstract name: a second bind to that name fails
 * while the first descriptor is open. acquire() first gives up the lock it has, so an object holds
 * one at most, and none after a failed attempt. release() may be called repeatedly.
 */
#include "base/core/InstanceLock.h"

// Qt
#include <QCryptographicHash>
#include <QFileInfo>

// std
#include <cerrno>
#include <cstring>
// POSIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Result InstanceLock::acquire(const QString& name)
{
    release();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Result::Unavailable;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // With the 108-byte sun_path of Linux, names from 90 bytes on (17 + 90 = 107) are hashed,
    // which gives 18 + 64 = 82 bytes.
    QByteArray id = "serialscope-lock-" + name.toUtf8();
    // A long name (a stable USB name) is known by its hash: the socket's name is short.
    if (id.size() >= qsizetype(sizeof(address.sun_path) - 1))
        id = "serialscope-lock-#" +
             QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    const size_t length = std::min(id.size(), qsizetype(sizeof(address.sun_path) - 1));
    std::memcpy(address.sun_path + 1, id.constData(), length); // leading NUL: abstract name
    // An abstract name is compared over its full given length, so unused bytes of sun_path must
    // not be counted.
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error == EADDRINUSE ? Result::HeldByAnother : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

QString InstanceLock::PortLockName(const QString& port)
{
    QString name = port;
    if (port.contains(u'/') && !port.contains(QLatin1String("://"))) {
        // The canonical path is empty for a file that does not exist; the name then stays as
        // given.
        if (const QString real = QFileInfo(port).canonicalFilePath(); !real.isEmpty())
            name = real;
    }
    return QStringLiteral("port:") + name;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
