/*
 * Gives callers the ordinary blocking interface of a serial device while another thread does the
 * work. Calls go down through onDeviceThread, which waits for the inner device; signals come back
 * through m_signals and received bytes through m_inbox, both guarded by m_mutex. takeInput fills
 * the inbox on the device's thread, takeFromInbox and clearInbox empty it for the reader, and
 * m_held and m_inboxFull stop that flow until it is restarted. The mutex is not held while the
 * inner device is called or a signal is emitted, so a handler may call back into this object.
 */
#include "port/device/ThreadedDevice.h"

#include "base/core/MonotonicClock.h"

// std
#include <utility>

ThreadedDevice::ThreadedDevice(const std::function<std::unique_ptr<SerialDevice>()>& makeInner,
                               QObject* parent)
    : SerialDevice(parent)
{
    m_thread.setObjectName(QStringLiteral("serial device"));
    m_onThread.moveToThread(&m_thread);
    m_thread.start();
    // The call blocks, so m_inner is set when it returns and the lines below may use it. makeInner
    // must return a device, not null.
    onDeviceThread([&] { m_inner = makeInner(); });
    // A copy kept here lets lineSettings() answer without crossing to the other thread.
    m_settings = m_inner->lineSettings();
    SerialDevice* io = m_inner.get();
    // Direct connections: these run on the device's thread, where the inner device emits.
    const auto relay = [this, io](auto signal, auto emitter) {
        // With the default connection type the emitters would be queued to this object's thread,
        // because this is the receiver, and takeInput would then read the inner device from the
        // wrong thread.
        connect(io, signal, this, emitter, Qt::DirectConnection);
    };
    relay(&SerialDevice::afterOpen, [this] { queueSignal([this] { Q_EMIT afterOpen(); }); });
    relay(&SerialDevice::afterClose, [this] { queueSignal([this] { Q_EMIT afterClose(); }); });
    relay(&SerialDevice::ctsChanged,
          [this](bool level) { queueSignal([this, level] { Q_EMIT ctsChanged(level); }); });
    relay(&SerialDevice::dsrChanged,
          [this](bool level) { queueSignal([this, level] { Q_EMIT dsrChanged(level); }); });
    relay(&SerialDevice::dcdChanged,
          [this](bool level) { queueSignal([this, level] { Q_EMIT dcdChanged(level); }); });
    relay(&SerialDevice::ring, [this] { queueSignal([this] { Q_EMIT ring(); }); });
    relay(&SerialDevice::txStarted, [this] { queueSignal([this] { Q_EMIT txStarted(); }); });
    relay(&SerialDevice::txEmpty, [this] { queueSignal([this] { Q_EMIT txEmpty(); }); });
    relay(&SerialDevice::writeFinished, [this](qint64 written) {
        queueSignal([this, written] { Q_EMIT writeFinished(written); });
    });
    relay(&SerialDevice::hangUp, [this](const QString& reason) {
        // The reason is copied into the emitter, since the reference is gone by the time the
        // signal is delivered.
        queueSignal([this, reason] { Q_EMIT hangUp(reason); });
    });
    // Not passed on like the others: takeInput reads the bytes at once and queues an rxChar with a
    // count of its own.
    relay(&SerialDevice::rxChar, [this] { takeInput(); });
}

ThreadedDevice::~ThreadedDevice()
{
    // The inner device's notifiers and timers belong to its thread: it ends there.
    QThread* home = QThread::currentThread();
    onDeviceThread([this, home] {
        // Whatever the inner device emits while it closes down must not queue calls to an object
        // being destroyed.
        m_inner->blockSignals(true);
        m_inner.reset();
        // An object can be moved only from the thread it lives on, so this is done here;
        // m_onThread is then destroyed on the thread it belongs to.
        m_onThread.moveToThread(home);
    });
    m_thread.quit();
    // A QThread must not be destroyed while it still runs, and quit() merely asks it to end.
    m_thread.wait();
}

