#include "port/device/NetLookup.h"

// std
#include <thread>
// POSIX
#include <netdb.h>
#include <sys/socket.h>

NetLookup::NetLookup(const QString& host) : m_state(std::make_shared<State>())
{
    std::thread([state = m_state, name = host.toUtf8()] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int error = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        QStringList hosts;
        for (const addrinfo* a = error == 0 ? found : nullptr; a; a = a->ai_next) {
            char text[NI_MAXHOST];
            if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0,
                              NI_NUMERICHOST) == 0 &&
                !hosts.contains(QLatin1String(text)))
                hosts.append(QLatin1String(text));
        }
        if (found)
            ::freeaddrinfo(found);
        const std::lock_guard lock(state->mutex);
        state->error = error;
        state->hosts = hosts;
        state->done = true;
        state->answered.notify_all();
    }).detach();
}

bool NetLookup::wait(const std::atomic<bool>& stop) const
{
    std::unique_lock lock(m_state->mutex);
    m_state->answered.wait(lock, [&] { return m_state->done || stop; });
    return m_state->done;
}

void NetLookup::cancel() const
{
    {
        const std::lock_guard lock(m_state->mutex);
    }
    m_state->answered.notify_all();
}

QStringList NetLookup::hosts() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->hosts;
}

QString NetLookup::failure() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->error == 0 ? QStringLiteral("žádná adresa")
                               : QString::fromLocal8Bit(::gai_strerror(m_state->error));
}
