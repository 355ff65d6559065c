#pragma once

// Qt
#include <QByteArray>
#include <QObject>

class SerialDevice;

// Passes bytes between two open ports: what one port received is written to the other at
// once, unchanged, in the order it came. Writes do not block; bytes that arrive while a write
// goes on wait and go out together with the next write.
class PortBridge : public QObject
{
    Q_OBJECT
public:
    // Bytes waiting for one port beyond this mean that it no longer takes them.
    static constexpr qsizetype MaxWaitingBytes = 16 * 1024 * 1024;

    PortBridge(SerialDevice& first, SerialDevice& second, QObject* parent = nullptr);

    // Bytes received on port 0 (the first) or 1 go to the other one.
    void pass(int fromPort, const QByteArray& bytes);
    // Drops what waits (the ports are closing).
    void reset();

Q_SIGNALS:
    // A write to port 0 or 1 failed or fell short; the bytes did not all reach it.
    void failed(int toPort);

private:
    struct Way
    {
        SerialDevice* to;
        QByteArray waiting;
        qint64 inFlight = 0; // bytes of the write going on, -1 while none
        bool broken = false;
    };
    void startNext(int toPort);
    void finished(int toPort, qint64 written);
    void fail(int toPort);

    Way m_ways[2];
};
