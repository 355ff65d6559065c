/*
 * Plays a serial port whose output is wired to its input. write() and a finished break put bytes
 * on m_wire, a timer moves as many of them to m_received as the elapsed time allows, and read()
 * takes them from there. The input lines are computed from the two output levels, and their
 * changes are reported through the event queue. The line settings are copied on opening, so later
 * changes apply from the next opening.
 */
#include "port/device/LoopbackDevice.h"

#include "port/device/LineFormat.h"

// std
#include <algorithm>

LoopbackDevice::LoopbackDevice(QObject* parent) : SerialDevice(parent)
{
    m_chunk.setTimerType(Qt::PreciseTimer);
    connect(&m_chunk, &QTimer::timeout, this, &LoopbackDevice::deliver);
    m_clock.start();
}

bool LoopbackDevice::open(QString*)
{
    if (m_open)
        return true;
    m_open = true;
    ++m_openings;
    m_openSettings = m_settings;
    // Rounded up to whole milliseconds, so that a slow line does not tick without a character: 8
    // data bits without parity at 300 bit/s take 33.3 ms, which gives 34.
    const qint64 characterMs = (LineFormat::CharacterNs(m_openSettings) + 999'999) / 1'000'000;
    m_chunk.setInterval(int(std::max<qint64>(ChunkMs, characterMs)));
    // Opening raises DTR and drops RTS; under hardware flow control the driver raises RTS.
    m_dtr = true;
    m_rts = m_openSettings.flowControl == QLatin1String("Hardware");
    Q_EMIT afterOpen();
    // A receiver of afterOpen may have closed the port again.
    if (!m_open)
        return false;
    m_reported = lines();
    reportInputLines(m_reported);
    return true;
}

void LoopbackDevice::close()
{
    if (!m_open)
        return;
    reportInputLines(ModemSignals{});
    m_chunk.stop();
    m_wire.clear();
    m_received.clear();
    m_open = false;
    m_rts = m_dtr = false;
    m_breakOn = false;
    m_reported = {};
    Q_EMIT afterClose();
}

QByteArray LoopbackDevice::read(qint64 maxCount)
{
    const QByteArray out = m_received.left(std::max<qint64>(0, maxCount));
    m_received.remove(0, out.size());
    return out;
}

qint64 LoopbackDevice::write(const QByteArray& bytes)
{
    if (!m_open || bytes.isEmpty())
        return 0;
    Q_EMIT txStarted();
    // Bits beyond the data bits of the frame are not transmitted.
    const char mask = char((1 << LineFormat::DataBits(m_openSettings)) - 1);
    QByteArray frames(bytes);
    // With 7 data bits the mask is 0x7F, and 0xC1 comes back as 0x41.
    for (char& byte : frames)
        byte = char(byte & mask);
    transmit(frames);
    return bytes.size();
}

void LoopbackDevice::transmit(const QByteArray& bytes)
{
    // Only an idle wire starts the clock anew; bytes added to a busy one queue behind those still
    // going out.
    if (m_wire.isEmpty())
        m_wireStartNs = m_clock.nsecsElapsed();
    m_wire.append(bytes);
    if (!m_chunk.isActive())
        m_chunk.start();
}

bool LoopbackDevice::sendBreak(int ms, QString* reason)
{
    if (!m_open)
        return refuseBreak(reason, notOpenReason());
    if (std::exchange(m_breakOn, true))
        return true; // the break going on counts
    // The opening number keeps a break begun before a close from ending in a later opening.
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, opening = m_openings] {
        if (!m_open || opening != m_openings)
            return;
        m_breakOn = false;
        transmit(QByteArray(1, '\0'));
    });
    return true;
}

void LoopbackDevice::deliver()
{
    const qint64 characterNs = LineFormat::CharacterNs(m_openSettings);
    // Only whole characters arrive: 5 ms at 1,041,666 ns each give 4.
    const qint64 arrived =
        std::min<qint64>(m_wire.size(), (m_clock.nsecsElapsed() - m_wireStartNs) / characterNs);
    if (arrived > 0) {
        m_received.append(m_wire.left(arrived));
        m_wire.remove(0, arrived);
        // Moving on by whole characters, not to the present moment, carries the begun part of the
        // next one over, so the pace does not drift with the timer.
        m_wireStartNs += arrived * characterNs;
        if (m_wire.isEmpty()) {
            m_chunk.stop();
            Q_EMIT txEmpty();
        }
        Q_EMIT rxChar(m_received.size());
    }
}

ModemSignals LoopbackDevice::lines() const
{
    ModemSignals out;
    out.cts = m_rts;
    out.dsr = m_dtr;
    out.dcd = m_dtr;
    return out;
}

bool LoopbackDevice::modemSignals(ModemSignals& out)
{
    if (!m_open)
        return false;
    out = lines();
    return true;
}

bool LoopbackDevice::setRts(bool level)
{
    return setLine(m_rts, level);
}

bool LoopbackDevice::setDtr(bool level)
{
    return setLine(m_dtr, level);
}

bool LoopbackDevice::setLine(bool& line, bool level)
{
    if (!m_open)
        return false;
    line = level;
    scheduleLineReport();
    return true;
}

void LoopbackDevice::scheduleLineReport()
{
    // Changes made before the queued report runs share it, so RTS and DTR set in a row are
    // reported together.
    if (std::exchange(m_reportPending, true))
        return;
    QMetaObject::invokeMethod(this, &LoopbackDevice::reportLines, Qt::QueuedConnection);
}

void LoopbackDevice::reportLines()
{
    // Cleared before the check of m_open, or a close in between would block all later reports.
    m_reportPending = false;
    if (!m_open)
        return;
    const ModemSignals now = lines();
    reportInputLines(std::exchange(m_reported, now), now);
}
