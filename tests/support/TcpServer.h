#pragma once

// Qt
#include <QByteArray>
#include <QString>
// std
#include <cstring>
// POSIX
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The socket address of a numeric host ("127.0.0.1", "::1", "fe80::1%lo"), as the resolver
// gives it; its family is AF_UNSPEC when the text is no numeric address.
inline sockaddr_storage numericAddress(const QString& host)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    sockaddr_storage address{};
    if (::getaddrinfo(host.toLatin1().constData(), nullptr, &hints, &found) == 0) {
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        ::freeaddrinfo(found);
    }
    return address;
}

// A free TCP port on 127.0.0.1 at the moment of the call (0 when none can be had).
inline quint16 freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A TCP server on a free port of a numeric address. The system accepts the connections; the
// server says nothing by itself. Its first client is taken when the test first sends to it or
// reads from it.
class TcpServer
{
public:
    explicit TcpServer(const QString& host = QStringLiteral("127.0.0.1"))
    {
        sockaddr_storage address = numericAddress(host);
        const socklen_t size =
            address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        m_listener = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = size;
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        if (m_listener < 0 || ::bind(m_listener, raw, size) != 0 || ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, raw, &length) != 0)
            return;
        m_port = ntohs(address.ss_family == AF_INET6
                           ? reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port
                           : reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    ~TcpServer()
    {
        for (const int fd : {m_client, m_listener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // 0 when the server could not be set up.
    [[nodiscard]] quint16 port() const { return m_port; }

    // Writes all bytes to the client; false when there is none or the write fails.
    bool send(const QByteArray& bytes)
    {
        if (!takeClient())
            return false;
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_client, bytes.constData() + done,
                                     size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0)
                return false;
            done += n;
        }
        return true;
    }
    // Every byte the client sent so far; never waits longer than for the client to come.
    QByteArray received()
    {
        if (!takeClient())
            return m_received;
        char buffer[4096];
        pollfd fd{m_client, POLLIN, 0};
        while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_received.append(buffer, qsizetype(n));
        }
        return m_received;
    }

private:
    bool takeClient(int timeoutMs = 2000)
    {
        if (m_client >= 0)
            return true;
        pollfd fd{m_listener, POLLIN, 0};
        if (m_listener < 0 || ::poll(&fd, 1, timeoutMs) <= 0)
            return false;
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }

    int m_listener = -1;
    int m_client = -1;
    quint16 m_port = 0;
    QByteArray m_received;
};
