/*
 * Runs one network connection to a serial port server in a thread of its own, which looks up the
 * address, opens a gensio over TCP, with telnet and RFC 2217 on top unless the address is plain
 * TCP, and then waits for events until the object is destroyed. The gensio callbacks change the
 * shared state under m_mutex and queue calls to the owning device, which fetches the received
 * bytes with take(). settle() moves the state to Ready or Failed, through Configuring for RFC
 * 2217, and from then on it is fixed.
 */
#include "port/device/NetConnection.h"

#include "base/core/MonotonicClock.h"
#include "port/device/GensioEvents.h"
#include "port/device/LineFormat.h"
#include "port/device/NetSerialDevice.h"

// Qt
#include <QDeadlineTimer>
#include <QEventLoop>
// std
#include <chrono>
// gensio
#include <gensio/gensio.h>
#include <gensio/sergensio.h>

namespace {

QString errorText(int err)
{
    return QString::fromLocal8Bit(gensio_err_to_str(err));
}

// The names must match those in LineFormat::HasParityBit(), or the character time would not fit
// the parity sent.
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

} // namespace

NetConnection::NetConnection(NetSerialDevice& owner, const NetPort::Address& address,
                             const LineSettings& line)
    : m_owner(owner), m_address(address),
      m_where(address.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2")
                                                      : QStringLiteral("%1:%2")),
      m_line(line), m_lookup(address.host)
{
    // A host with colons is an IPv6 address and stands in brackets, so that the port can be told
    // from it.
    m_where = m_where.arg(address.host).arg(address.port);
}

NetConnection::~NetConnection()
{
    // The flag and the cancel end a lookup, the wake ends the wait for events. The waiter is freed
    // only after the join, because run() uses it to its end.
    m_stop = true;
    m_lookup.cancel();
    if (m_thread.joinable()) {
        gensio_os_funcs_wake(m_o, m_waiter);
        m_thread.join();
    }
    if (m_waiter)
        gensio_os_funcs_free_waiter(m_o, m_waiter);
}

bool NetConnection::start()
{
    m_o = GensioEvents();
    if (m_o)
        m_waiter = gensio_os_funcs_alloc_waiter(m_o);
    // This also covers a missing gensio, for which no waiter was allocated.
    if (!m_waiter) {
        settle(State::Failed, QStringLiteral("Knihovnu gensio nelze spustit."));
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

NetConnection::State NetConnection::state() const
{
    const std::lock_guard lock(m_mutex);
    return m_state;
}

QString NetConnection::failure() const
{
    const std::lock_guard lock(m_mutex);
    // Asked for in a state that is not final, the failure is that the time ran out, and the state
    // tells which step was not finished.
    const QString seconds = QString::number(NetSerialDevice::ConnectTimeoutMs / 1000);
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

ModemSignals NetConnection::lines() const
{
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

bool NetConnection::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_inputBytes > 0;
}

qint64 NetConnection::announce()
{
    const std::lock_guard lock(m_mutex);
    // Clearing the mark lets the next received block queue a new onInput() call.
    m_inputAnnounced = false;
    return m_inputBytes;
}

QList<ReceivedBytes> NetConnection::take(qint64 maxCount)
{
    bool resume = false;
    QList<ReceivedBytes> out;
    {
        const std::lock_guard lock(m_mutex);
        out = TakeReceived(m_input, m_inputBytes, maxCount);
        // Reading stops at InputLimit and resumes only below half of it, so that it is not
        // switched for every small take.
        resume = m_readingPaused && m_inputBytes < NetSerialDevice::InputLimit / 2;
        if (resume)
            m_readingPaused = false;
    }
    // Reading is switched on and off only in the connection's thread.
    if (resume) {
        // Set before the wake, so that the woken thread finds the request.
        m_resumeReading = true;
        gensio_os_funcs_wake(m_o, m_waiter);
    }
    return out;
}

qint64 NetConnection::offer(const char* bytes, qint64 size)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_dropped)
            return -1;
        // Cleared before the write: done afterwards, it could wipe out a write-ready event that
        // had already come, and write() would wait for nothing.
        m_writable = false;
    }
    gensiods count = 0;
    if (gensio_write(m_io, &count, bytes, gensiods(size), nullptr) != 0)
        return -1;
    // The event is asked for only when gensio took a part, since only then is there a rest to
    // send.
    if (qint64(count) < size)
        gensio_set_write_callback_enable(m_io, true);
    return qint64(count);
}

