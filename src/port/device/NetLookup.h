#pragma once

// Qt
#include <QString>
// std
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>
// gensio
#include <gensio/gensio_types.h>
// POSIX
#include <sys/socket.h>

// The addresses of a host, looked up in a thread of its own that may outlive the connection:
// a name server that does not answer must not hold up closing the port.
class NetLookup
{
public:
    explicit NetLookup(const QString& host);

    // Waits for the answer until stop is set (with a call of cancel()); false when stopped.
    bool wait(const std::atomic<bool>& stop) const;
    void cancel() const;
    // After wait(): the IPv4 and IPv6 addresses (sockaddr_in, sockaddr_in6) in the resolver's
    // order, each once, or the reason there are none.
    [[nodiscard]] std::vector<sockaddr_storage> addresses() const;
    [[nodiscard]] QString failure() const;

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        int error = 0;
        std::vector<sockaddr_storage> addresses;
    };
    std::shared_ptr<State> m_state;
};

struct GensioAddressFree
{
    void operator()(gensio_addr* address) const;
};
using GensioAddress = std::unique_ptr<gensio_addr, GensioAddressFree>;

// The addresses with the port as a gensio address list, tried in turn by a tcp gensio made from
// it. Such a gensio looks up no name itself: gensio's own lookup asks only for the kinds of
// address the machine has configured, and on a machine with only loopback addresses finds
// none, not even for 127.0.0.1. Null when none of them can be taken.
[[nodiscard]] GensioAddress
ToGensioAddress(gensio_os_funcs* o, const std::vector<sockaddr_storage>& addresses, quint16 port);
