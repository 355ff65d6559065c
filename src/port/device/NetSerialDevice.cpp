#include "port/device/NetSerialDevice.h"

#include "base/core/MonotonicClock.h"
#include "port/device/GensioEvents.h"
#include "port/device/LineFormat.h"
#include "port/device/NetPortName.h"

// Qt
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
// std
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
// gensio
#include <gensio/gensio.h>
#include <gensio/sergensio.h>
// POSIX
#include <netdb.h>
#include <sys/socket.h>

namespace {

QString errorText(int err)
{
    return QString::fromLocal8Bit(gensio_err_to_str(err));
}

unsigned parityValue(const QString& name)
{
    if (name == QLatin1String("Odd"))
        return SERGENSIO_PARITY_ODD;
    if (name == QLatin1String("Even"))
        return SERGENSIO_PARITY_EVEN;
    if (name == QLatin1String("Mark"))
        return SERGENSIO_PARITY_MARK;
    if (name == QLatin1String("Space"))
        return SERGENSIO_PARITY_SPACE;
    return SERGENSIO_PARITY_NONE;
}

// RFC 2217 stop sizes: 1 is one stop bit, 2 two, 3 one and a half.
unsigned stopValue(const LineSettings& line)
{
    switch (LineFormat::StopHalfBits(line)) {
    case 3:
        return 3;
    case 4:
        return 2;
    default:
        return 1;
    }
}

// 0 for "Custom": the server's flow control is left as it is.
unsigned flowValue(const QString& name)
{
    if (name == QLatin1String("Hardware"))
        return SERGENSIO_FLOWCONTROL_RTS_CTS;
    if (name == QLatin1String("Software"))
        return SERGENSIO_FLOWCONTROL_XON_XOFF;
    if (name == QLatin1String("None"))
        return SERGENSIO_FLOWCONTROL_NONE;
    return 0;
}

ModemSignals modemState(unsigned state)
{
    ModemSignals lines;
    lines.cts = state & SERGENSIO_MODEMSTATE_CTS;
    lines.dsr = state & SERGENSIO_MODEMSTATE_DSR;
    lines.ring = state & SERGENSIO_MODEMSTATE_RI;
    lines.dcd = state & SERGENSIO_MODEMSTATE_CD;
    return lines;
}

// The numeric addresses of a host, looked up in a thread of its own that may outlive the
// connection: a name server that does not answer must not hold up closing the port.
class Lookup
{
public:
    explicit Lookup(const QString& host) : m_state(std::make_shared<State>())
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

    // Waits for the answer until stop is set (with a call of cancel()); false when stopped.
    bool wait(const std::atomic<bool>& stop) const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->answered.wait(lock, [&] { return m_state->done || stop; });
        return m_state->done;
    }
    void cancel() const
    {
        {
            const std::lock_guard lock(m_state->mutex);
        }
        m_state->answered.notify_all();
    }
    // After wait(): the addresses, or the reason there are none.
    [[nodiscard]] QStringList hosts() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->hosts;
    }
    [[nodiscard]] QString failure() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->error == 0 ? QStringLiteral("žádná adresa")
                                   : QString::fromLocal8Bit(::gai_strerror(m_state->error));
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        int error = 0;
        QStringList hosts;
    };
    std::shared_ptr<State> m_state;
};

} // namespace

// One connection: the gensio and the thread that runs its events. Lives in the device's
// thread, which owns it.
class NetSerialDevice::Link : public QObject
{
public:
    enum class State
    {
        Connecting,  // waiting for the connection
        Configuring, // connected, waiting for the server to confirm the line settings
        Ready,
        Failed
    };

    Link(NetSerialDevice& owner, const NetPort::Address& address, const LineSettings& line)
        : m_owner(owner), m_address(address),
          m_where(address.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2")
                                                          : QStringLiteral("%1:%2")),
          m_line(line), m_lookup(address.host)
    {
        m_where = m_where.arg(address.host).arg(address.port);
    }