qint64 NetConnection::write(const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // If gensio takes 600 of 1000 bytes, the loop waits for room and offers the other 400. The
        // result is below the full size when the connection drops or the deadline passes.
        const qint64 taken = offer(bytes.constData() + done, bytes.size() - done);
        if (taken < 0)
            break;
        done += taken;
        if (done == bytes.size())
            break;
        std::unique_lock lock(m_mutex);
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        // The condition is checked before waiting too, so an event that came since the offer is
        // not missed.
        if (!m_writeReady.wait_for(lock, left, [this] { return m_writable || m_dropped; }))
            break;
    }
    return done;
}

void NetConnection::sendLineSettings(const LineSettings& line, bool confirm)
{
    // There is no RFC 2217 layer over plain TCP, hence nothing to set.
    if (!m_sio)
        return;
    const sergensio_done done = confirm ? &NetConnection::lineSet : nullptr;
    const auto send = [&](int (*call)(sergensio*, unsigned, sergensio_done, void*),
                          unsigned value) {
        // Counted before the call, because the answer may come before the call returns; a request
        // that could not be made is taken back.
        if (confirm)
            ++m_unconfirmed;
        if (call(m_sio, value, done, this) != 0 && confirm)
            --m_unconfirmed;
    };
    send(sergensio_baud, unsigned(LineFormat::BaudRate(line)));
    send(sergensio_datasize, unsigned(LineFormat::DataBits(line)));
    send(sergensio_parity, parityValue(line.parity));
    send(sergensio_stopbits, stopValue(line));
    // Four confirmations are awaited when the flow value is 0, otherwise five.
    if (const unsigned flow = flowValue(line.flowControl))
        send(sergensio_flowcontrol, flow);
}

bool NetConnection::setLine(bool rts, bool level)
{
    // Over plain TCP a level counts as set although nothing is sent, while setBreak() reports
    // failure there.
    if (!m_sio)
        return true;
    // No callback is given, so true means that gensio accepted the request, not that the server
    // carried it out.
    if (rts)
        return sergensio_rts(m_sio, level ? SERGENSIO_RTS_ON : SERGENSIO_RTS_OFF, nullptr,
                             nullptr) == 0;
    return sergensio_dtr(m_sio, level ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF, nullptr, nullptr) ==
           0;
}

bool NetConnection::setBreak(bool on)
{
    return m_sio && sergensio_sbreak(m_sio, on ? SERGENSIO_BREAK_ON : SERGENSIO_BREAK_OFF, nullptr,
                                     nullptr) == 0;
}

