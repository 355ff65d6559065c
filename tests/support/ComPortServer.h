#pragma once

#include "port/device/GensioEvents.h"

// Qt
#include <QByteArray>
// std
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
// gensio
#include <gensio/gensio.h>
extern "C" { // the header declares no C linkage of its own
#include <gensio/gensio_osops_addrinfo.h>
}
#include <gensio/sergensio.h>
// POSIX
#include <netdb.h>
#include <netinet/in.h>

// An RFC 2217 server on a free port of 127.0.0.1, built from gensio's own server side: it
// confirms every line setting, records the RTS and DTR levels and the break states asked for
// and the bytes it receives, and sends the modem state and bytes it is given. One client at a
// time.
class ComPortServer
{
public:
    ComPortServer() : m_o(GensioEvents())
    {
        // Made from the address itself: gensio's lookup of "127.0.0.1" fails on a machine
        // with only loopback addresses.
        const in_addr loopback{htonl(INADDR_LOOPBACK)};
        gensio_addr* address = nullptr;
        gensio_accepter* tcp = nullptr;
        if (!m_o || gensio_addr_create(m_o, GENSIO_NETTYPE_IPV4, &loopback, sizeof loopback, 0,
                                       &address) != 0)
            return;
        // Made so, it names no socket type, which a listener needs.
        gensio_addr_addrinfo_get(address)->ai_socktype = SOCK_STREAM;
        const int made =
            gensio_terminal_acc_alloc("tcp", address, nullptr, m_o, nullptr, nullptr, &tcp);
        gensio_addr_free(address);
        if (made != 0)
            return;
        if (str_to_gensio_accepter_child(tcp, "telnet(rfc2217)", m_o, &ComPortServer::accepted,
                                         this, &m_accepter) != 0) {
            gensio_acc_free(tcp);
            m_accepter = nullptr;
            return;
        }
        char port[16] = {};
        gensiods length = sizeof port - 1;
        if (gensio_acc_startup(m_accepter) != 0 ||
            gensio_acc_control(m_accepter, GENSIO_CONTROL_DEPTH_FIRST, true,
                               GENSIO_ACC_CONTROL_LPORT, port, &length) != 0)
            return;
        m_port = quint16(QByteArray(port).toUInt());
        m_waiter = gensio_os_funcs_alloc_waiter(m_o);
        m_thread = std::thread([this] {
            while (!m_stop)
                gensio_os_funcs_wait(m_o, m_waiter, 1, nullptr);
        });
    }
    ~ComPortServer()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            gensio_os_funcs_wake(m_o, m_waiter);
            m_thread.join();
            gensio_os_funcs_free_waiter(m_o, m_waiter);
        }
        if (m_accepter) {
            gensio_acc_shutdown_s(m_accepter);
            if (gensio* client = m_client.exchange(nullptr))
                gensio_free(client);
            gensio_acc_free(m_accepter);
        }
    }
    ComPortServer(const ComPortServer&) = delete;
    ComPortServer& operator=(const ComPortServer&) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    // The levels last asked for: 0 none yet, SERGENSIO_RTS_ON/OFF, SERGENSIO_DTR_ON/OFF.
    [[nodiscard]] unsigned rts() const { return m_rts; }
    [[nodiscard]] unsigned dtr() const { return m_dtr; }
    // The break states asked for, in order: SERGENSIO_BREAK_ON/OFF.
    [[nodiscard]] std::vector<unsigned> breaks() const
    {
        const std::lock_guard lock(m_mutex);
        return m_breaks;
    }
    // Sends the bytes to the client; false when there is none or it does not take them all.
    bool send(const QByteArray& bytes)
    {
        gensio* client = m_client;
        gensiods count = 0;
        return client &&
               gensio_write(client, &count, bytes.constData(), gensiods(bytes.size()), nullptr) ==
                   0 &&
               count == gensiods(bytes.size());
    }
    // The bytes the clients sent so far.
    [[nodiscard]] QByteArray received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Reports the input lines (SERGENSIO_MODEMSTATE_* bits) to the client.
    bool sendModemState(unsigned state)
    {
        gensio* client = m_client;
        return client && sergensio_modemstate(gensio_to_sergensio(client), state) == 0;
    }

private:
    static int accepted(gensio_accepter*, void* user, int event, void* data)
    {
        if (event != GENSIO_ACC_EVENT_NEW_CONNECTION)
            return GE_NOTSUP;
        auto* self = static_cast<ComPortServer*>(user);
        auto* client = static_cast<gensio*>(data);
        gensio_set_callback(client, &ComPortServer::event, self);
        gensio_set_read_callback_enable(client, true);
        if (gensio* before = self->m_client.exchange(client))
            gensio_free(before);
        return 0;
    }

    static int event(gensio* io, void* user, int event, int err, unsigned char* buf,
                     gensiods* buflen, const char* const*)
    {
        auto* self = static_cast<ComPortServer*>(user);
        sergensio* sio = gensio_to_sergensio(io);
        const unsigned value = buf ? *reinterpret_cast<const unsigned*>(buf) : 0;
        switch (event) {
        case GENSIO_EVENT_READ:
            if (err == 0) {
                const std::lock_guard lock(self->m_mutex);
                self->m_received.append(reinterpret_cast<const char*>(buf), qsizetype(*buflen));
            }
            return 0;
        case GENSIO_EVENT_SER_BAUD:
            return sergensio_baud(sio, value, nullptr, nullptr);
        case GENSIO_EVENT_SER_DATASIZE:
            return sergensio_datasize(sio, value, nullptr, nullptr);
        case GENSIO_EVENT_SER_PARITY:
            return sergensio_parity(sio, value, nullptr, nullptr);
        case GENSIO_EVENT_SER_STOPBITS:
            return sergensio_stopbits(sio, value, nullptr, nullptr);
        case GENSIO_EVENT_SER_FLOWCONTROL:
            return sergensio_flowcontrol(sio, value, nullptr, nullptr);
        case GENSIO_EVENT_SER_RTS:
            self->m_rts = value;
            return sergensio_rts(sio, value, nullptr, nullptr);
        case GENSIO_EVENT_SER_DTR:
            self->m_dtr = value;
            return sergensio_dtr(sio, value, nullptr, nullptr);
        case GENSIO_EVENT_SER_SBREAK: {
            const std::lock_guard lock(self->m_mutex);
            self->m_breaks.push_back(value);
            return sergensio_sbreak(sio, value, nullptr, nullptr);
        }
        default:
            return GE_NOTSUP;
        }
    }

    gensio_os_funcs* m_o;
    gensio_accepter* m_accepter = nullptr;
    gensio_waiter* m_waiter = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<gensio*> m_client = nullptr;
    std::atomic<unsigned> m_rts = 0;
    std::atomic<unsigned> m_dtr = 0;
    mutable std::mutex m_mutex;
    std::vector<unsigned> m_breaks;
    QByteArray m_received;
    quint16 m_port = 0;
};
