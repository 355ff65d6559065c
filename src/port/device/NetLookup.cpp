/*
 * Resolves a host name with the blocking getaddrinfo in a detached thread and turns the answer
 * into a gensio address list. The thread and the NetLookup object share one State through a
 * shared_ptr, so the last of them to let go frees it. The thread publishes its result under the
 * mutex; once wait() has returned true, addresses() or failure() gives the outcome. A waiter is
 * released early by setting its stop flag first and calling cancel() after.
 */
#include "port/device/NetLookup.h"

// std
#include <algorithm>
#include <cstring>
#include <thread>
// gensio (gensio.h, as gensio_addr.h alone declares no C linkage)
#include <gensio/gensio.h>
// POSIX
#include <netdb.h>
#include <netinet/in.h>

NetLookup::NetLookup(const QString& host) : m_state(std::make_shared<State>())
{
    // Captures the shared state and the name's bytes, never this: the thread may still sit in
    // getaddrinfo after the object is gone.
    std::thread([state = m_state, name = host.toUtf8()] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int error = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        std::vector<sockaddr_storage> addresses;
        for (const addrinfo* a = error == 0 ? found : nullptr; a; a = a->ai_next) {
            if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
                a->ai_addrlen > sizeof(sockaddr_storage))
                continue;
            // Zeroed in full because the comparison below covers the whole storage; stray bytes
            // beyond a shorter sockaddr_in would make equal addresses look different.
            sockaddr_storage address{};
            std::memcpy(&address, a->ai_addr, a->ai_addrlen);
            const auto same = [&](const sockaddr_storage& other) {
                return std::memcmp(&other, &address, sizeof address) == 0;
            };
            if (std::none_of(addresses.begin(), addresses.end(), same))
                addresses.push_back(address);
        }
        if (found)
            ::freeaddrinfo(found);
        const std::lock_guard lock(state->mutex);
        state->error = error;
        state->addresses = std::move(addresses);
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
        // Taken and released only for its timing: a waiter that has just seen stop unset still
        // holds the mutex until it sleeps, so the notification cannot fall in between and be lost.
        const std::lock_guard lock(m_state->mutex);
    }
    m_state->answered.notify_all();
}

std::vector<sockaddr_storage> NetLookup::addresses() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->addresses;
}

QString NetLookup::failure() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->error == 0 ? QStringLiteral("žádná adresa")
                               : QString::fromLocal8Bit(::gai_strerror(m_state->error));
}

void GensioAddressFree::operator()(gensio_addr* address) const
{
    gensio_addr_free(address);
}

GensioAddress ToGensioAddress(gensio_os_funcs* o, const std::vector<sockaddr_storage>& addresses,
                              quint16 port)
{
    GensioAddress all;
    for (const sockaddr_storage& address : addresses) {
        gensio_addr* made = nullptr;
        if (address.ss_family == AF_INET) {
            const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
            gensio_addr_create(o, GENSIO_NETTYPE_IPV4, &ipv4.sin_addr, sizeof ipv4.sin_addr, port,
                               &made);
        } else if (address.ss_family == AF_INET6) {
            // The whole sockaddr_in6, so that a link-local address keeps its interface.
            gensio_addr_create(o, GENSIO_NETTYPE_IPV6, &address, sizeof(sockaddr_in6), port, &made);
        }
        // Stays null when the address could not be made, and that address is skipped.
        GensioAddress one(made);
        if (!one)
            continue;
        // Concatenating builds a new list; reset() frees the single address only afterwards. If it
        // fails, the list gathered so far is kept.
        if (all)
            one.reset(gensio_addr_cat(all.get(), one.get()));
        if (one)
            all = std::move(one);
    }
    return all;
}