void NetConnection::run()
{
    // Nothing is allocated yet, so there is nothing to close.
    if (!m_lookup.wait(m_stop))
        return;
    const std::vector<sockaddr_storage> addresses = m_lookup.addresses();
    int err = 0;
    if (addresses.empty()) {
        settle(
            State::Failed,
            QStringLiteral("Adresu %1 nelze najít (%2).").arg(m_address.host, m_lookup.failure()));
    } else if ((err = allocate(addresses)) != 0) {
        // Null keeps the end of this method from closing or freeing it.
        m_io = nullptr;
        settle(State::Failed,
               QStringLiteral("Adresu %1 nelze použít (%2).").arg(m_where, errorText(err)));
    } else if ((err = gensio_open(m_io, &NetConnection::opened, this)) != 0) {
        settle(State::Failed, connectFailure(err));
    } else {
        // An open still under way counts as active, so stopping while connecting also goes through
        // gensio_close().
        m_active = true;
    }
    // The thread stays here after a failure too, until the destructor stops it. The wait has no
    // timeout; a wake from take() or from the destructor ends it.
    while (!m_stop) {
        gensio_os_funcs_wait(m_o, m_waiter, 1, nullptr);
        if (m_resumeReading.exchange(false) && m_active)
            gensio_set_read_callback_enable(m_io, true);
    }
    if (!m_io)
        return;
    // Closing is finished by closed(), which clears m_active and wakes this waiter. m_active is
    // checked again after each wake, as one left over from before may end the wait early; when the
    // wait times out, the gensio is freed without the close being confirmed.
    if (m_active && gensio_close(m_io, &NetConnection::closed, this) == 0) {
        gensio_time timeout{1, 0};
        while (m_active && gensio_os_funcs_wait(m_o, m_waiter, 1, &timeout) == 0) {
        }
    }
    gensio_free(m_io);
}

int NetConnection::allocate(const std::vector<sockaddr_storage>& addresses)
{
    const GensioAddress address = ToGensioAddress(m_o, addresses, m_address.port);
    if (!address)
        return GE_NOMEM;
    const bool raw = m_address.kind == NetPort::Kind::Tcp;
    const char* const noArgs[] = {nullptr};
    gensio* tcp = nullptr;
    // Telnet on top of tcp takes over tcp's events.
    int err = gensio_terminal_alloc("tcp", address.get(), noArgs, m_o,
                                    raw ? &NetConnection::event : nullptr, this, &tcp);
    // Plain TCP is complete here: its events go straight to event().
    if (err != 0 || raw) {
        m_io = tcp;
        return err;
    }
    err = str_to_gensio_child(tcp, "telnet(rfc2217)", m_o, &NetConnection::event, this, &m_io);
    // On success the telnet layer owns tcp and frees it with itself; on failure tcp still belongs
    // to this method.
    if (err != 0)
        gensio_free(tcp);
    return err;
}

QString NetConnection::connectFailure(int err) const
{
    if (err == GE_CONNREFUSE)
        return QStringLiteral("Server %1 odmítl spojení (%2).").arg(m_where, errorText(err));
    return QStringLiteral("Se serverem %1 se nelze spojit (%2).").arg(m_where, errorText(err));
}

template <typename Call> void NetConnection::queue(Call call)
{
    // The call captures the owner and the connection's id, not this object, which may be gone by
    // the time it runs. A call from a connection the device has since dropped or replaced is
    // discarded by the id.
    NetSerialDevice* owner = &m_owner;
    QMetaObject::invokeMethod(
        owner,
        [owner, id = m_id, call] {
            if (owner->m_link && owner->m_link->m_id == id)
                call(*owner);
        },
        Qt::QueuedConnection);
}

void NetConnection::opened(gensio* io, int err, void* data)
{
    auto* self = static_cast<NetConnection*>(data);
    if (err != 0) {
        // A connection that never opened must not be closed by run().
        self->m_active = false;
        self->settle(State::Failed, self->connectFailure(err));
        return;
    }
    gensio_set_read_callback_enable(io, true);
    if (self->m_address.kind == NetPort::Kind::Tcp) {
        self->settle(State::Ready);
        return;
    }
    // From here on a set m_sio is what tells the other methods that the server speaks RFC 2217.
    self->m_sio = gensio_to_sergensio(io);
    self->settle(State::Configuring);
    // Every modem-state change is reported.
    sergensio_modemstate(self->m_sio, 0xff);
    // Ready follows only when lineSet() has counted off the confirmations.
    self->sendLineSettings(self->m_line, true);
}

void NetConnection::closed(gensio*, void* data)
{
    auto* self = static_cast<NetConnection*>(data);
    self->m_active = false;
    gensio_os_funcs_wake(self->m_o, self->m_waiter);
}

