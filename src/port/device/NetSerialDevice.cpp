/*
 * Presents a network connection as a serial device. open() builds a NetConnection, waits for it in
 * a nested event loop and keeps it in m_link only once it is ready, so a set m_link means an open
 * port. Output goes either through the waiting write() or through startWrite(), whose rest
 * continueWrite() hands over in portions until finishWrite() reports the count. Slots run by the
 * emitted signals may close the port, which is why m_link is tested again after several of them.
 */
#include "port/device/NetSerialDevice.h"

#include "port/device/NetConnection.h"
#include "port/device/NetPortName.h"

// Qt
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
// std
#include <algorithm>
#include <climits>
#include <utility>

NetSerialDevice::NetSerialDevice(QObject* parent) : SerialDevice(parent)
{
    m_writeBudget.setSingleShot(true);
    m_writeBudget.setTimerType(Qt::PreciseTimer);
    connect(&m_writeBudget, &QTimer::timeout, this, &NetSerialDevice::finishWrite);
    m_breakEnd.setSingleShot(true);
    m_breakEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_breakEnd, &QTimer::timeout, this, [this] {
        if (m_link)
            m_link->setBreak(false);
    });
}

NetSerialDevice::~NetSerialDevice()
{
    // Signals are not wanted while the object is being destroyed.
    blockSignals(true);
    // Ends the connection while the other members still exist; m_link is declared first and would
    // otherwise be destroyed last, after the timers.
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
    // The nested loop below still delivers events, and one of them may call open() again.
    if (m_opening)
        return fail(QStringLiteral("Port se právě otevírá."));
    const std::optional<NetPort::Address> address = NetPort::Parse(m_settings.port);
    if (!address)
        return fail(QStringLiteral("Síťový port se zadává jako rfc2217://HOST:PORT nebo "
                                   "tcp://HOST:PORT."));
    // Held locally until ready: meanwhile isOpen() stays false, and a failed return destroys the
    // connection.
    auto link = std::make_unique<NetConnection>(*this, *address, m_settings);
    {
        // Waits for the connection with the window still painted, but without user input.
        m_opening = true;
        QEventLoop loop;
        link->setWaitingLoop(&loop);
        // With the loop as context, the timeout is dropped together with it. If it fires, the
        // state is still a pending one and open() fails below.
        QTimer::singleShot(ConnectTimeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        const auto pending = [&link] {
            const NetConnection::State state = link->state();
            return state == NetConnection::State::Connecting ||
                   state == NetConnection::State::Configuring;
        };
        // The state is checked after start() because the connection may have settled already; a
        // quit() made before exec() has no effect, and the loop would run until the timeout.
        if (link->start() && pending())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        link->setWaitingLoop(nullptr);
        m_opening = false;
    }
    if (link->state() != NetConnection::State::Ready)
        return fail(link->failure());
    m_link = std::move(link);
    m_lines = m_link->lines();
    Q_EMIT afterOpen();
    // A slot of afterOpen may have closed the port.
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
    // A slot told of the lines may have called close() itself, which has then done everything
    // below.
    if (!m_link)
        return;
    // Ended while the connection still exists; a timer left running could fire into the next one
    // opened.
    if (m_breakEnd.isActive()) {
        m_breakEnd.stop();
        m_link->setBreak(false);
    }
    m_link.reset();
    m_lines = {};
    // A write going on ends with what went out so far.
    finishWrite();
    Q_EMIT afterClose();
}

QByteArray NetSerialDevice::read(qint64 maxCount)
{
    return JoinReceived(readStamped(maxCount));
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
    // Refused while a write begun by startWrite() is going on, so that the two outputs do not mix.
    if (!m_link || bytes.isEmpty() || m_writing)
        return 0;
    Q_EMIT txStarted();
    // The time allowed grows with the size: 50 bytes get 1000 + 100 * 50 = 6000 ms.
    const qint64 written =
        m_link ? m_link->write(bytes, QDeadlineTimer(1000 + 100 * qint64(bytes.size()))) : 0;
    Q_EMIT txEmpty();
    return written;
}

// The write may finish before this returns true: an empty array, or a port closed by a slot of
// txStarted, ends in the first continueWrite() with writeFinished(0).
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
    // Offers only the rest. If 4 of 10 bytes are taken, m_written becomes 4 and the next call
    // offers 6 from offset 4; a negative count ends the write with what went out before.
    const qint64 taken =
        m_link ? m_link->offer(m_output.constData() + m_written, m_output.size() - m_written) : -1;
    if (taken > 0)
        m_written += taken;
    if (taken < 0 || m_written == m_output.size())
        finishWrite();
}

void NetSerialDevice::finishWrite()
{
    // Reached from the time budget, from close() and from continueWrite(); clearing the flag here
    // lets only the first of them report the end of a write.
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

bool NetSerialDevice::hasModemLines() const
{
    return m_link && m_link->controlsLines();
}

bool NetSerialDevice::sendBreak(int ms, QString* reason)
{
    if (!m_link)
        return refuseBreak(reason, notOpenReason());
    if (!m_link->controlsLines())
        return refuseBreak(reason, QStringLiteral("Síťový port tcp:// přenáší jen data, BREAK "
                                                  "nepřenese (umí to port rfc2217://)."));
    if (m_breakEnd.isActive())
        return true; // the break going on counts
    if (!m_link->setBreak(true))
        return refuseBreak(reason, QStringLiteral("Server nepřijal příkaz BREAK."));
    // The break is ended by this timer or by close(), whichever comes first. A second call during
    // a break neither restarts the timer nor uses its own ms.
    m_breakEnd.start(ms);
    return true;
}

void NetSerialDevice::onInput()
{
    // The count is taken now, not when the call was queued, so bytes read in the meantime cause no
    // empty rxChar.
    if (const qint64 count = m_link ? m_link->announce() : 0; count > 0)
        Q_EMIT rxChar(count);
}

void NetSerialDevice::onLines()
{
    if (!m_link)
        return;
    const ModemSignals now = m_link->lines();
    // m_lines is updated before the report, so a slot that leads back here compares with the new
    // state.
    reportInputLines(std::exchange(m_lines, now), now);
}

void NetSerialDevice::onDropped(const QString& reason)
{
    // What arrived before the connection dropped is read first.
    onInput();
    // Closed before hangUp is emitted, so its slots find the port closed. If a reader of the last
    // bytes closed it already, this does nothing and hangUp still follows.
    close();
    Q_EMIT hangUp(reason);
}
