#pragma once

#include "port/device/NetLookup.h"
#include "port/device/NetPortName.h"
#include "port/device/SerialDevice.h"

// Qt
#include <QByteArray>
#include <QObject>
#include <QString>
// std
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
// gensio
#include <gensio/gensio_types.h>

class NetSerialDevice;
class QDeadlineTimer;
class QEventLoop;

// One connection of a NetSerialDevice: the gensio and the thread that runs its events. Lives
// in the device's thread, which owns it; what the connection's thread hears reaches the device
// by queued calls, made only while this connection is the device's.
class NetConnection : public QObject
{
public:
    enum class State
    {
        Connecting,  // waiting for the connection
        Configuring, // connected, waiting for the server to confirm the line settings
        Ready,
        Failed
    };

    NetConnection(NetSerialDevice& owner, const NetPort::Address& address,
                  const LineSettings& line);
    ~NetConnection() override;

    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Starts connecting; false when gensio cannot run at all.
    bool start();

    [[nodiscard]] State state() const;
    // Why the connection is not ready: its failure, or what it still waited for.
    [[nodiscard]] QString failure() const;
    // Quits the loop once the connection is ready or has failed.
    void setWaitingLoop(QEventLoop* loop) { m_waiting = loop; }

    [[nodiscard]] ModemSignals lines() const;
    [[nodiscard]] bool waiting() const;
    // The number of bytes waiting; the next arrival is announced again.
    qint64 announce();
    // At most maxCount bytes, in the parts they arrived in.
    QList<ReceivedBytes> take(qint64 maxCount);
    // Hands gensio what it takes now without waiting: the count taken, -1 when the connection
    // is gone. When it takes less, the device hears once it can take more.
    qint64 offer(const char* bytes, qint64 size);
    // Hands the bytes to gensio, waiting while it takes no more until the deadline.
    qint64 write(const QByteArray& bytes, const QDeadlineTimer& deadline);
    // Sends the line settings to an RFC 2217 server; with confirm, the connection becomes
    // ready when the server has confirmed every one.
    void sendLineSettings(const LineSettings& line, bool confirm = false);
    // RTS or DTR on an RFC 2217 port; kept for the next port on a raw one.
    bool setLine(bool rts, bool level);
    // Whether the server takes the output lines and a break (RFC 2217), not bytes alone.
    [[nodiscard]] bool controlsLines() const { return m_sio != nullptr; }
    // Break on or off on an RFC 2217 port.
    bool setBreak(bool on);

private:
    // The connection's thread: connects, then runs gensio's events until stopped.
    void run();
    // Makes m_io on the looked-up addresses: tcp, under Telnet with COM port control for an
    // RFC 2217 port. Returns a gensio error.
    int allocate(const std::vector<sockaddr_storage>& addresses);
    [[nodiscard]] QString connectFailure(int err) const;

    static void opened(gensio* io, int err, void* data);
    static void closed(gensio* io, void* data);
    static void lineSet(sergensio* sio, int err, unsigned value, void* data);
    static int event(gensio* io, void* user, int event, int err, unsigned char* buf,
                     gensiods* buflen, const char* const* auxdata);

    void receive(gensio* io, const unsigned char* bytes, gensiods count);
    void changeLines(unsigned state);
    void drop(int err);
    // A connection still being opened becomes ready or fails; the waiting loop is told.
    void settle(State state, const QString& failure = {});
    // Runs call(device) in the device's thread while this connection is the device's. The
    // device is the context, as the call may end this connection.
    template <typename Call> void queue(Call call);

    static inline std::atomic<quint64> s_connections = 0;
    const quint64 m_id = ++s_connections;

    NetSerialDevice& m_owner;
    const NetPort::Address m_address;
    QString m_where; // HOST:PORT, for the messages
    const LineSettings m_line;
    const NetLookup m_lookup;
    QEventLoop* m_waiting = nullptr;

    gensio_os_funcs* m_o = nullptr;
    gensio_waiter* m_waiter = nullptr;
    std::thread m_thread;
    // Set before the thread is started or only used in it.
    gensio* m_io = nullptr;
    sergensio* m_sio = nullptr;
    bool m_active = false; // opening or open, not yet closed
    std::atomic<int> m_unconfirmed = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_resumeReading = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_writeReady;
    State m_state = State::Connecting;
    QString m_failure;
    // Received and not yet taken, stamped on arrival in the connection's thread.
    std::deque<ReceivedBytes> m_input;
    qint64 m_inputBytes = 0;
    ModemSignals m_lines;
    bool m_inputAnnounced = false;
    bool m_readingPaused = false;
    bool m_writable = false;
    bool m_dropped = false;
};
