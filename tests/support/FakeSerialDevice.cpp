/*
 * Plays a serial port in memory: tests queue incoming bytes and set line levels, while outgoing
 * bytes, breaks and output levels are recorded. The public switches are read at each operation, so
 * a test can change them between calls. With writesWait set, a write is split in two: startWrite
 * parks the bytes, and finishWrite, or close with a count of 0, ends it and reports the count.
 */
#include "support/FakeSerialDevice.h"

// std
#include <algorithm>

FakeSerialDevice::FakeSerialDevice(QObject* parent) : SerialDevice(parent) {}

bool FakeSerialDevice::open(QString* reason)
{
    if (m_open)
        return true;
    ++openAttempts;
    if (!openFailure.isEmpty()) {
        if (reason)
            *reason = openFailure;
        return false;
    }
    m_open = true;
    ++openCount;
    Q_EMIT afterOpen();
    reportInputLines(m_lines);
    return true;
}

bool FakeSerialDevice::startWrite(const QByteArray& bytes)
{
    if (!writesWait)
        return SerialDevice::startWrite(bytes);
    if (!m_open || writing())
        return false;
    Q_EMIT txStarted();
    m_waitingWrite = bytes;
    return true;
}

// The waiting bytes are taken out first, so writing() is already false when the signals go out and
// a slot may start the next write. With 10 bytes waiting, count -1 and writeLimit 4, count becomes
// 10, then 4.
void FakeSerialDevice::finishWrite(qint64 count)
{
    const QByteArray bytes = std::exchange(m_waitingWrite, {});
    if (count < 0)
        count = bytes.size();
    if (writeLimit >= 0)
        count = std::min(count, writeLimit);
    writes.append(bytes.left(count));
    Q_EMIT txEmpty();
    Q_EMIT writeFinished(count);
}

void FakeSerialDevice::close()
{
    if (!m_open)
        return;
    reportInputLines(ModemSignals{});
    m_open = false;
    m_rx.clear();
    ++closeCount;
    // As a system port: a write going on ends once the port is closed.
    if (writing())
        finishWrite(0);
    Q_EMIT afterClose();
}

QByteArray FakeSerialDevice::read(qint64 maxCount)
{
    const QByteArray out = m_rx.left(maxCount);
    m_rx.remove(0, out.size());
    return out;
}

qint64 FakeSerialDevice::write(const QByteArray& bytes)
{
    if (!m_open)
        return 0;
    const qint64 count = writeLimit < 0 ? bytes.size() : std::min<qint64>(writeLimit, bytes.size());
    Q_EMIT txStarted();
    writes.append(bytes.left(count));
    Q_EMIT txEmpty();
    return count;
}

bool FakeSerialDevice::modemSignals(ModemSignals& out)
{
    if (!m_open || modemReadFails)
        return false;
    out = m_lines;
    return true;
}

bool FakeSerialDevice::setRts(bool level)
{
    if (lineSetFails)
        return false;
    rts = level;
    return true;
}

bool FakeSerialDevice::setDtr(bool level)
{
    if (lineSetFails)
        return false;
    dtr = level;
    return true;
}

bool FakeSerialDevice::sendBreak(int ms, QString* reason)
{
    if (!m_open)
        return refuseBreak(reason, notOpenReason());
    if (!breakRefusal.isEmpty())
        return refuseBreak(reason, breakRefusal);
    breaks.append(ms);
    return true;
}

void FakeSerialDevice::feed(const QByteArray& bytes)
{
    if (!m_open || bytes.isEmpty())
        return;
    m_rx.append(bytes);
    // Passes the total still unread: feeding 3 and then 2 bytes without a read emits 3, then 5.
    Q_EMIT rxChar(m_rx.size());
}

void FakeSerialDevice::setInputLines(const ModemSignals& lines)
{
    const ModemSignals previous = m_lines;
    m_lines = lines;
    // While closed the levels are only stored; the next open reports them.
    if (m_open)
        reportInputLines(previous, lines);
}

void FakeSerialDevice::hangUpNow(const QString& reason)
{
    if (!m_open)
        return;
    // Closed first, so afterClose comes before hangUp and slots on hangUp find the port closed.
    close();
    Q_EMIT hangUp(reason);
}