template <typename F> void ThreadedDevice::onDeviceThread(F&& f) const
{
    // Because the caller waits, f may capture its locals by reference and write results into them.
    // Calling this from the device's own thread would deadlock, so code running there, such as
    // takeInput, must not use it.
    QMetaObject::invokeMethod(&m_onThread, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

template <typename F> void ThreadedDevice::change(F&& f)
{
    // Signals emitted while f runs are already in the queue when this returns, so the next line
    // can deliver them.
    onDeviceThread(std::forward<F>(f));
    deliverSignals();
}

void ThreadedDevice::queueSignal(std::function<void()> emitter)
{
    bool post = false;
    {
        const std::lock_guard lock(m_mutex);
        m_signals.push_back(std::move(emitter));
        // One posted call serves a whole burst: of three signals queued in a row, the first posts
        // deliverSignals and the other two find the flag set.
        post = !std::exchange(m_deliveryPosted, true);
    }
    if (post)
        QMetaObject::invokeMethod(this, &ThreadedDevice::deliverSignals, Qt::QueuedConnection);
}

void ThreadedDevice::deliverSignals()
{
    // A handler that changes the device does not deliver the signals queued behind the one it
    // handles; this loop does, in order.
    if (m_delivering)
        return;
    m_delivering = true;
    for (;;) {
        std::function<void()> emitter;
        {
            const std::lock_guard lock(m_mutex);
            if (m_signals.empty()) {
                // Cleared under the same lock that found the queue empty. A signal queued from
                // another thread is therefore either seen by this loop or posts a new call; none
                // is left lying.
                m_deliveryPosted = false;
                break;
            }
            emitter = std::move(m_signals.front());
            m_signals.pop_front();
        }
        // Called without the lock: the handler may read or write the device, which locks m_mutex
        // again, and a std::mutex is not recursive.
        emitter();
    }
    m_delivering = false;
}

// Reads until the input is held, the inbox is full or the inner device has nothing more. It must
// run on the device's thread.
void ThreadedDevice::takeInput()
{
    for (;;) {
        qint64 room = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_held)
                return;
            // With 16,777,000 bytes waiting, 216 of the 16,777,216 are left. The figure stays
            // valid after the lock is released, since bytes are added on this thread alone and the
            // reader can only make more room.
            room = InboxLimit - m_inboxBytes;
            if (room <= 0) {
                // Tells takeFromInbox that reading has stopped and has to be started again.
                m_inboxFull = true;
                return;
            }
        }
        // The inner device has just reported the bytes: this is when they arrived.
        const qint64 arrived = MonotonicMs();
        QByteArray bytes = m_inner->read(room);
        if (bytes.isEmpty())
            return;
        bool announce = false;
        {
            const std::lock_guard lock(m_mutex);
            m_inboxBytes += bytes.size();
            // Parts that arrived within the same millisecond are one part.
            if (!m_inbox.empty() && m_inbox.back().arrivedMs == arrived)
                m_inbox.back().bytes.append(bytes);
            else
                m_inbox.push_back({std::move(bytes), arrived});
            // At most one rxChar waits at a time. If 10 bytes and then 5 arrive before it is
            // delivered, the reader gets a single rxChar(15).
            announce = !std::exchange(m_rxQueued, true);
        }
        if (announce) {
            queueSignal([this] {
                qint64 count = 0;
                {
                    const std::lock_guard lock(m_mutex);
                    // Cleared before the signal is emitted, so that bytes arriving while the
                    // handler runs are announced again. The count is taken now, not when queued,
                    // and nothing is emitted if the reader has already emptied the inbox.
                    m_rxQueued = false;
                    count = m_inboxBytes;
                }
                if (count > 0)
                    Q_EMIT rxChar(count);
            });
        }
    }
}

QList<ReceivedBytes> ThreadedDevice::takeFromInbox(qint64 maxCount)
{
    QList<ReceivedBytes> parts;
    bool resume = false;
    {
        const std::lock_guard lock(m_mutex);
        parts = TakeReceived(m_inbox, m_inboxBytes, maxCount);
        // Reading starts again at half the limit, 8,388,608 bytes, not at the first free byte, so
        // a reader taking small pieces does not stop and restart it each time.
        resume = m_inboxFull && m_inboxBytes <= InboxLimit / 2;
        if (resume)
            m_inboxFull = false;
    }
    // What waited in the inner device while the inbox was full is read now.
    if (resume)
        QMetaObject::invokeMethod(
            &m_onThread, [this] { takeInput(); }, Qt::QueuedConnection);
    return parts;
}