    ~Link() override
    {
        m_stop = true;
        m_lookup.cancel();
        if (m_thread.joinable()) {
            gensio_os_funcs_wake(m_o, m_waiter);
            m_thread.join();
        }
        if (m_waiter)
            gensio_os_funcs_free_waiter(m_o, m_waiter);
    }

    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Starts connecting; false when gensio cannot run at all.
    bool start()
    {
        m_o = GensioEvents();
        if (m_o)
            m_waiter = gensio_os_funcs_alloc_waiter(m_o);
        if (!m_waiter) {
            settle(State::Failed, QStringLiteral("Knihovnu gensio nelze spustit."));
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }

    [[nodiscard]] State state() const
    {
        const std::lock_guard lock(m_mutex);
        return m_state;
    }

    // Why the connection is not ready: its failure, or what it still waited for.
    [[nodiscard]] QString failure() const
    {
        const std::lock_guard lock(m_mutex);
        const QString seconds = QString::number(ConnectTimeoutMs / 1000);
        switch (m_state) {
        case State::Connecting:
            return QStringLiteral("Server %1 neodpověděl do %2 s.").arg(m_where, seconds);
        case State::Configuring:
            return QStringLiteral("Server %1 nepotvrdil do %2 s nastavení portu podle RFC 2217 "
                                  "(nejde o server RFC 2217?).")
                .arg(m_where, seconds);
        case State::Ready:
        case State::Failed:
            break;
        }
        return m_failure;
    }

    // Quits the loop once the connection is ready or has failed.
    void setWaitingLoop(QEventLoop* loop) { m_waiting = loop; }

    [[nodiscard]] ModemSignals lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

    [[nodiscard]] bool waiting() const
    {
        const std::lock_guard lock(m_mutex);
        return m_inputBytes > 0;
    }

    // The number of bytes waiting; the next arrival is announced again.
    qint64 announce()
    {
        const std::lock_guard lock(m_mutex);
        m_inputAnnounced = false;
        return m_inputBytes;
    }

    // At most maxCount bytes, in the parts they arrived in.
    QList<ReceivedBytes> take(qint64 maxCount)
    {
        bool resume = false;
        QList<ReceivedBytes> out;
        {
            const std::lock_guard lock(m_mutex);
            while (maxCount > 0 && !m_input.empty()) {
                ReceivedBytes& front = m_input.front();
                const qint64 n = std::min<qint64>(maxCount, front.bytes.size());
                if (n == front.bytes.size()) {
                    out.append(std::move(front));
                    m_input.pop_front();
                } else {
                    out.append({front.bytes.left(n), front.arrivedMs});
                    front.bytes.remove(0, n);
                }
                m_inputBytes -= n;
                maxCount -= n;
            }
            resume = m_readingPaused && m_inputBytes < InputLimit / 2;
            if (resume)
                m_readingPaused = false;
        }
        // Reading is switched on and off only in the connection's thread.
        if (resume) {
            m_resumeReading = true;
            gensio_os_funcs_wake(m_o, m_waiter);
        }
        return out;
    }

    // Hands gensio what it takes now without waiting: the count taken, -1 when the connection
    // is gone. When it takes less, the device hears once it can take more.
    qint64 offer(const char* bytes, qint64 size)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_dropped)
                return -1;
            m_writable = false;
        }
        gensiods count = 0;
        if (gensio_write(m_io, &count, bytes, gensiods(size), nullptr) != 0)
            return -1;
        if (qint64(count) < size)
            gensio_set_write_callback_enable(m_io, true);
        return qint64(count);
    }

    // Hands the bytes to gensio, waiting while it takes no more until the deadline.
    qint64 write(const QByteArray& bytes, const QDeadlineTimer& deadline)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const qint64 taken = offer(bytes.constData() + done, bytes.size() - done);
            if (taken < 0)
                break;
            done += taken;
            if (done == bytes.size())
                break;
            std::unique_lock lock(m_mutex);
            const auto left = std::chrono::milliseconds(deadline.remainingTime());
            if (!m_writeReady.wait_for(lock, left, [this] { return m_writable || m_dropped; }))
                break;
        }
        return done;
    }

    // Sends the line settings to an RFC 2217 server; with confirm, the connection becomes
    // ready when the server has confirmed every one.
    void sendLineSettings(const LineSettings& line, bool confirm = false)
    {
        if (!m_sio)
            return;
        const sergensio_done done = confirm ? &Link::lineSet : nullptr;
        const auto send = [&](int (*call)(sergensio*, unsigned, sergensio_done, void*),
                              unsigned value) {
            if (confirm)
                ++m_unconfirmed;
            if (call(m_sio, value, done, this) != 0 && confirm)
                --m_unconfirmed;
        };
        send(sergensio_baud, unsigned(LineFormat::BaudRate(line)));
        send(sergensio_datasize, unsigned(LineFormat::DataBits(line)));
        send(sergensio_parity, parityValue(line.parity));
        send(sergensio_stopbits, stopValue(line));
        if (const unsigned flow = flowValue(line.flowControl))
            send(sergensio_flowcontrol, flow);
    }

    // RTS or DTR on an RFC 2217 port; kept for the next port on a raw one.
    bool setLine(bool rts, bool level)
    {
        if (!m_sio)
            return true;
        if (rts)
            return sergensio_rts(m_sio, level ? SERGENSIO_RTS_ON : SERGENSIO_RTS_OFF, nullptr,
                                 nullptr) == 0;
        return sergensio_dtr(m_sio, level ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF, nullptr,
                             nullptr) == 0;
    }

