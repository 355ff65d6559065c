#include "port/core/PortBridge.h"

#include "port/device/SerialDevice.h"

// std
#include <algorithm>

PortBridge::PortBridge(SerialDevice& first, SerialDevice& second, QObject* parent) : QObject(parent)
{
    m_ways[0].to = &first;
    m_ways[1].to = &second;
    for (int port : {0, 1})
        connect(m_ways[port].to, &SerialDevice::writeFinished, this,
                [this, port](qint64 written) { finished(port, written); });
}

void PortBridge::pass(int fromPort, const QByteArray& bytes)
{
    const int toPort = 1 - fromPort;
    Way& way = m_ways[toPort];
    if (way.broken || bytes.isEmpty())
        return;
    way.waiting.append(bytes);
    if (way.inFlight < 0)
        startNext(toPort);
    updateHold(toPort);
}

void PortBridge::startNext(int toPort)
{
    Way& way = m_ways[toPort];
    if (way.starting)
        return; // the loop below goes on
    way.starting = true;
    // A device whose write never waits reports before startWrite returns: the next write
    // follows here, not from within the report.
    while (!way.waiting.isEmpty() && !way.broken && way.inFlight < 0) {
        way.flight = std::exchange(way.waiting, QByteArray());
        way.inFlight = way.flight.size();
        if (!way.to->startWrite(way.flight) && way.inFlight >= 0) {
            fail(toPort);
            break;
        }
    }
    way.starting = false;
}

void PortBridge::finished(int toPort, qint64 written)
{
    Way& way = m_ways[toPort];
    if (way.inFlight < 0)
        return; // a write of someone else's
    const qint64 expected = std::exchange(way.inFlight, -1);
    if (written <= 0 && expected > 0) {
        fail(toPort);
        return;
    }
    // A port that took a part within the time goes on with the rest, ahead of what waits.
    if (written < expected)
        way.waiting.prepend(way.flight.sliced(written));
    way.flight.clear();
    startNext(toPort);
    updateHold(toPort);
}

void PortBridge::updateHold(int toPort)
{
    Way& way = m_ways[toPort];
    const qsizetype load = way.waiting.size() + std::max<qint64>(0, way.inFlight);
    const bool hold = !way.broken && load > HoldBytes;
    if (hold == way.sourceHeld)
        return;
    way.sourceHeld = hold;
    Q_EMIT holdSource(1 - toPort, hold);
}

void PortBridge::fail(int toPort)
{
    Way& way = m_ways[toPort];
    way.inFlight = -1;
    way.waiting.clear();
    way.flight.clear();
    const bool first = !std::exchange(way.broken, true);
    updateHold(toPort);
    if (first)
        Q_EMIT failed(toPort);
}

void PortBridge::reset()
{
    for (int port : {0, 1}) {
        Way& way = m_ways[port];
        way.waiting.clear();
        way.flight.clear();
        way.inFlight = -1;
        way.broken = false;
        updateHold(port);
    }
}