// m_rxQueued is left as it is: an rxChar still waiting finds a count of zero and stays silent, or
// reports bytes that have come since. A hold set by setInputHeld stays in force too.
void ThreadedDevice::clearInbox()
{
    const std::lock_guard lock(m_mutex);
    m_inbox.clear();
    m_inboxBytes = 0;
    m_inboxFull = false;
}

QStringList ThreadedDevice::availablePorts() const
{
    QStringList ports;
    onDeviceThread([&] { ports = m_inner->availablePorts(); });
    return ports;
}

void ThreadedDevice::setLineSettings(const LineSettings& settings)
{
    // Stored first, so that a handler run by change() already sees the new settings in
    // lineSettings().
    m_settings = settings;
    change([&] { m_inner->setLineSettings(settings); });
}

bool ThreadedDevice::open(QString* reason)
{
    bool opened = false;
    // Emptied before the port opens, because bytes may arrive as soon as it is open and clearing
    // later would lose them.
    clearInbox();
    change([&] { opened = m_inner->open(reason); });
    return opened;
}

bool ThreadedDevice::busy() const
{
    bool held = false;
    onDeviceThread([&] { held = m_inner->busy(); });
    return held;
}

QString ThreadedDevice::deniedGroup() const
{
    QString group;
    onDeviceThread([&] { group = m_inner->deniedGroup(); });
    return group;
}

void ThreadedDevice::close()
{
    // Signals of the close are delivered within this call, so their handlers can still read what
    // is in the inbox.
    change([&] { m_inner->close(); });
    // What arrived before the close is dropped with the port, as the driver drops it.
    clearInbox();
}

bool ThreadedDevice::isOpen() const
{
    bool open = false;
    onDeviceThread([&] { open = m_inner->isOpen(); });
    return open;
}

QByteArray ThreadedDevice::read(qint64 maxCount)
{
    return JoinReceived(takeFromInbox(maxCount));
}

QList<ReceivedBytes> ThreadedDevice::readStamped(qint64 maxCount)
{
    return takeFromInbox(maxCount);
}

// Answers from the inbox without waiting for the device's thread; bytes still held in the inner
// device do not count.
bool ThreadedDevice::inputWaiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_inboxBytes > 0;
}

void ThreadedDevice::collectInput()
{
    change([&] { m_inner->collectInput(); });
}

void ThreadedDevice::setInputHeld(bool held)
{
    {
        const std::lock_guard lock(m_mutex);
        // Passes only on a change from held to released. Setting the hold does not wait for the
        // device's thread: a read already under way there still reaches the inbox.
        if (std::exchange(m_held, held) == held || held)
            return;
    }
    // What waited in the inner device meanwhile is read now.
    QMetaObject::invokeMethod(
        &m_onThread, [this] { takeInput(); }, Qt::QueuedConnection);
}

qint64 ThreadedDevice::write(const QByteArray& bytes)
{
    qint64 written = 0;
    change([&] { written = m_inner->write(bytes); });
    return written;
}

bool ThreadedDevice::startWrite(const QByteArray& bytes)
{
    bool started = false;
    change([&] { started = m_inner->startWrite(bytes); });
    return started;
}

bool ThreadedDevice::writing() const
{
    bool busy = false;
    onDeviceThread([&] { busy = m_inner->writing(); });
    return busy;
}

bool ThreadedDevice::modemSignals(ModemSignals& out)
{
    bool ok = false;
    // A query, so it does not go through change(): signals queued meanwhile come with the posted
    // delivery, not before this returns.
    onDeviceThread([&] { ok = m_inner->modemSignals(out); });
    return ok;
}

bool ThreadedDevice::setRts(bool level)
{
    bool ok = false;
    change([&] { ok = m_inner->setRts(level); });
    return ok;
}

bool ThreadedDevice::setDtr(bool level)
{
    bool ok = false;
    change([&] { ok = m_inner->setDtr(level); });
    return ok;
}

bool ThreadedDevice::hasModemLines() const
{
    bool lines = false;
    onDeviceThread([&] { lines = m_inner->hasModemLines(); });
    return lines;
}

bool ThreadedDevice::sendBreak(int ms, QString* reason)
{
    bool ok = false;
    change([&] { ok = m_inner->sendBreak(ms, reason); });
    return ok;
}