private:
    // The connection's thread: connects, then runs gensio's events until stopped.
    void run()
    {
        if (!m_lookup.wait(m_stop))
            return;
        const QStringList hosts = m_lookup.hosts();
        const QByteArray spec = NetPort::GensioString(m_address, hosts).toLatin1();
        int err = 0;
        if (hosts.isEmpty()) {
            settle(State::Failed, QStringLiteral("Adresu %1 nelze najít (%2).")
                                      .arg(m_address.host, m_lookup.failure()));
        } else if ((err = str_to_gensio(spec.constData(), m_o, &Link::event, this, &m_io)) != 0) {
            m_io = nullptr;
            settle(State::Failed,
                   QStringLiteral("Adresu %1 nelze použít (%2).").arg(m_where, errorText(err)));
        } else if ((err = gensio_open(m_io, &Link::opened, this)) != 0) {
            settle(State::Failed, connectFailure(err));
        } else {
            m_active = true;
        }
        while (!m_stop) {
            gensio_os_funcs_wait(m_o, m_waiter, 1, nullptr);
            if (m_resumeReading.exchange(false) && m_active)
                gensio_set_read_callback_enable(m_io, true);
        }
        if (!m_io)
            return;
        if (m_active && gensio_close(m_io, &Link::closed, this) == 0) {
            gensio_time timeout{1, 0};
            while (m_active && gensio_os_funcs_wait(m_o, m_waiter, 1, &timeout) == 0) {
            }
        }
        gensio_free(m_io);
    }

    QString connectFailure(int err) const
    {
        if (err == GE_CONNREFUSE)
            return QStringLiteral("Server %1 odmítl spojení (%2).").arg(m_where, errorText(err));
        return QStringLiteral("Se serverem %1 se nelze spojit (%2).").arg(m_where, errorText(err));
    }

    static void opened(gensio* io, int err, void* data)
    {
        auto* self = static_cast<Link*>(data);
        if (err != 0) {
            self->m_active = false;
            self->settle(State::Failed, self->connectFailure(err));
            return;
        }
        gensio_set_read_callback_enable(io, true);
        if (self->m_address.kind == NetPort::Kind::Tcp) {
            self->settle(State::Ready);
            return;
        }
        self->m_sio = gensio_to_sergensio(io);
        self->settle(State::Configuring);
        // Every modem-state change is reported.
        sergensio_modemstate(self->m_sio, 0xff);
        self->sendLineSettings(self->m_line, true);
    }

    static void closed(gensio*, void* data)
    {
        auto* self = static_cast<Link*>(data);
        self->m_active = false;
        gensio_os_funcs_wake(self->m_o, self->m_waiter);
    }

    static void lineSet(sergensio*, int err, unsigned, void* data)
    {
        auto* self = static_cast<Link*>(data);
        if (err != 0)
            self->settle(State::Failed, QStringLiteral("Server %1 odmítl nastavení portu (%2).")
                                            .arg(self->m_where, errorText(err)));
        else if (--self->m_unconfirmed == 0)
            self->settle(State::Ready);
    }

    static int event(gensio* io, void* user, int event, int err, unsigned char* buf,
                     gensiods* buflen, const char* const*)
    {
        auto* self = static_cast<Link*>(user);
        switch (event) {
        case GENSIO_EVENT_READ:
            if (err != 0) {
                gensio_set_read_callback_enable(io, false);
                self->drop(err);
            } else {
                self->receive(io, buf, *buflen);
            }
            return 0;
        case GENSIO_EVENT_WRITE_READY:
            gensio_set_write_callback_enable(io, false);
            {
                const std::lock_guard lock(self->m_mutex);
                self->m_writable = true;
            }
            self->m_writeReady.notify_all();
            self->queue([](NetSerialDevice& device) { device.continueWrite(); });
            return 0;
        case GENSIO_EVENT_SER_MODEMSTATE:
            self->changeLines(*reinterpret_cast<const unsigned*>(buf));
            return 0;
        default:
            return GE_NOTSUP;
        }
    }

    void receive(gensio* io, const unsigned char* bytes, gensiods count)
    {
        bool pause = false;
        bool announce = false;
        {
            const std::lock_guard lock(m_mutex);
            m_input.push_back({QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count)),
                               MonotonicMs()});
            m_inputBytes += qint64(count);
            pause = !m_readingPaused && m_inputBytes >= InputLimit;
            if (pause)
                m_readingPaused = true;
            announce = !m_inputAnnounced;
            m_inputAnnounced = true;
        }
        if (pause)
            gensio_set_read_callback_enable(io, false);
        if (announce)
            queue([](NetSerialDevice& device) { device.onInput(); });
    }

    void changeLines(unsigned state)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_lines = modemState(state);
        }
        queue([](NetSerialDevice& device) { device.onLines(); });
    }

    void drop(int err)
    {
        const QString reason = QStringLiteral("Spojení se serverem %1 bylo přerušeno (%2).")
                                   .arg(m_where, errorText(err));
        bool ready = false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_dropped)
                return;
            m_dropped = true;
            ready = m_state == State::Ready;
        }
        m_writeReady.notify_all();
        if (ready)
            queue([reason](NetSerialDevice& device) { device.onDropped(reason); });
        else
            settle(State::Failed, reason);
    }

    // A connection still being opened becomes ready or fails; the waiting loop is told.
    void settle(State state, const QString& failure = {})
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_state == State::Ready || m_state == State::Failed)
                return;
            m_state = state;
            m_failure = failure;
        }
        if (state == State::Ready || state == State::Failed)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_waiting)
                        m_waiting->quit();
                },
                Qt::QueuedConnection);
    }

    // Runs call(device) in the device's thread while this connection is the device's. The
    // device is the context, as the call may end this connection.
    template <typename Call> void queue(Call call)
    {
        NetSerialDevice* owner = &m_owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, id = m_id, call] {
                if (owner->m_link && owner->m_link->m_id == id)
                    call(*owner);
            },
            Qt::QueuedConnection);
    }

    static inline std::atomic<quint64> s_connections = 0;
    const quint64 m_id = ++s_connections;

    NetSerialDevice& m_owner;
    const NetPort::Address m_address;
    QString m_where; // HOST:PORT, for the messages
    const LineSettings m_line;
    const Lookup m_lookup;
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

