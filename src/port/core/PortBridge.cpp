#include "port/core/PortBridge.h"

#include "port/device/SerialDevice.h"

PortBridge::PortBridge(SerialDevice& first, SerialDevice& second, QObject* parent)
    : QObject(parent), m_ways{{&first, {}, -1}, {&second, {}, -1}}
{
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
    if (way.waiting.size() + bytes.size() > MaxWaitingBytes) {
        fail(toPort);
        return;
    }
    way.waiting.append(bytes);
    if (way.inFlight < 0)
        startNext(toPort);
}

void PortBridge::startNext(int toPort)
{
    Way& way = m_ways[toPort];
    if (way.waiting.isEmpty() || way.broken)
        return;
    const QByteArray bytes = std::exchange(way.waiting, QByteArray());
    way.inFlight = bytes.size();
    // A device whose write never waits reports before startWrite returns.
    if (!way.to->startWrite(bytes) && way.inFlight >= 0)
        fail(toPort);
}

void PortBridge::finished(int toPort, qint64 written)
{
    Way& way = m_ways[toPort];
    if (way.inFlight < 0)
        return; // a write of someone else's
    const qint64 expected = std::exchange(way.inFlight, -1);
    if (written != expected) {
        fail(toPort);
        return;
    }
    startNext(toPort);
}

void PortBridge::fail(int toPort)
{
    Way& way = m_ways[toPort];
    way.inFlight = -1;
    way.waiting.clear();
    if (std::exchange(way.broken, true))
        return;
    Q_EMIT failed(toPort);
}

void PortBridge::reset()
{
    for (Way& way : m_ways) {
        way.waiting.clear();
        way.inFlight = -1;
        way.broken = false;
    }
}