void NetConnection::lineSet(sergensio*, int err, unsigned, void* data)
{
    // A single refusal fails the connection, and later confirmations cannot undo it, since
    // settle() ignores whatever follows a final state.
    auto* self = static_cast<NetConnection*>(data);
    if (err != 0)
        self->settle(State::Failed, QStringLiteral("Server %1 odmítl nastavení portu (%2).")
                                        .arg(self->m_where, errorText(err)));
    else if (--self->m_unconfirmed == 0)
        self->settle(State::Ready);
}

int NetConnection::event(gensio* io, void* user, int event, int err, unsigned char* buf,
                         gensiods* buflen, const char* const*)
{
    auto* self = static_cast<NetConnection*>(user);
    switch (event) {
    case GENSIO_EVENT_READ:
        if (err != 0) {
            // Switched off so that the same error is not delivered again and again.
            gensio_set_read_callback_enable(io, false);
            self->drop(err);
        } else {
            // The count in buflen is left as it is, which tells gensio that all the bytes were
            // taken.
            self->receive(io, buf, *buflen);
        }
        return 0;
    case GENSIO_EVENT_WRITE_READY:
        // gensio repeats this event while there is room, so it stays off until offer() has a rest
        // again.
        gensio_set_write_callback_enable(io, false);
        {
            const std::lock_guard lock(self->m_mutex);
            self->m_writable = true;
        }
        // The waiting write() is woken here; a write that does not wait is carried on by the
        // queued call below.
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

void NetConnection::receive(gensio* io, const unsigned char* bytes, gensiods count)
{
    bool pause = false;
    bool announce = false;
    {
        const std::lock_guard lock(m_mutex);
        // The bytes are copied because the buffer is gensio's, and they get the time of their
        // arrival, not of their reading.
        m_input.push_back(
            {QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count)), MonotonicMs()});
        m_inputBytes += qint64(count);
        // The block is taken whole, so the input can exceed the limit by a part of it.
        pause = !m_readingPaused && m_inputBytes >= NetSerialDevice::InputLimit;
        if (pause)
            m_readingPaused = true;
        // Three blocks that come before the device gets to announce() cause one onInput() call,
        // not three.
        announce = !m_inputAnnounced;
        m_inputAnnounced = true;
    }
    if (pause)
        gensio_set_read_callback_enable(io, false);
    if (announce)
        queue([](NetSerialDevice& device) { device.onInput(); });
}

void NetConnection::changeLines(unsigned state)
{
    {
        const std::lock_guard lock(m_mutex);
        // Stored before the call is queued, so that lines() already gives the new levels when the
        // device asks.
        m_lines = modemState(state);
    }
    queue([](NetSerialDevice& device) { device.onLines(); });
}

void NetConnection::drop(int err)
{
    const QString reason =
        QStringLiteral("Spojení se serverem %1 bylo přerušeno (%2).").arg(m_where, errorText(err));
    bool ready = false;
    {
        const std::lock_guard lock(m_mutex);
        // A connection is dropped once; further errors change nothing.
        if (m_dropped)
            return;
        m_dropped = true;
        ready = m_state == State::Ready;
    }
    // A write() waiting for room gives up now instead of at its deadline.
    m_writeReady.notify_all();
    // Once Ready, the state cannot turn to Failed any more, so the device is told directly; before
    // that, the loss is a failure to open.
    if (ready)
        queue([reason](NetSerialDevice& device) { device.onDropped(reason); });
    else
        settle(State::Failed, reason);
}

void NetConnection::settle(State state, const QString& failure)
{
    {
        const std::lock_guard lock(m_mutex);
        // The first final state wins, for example when an error follows a refusal.
        if (m_state == State::Ready || m_state == State::Failed)
            return;
        m_state = state;
        m_failure = failure;
    }
    // The callers may be in another thread, so the waiting event loop is left by a queued call in
    // this object's own thread. Nobody may be waiting any more by then, hence the check for null.
    if (state == State::Ready || state == State::Failed)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_waiting)
                    m_waiting->quit();
            },
            Qt::QueuedConnection);
}