NetSerialDevice::NetSerialDevice(QObject* parent) : SerialDevice(parent)
{
    m_writeBudget.setSingleShot(true);
    m_writeBudget.setTimerType(Qt::PreciseTimer);
    connect(&m_writeBudget, &QTimer::timeout, this, &NetSerialDevice::finishWrite);
}

NetSerialDevice::~NetSerialDevice()
{
    // Signals are not wanted while the object is being destroyed.
    blockSignals(true);
    m_link.reset();
}

void NetSerialDevice::setLineSettings(const LineSettings& settings)
{
    m_settings = settings;
    if (m_link)
        m_link->sendLineSettings(settings);
}

bool NetSerialDevice::open(QString* reason)
{
    if (m_link)
        return true;
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (m_opening)
        return fail(QStringLiteral("Port se právě otevírá."));
    const std::optional<NetPort::Address> address = NetPort::Parse(m_settings.port);
    if (!address)
        return fail(QStringLiteral("Síťový port se zadává jako rfc2217://HOST:PORT nebo "
                                   "tcp://HOST:PORT."));
    auto link = std::make_unique<Link>(*this, *address, m_settings);
    {
        // Waits for the connection with the window still painted, but without user input.
        m_opening = true;
        QEventLoop loop;
        link->setWaitingLoop(&loop);
        QTimer::singleShot(ConnectTimeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        const auto pending = [&link] {
            const Link::State state = link->state();
            return state == Link::State::Connecting || state == Link::State::Configuring;
        };
        if (link->start() && pending())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        link->setWaitingLoop(nullptr);
        m_opening = false;
    }
    if (link->state() != Link::State::Ready)
        return fail(link->failure());
    m_link = std::move(link);
    m_lines = m_link->lines();
    Q_EMIT afterOpen();
    if (!m_link)
        return false;
    reportInputLines(m_lines);
    // Bytes that came while the connection was being opened.
    QMetaObject::invokeMethod(this, &NetSerialDevice::onInput, Qt::QueuedConnection);
    return true;
}

void NetSerialDevice::close()
{
    if (!m_link)
        return;
    reportInputLines(ModemSignals{});
    if (!m_link)
        return;
    m_link.reset();
    m_lines = {};
    // A write going on ends with what went out so far.
    finishWrite();
    Q_EMIT afterClose();
}

QByteArray NetSerialDevice::read(qint64 maxCount)
{
    QByteArray bytes;
    for (const ReceivedBytes& part : readStamped(maxCount))
        bytes.append(part.bytes);
    return bytes;
}

QList<ReceivedBytes> NetSerialDevice::readStamped(qint64 maxCount)
{
    if (!m_link || maxCount <= 0)
        return {};
    return m_link->take(maxCount);
}

bool NetSerialDevice::inputWaiting() const
{
    return m_link && m_link->waiting();
}

qint64 NetSerialDevice::write(const QByteArray& bytes)
{
    if (!m_link || bytes.isEmpty() || m_writing)
        return 0;
    Q_EMIT txStarted();
    const qint64 written =
        m_link ? m_link->write(bytes, QDeadlineTimer(1000 + 100 * qint64(bytes.size()))) : 0;
    Q_EMIT txEmpty();
    return written;
}

bool NetSerialDevice::startWrite(const QByteArray& bytes)
{
    if (!m_link || m_writing)
        return false;
    Q_EMIT txStarted();
    m_writing = true;
    m_output = bytes;
    m_written = 0;
    m_writeBudget.start(int(std::min<qint64>(WriteBudgetMs(bytes.size()), INT_MAX)));
    continueWrite();
    return true;
}

void NetSerialDevice::continueWrite()
{
    if (!m_writing)
        return;
    const qint64 taken =
        m_link ? m_link->offer(m_output.constData() + m_written, m_output.size() - m_written) : -1;
    if (taken > 0)
        m_written += taken;
    if (taken < 0 || m_written == m_output.size())
        finishWrite();
}

void NetSerialDevice::finishWrite()
{
    if (!std::exchange(m_writing, false))
        return;
    // What missed its time is not sent later.
    m_writeBudget.stop();
    m_output.clear();
    Q_EMIT txEmpty();
    Q_EMIT writeFinished(m_written);
}

bool NetSerialDevice::modemSignals(ModemSignals& out)
{
    if (!m_link)
        return false;
    out = m_link->lines();
    return true;
}

bool NetSerialDevice::setRts(bool level)
{
    return m_link && m_link->setLine(true, level);
}

bool NetSerialDevice::setDtr(bool level)
{
    return m_link && m_link->setLine(false, level);
}

void NetSerialDevice::onInput()
{
    if (const qint64 count = m_link ? m_link->announce() : 0; count > 0)
        Q_EMIT rxChar(count);
}

void NetSerialDevice::onLines()
{
    if (!m_link)
        return;
    const ModemSignals now = m_link->lines();
    reportInputLines(std::exchange(m_lines, now), now);
}

void NetSerialDevice::onDropped(const QString& reason)
{
    // What arrived before the connection dropped is read first.
    onInput();
    close();
    Q_EMIT hangUp(reason);
}
