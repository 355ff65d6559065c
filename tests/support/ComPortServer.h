#pragma once

#include "port/device/GensioEvents.h"

// std
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
// gensio
#include <gensio/gensio.h>
#include <gensio/sergensio.h>

// An RFC 2217 server on a free localhost port, built from gensio's own server side: it confirms
// every line setting, records the RTS and DTR levels and the break states asked for and sends
// the modem state it is given. One client at a time.
class ComPortServer
{
public:
    ComPortServer() : m_o(GensioEvents())
    {
        if (!m_o || str_to_gensio_accepter("telnet(rfc2217),tcp,127.0.0.1,0", m_o,
                                           &ComPortServer::accepted, this, &m_accepter) != 0)
            return;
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

    static int event(gensio* io, void* user, int event, int, unsigned char* buf, gensiods*,
                     const char* const*)
    {
        auto* self = static_cast<ComPortServer*>(user);
        sergensio* sio = gensio_to_sergensio(io);
        const unsigned value = buf ? *reinterpret_cast<const unsigned*>(buf) : 0;
        switch (event) {
        case GENSIO_EVENT_READ:
            return 0; // every byte taken and dropped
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
    quint16 m_port = 0;
};
