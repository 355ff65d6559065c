#pragma once

// Qt
#include <QByteArray>
#include <QObject>

class SerialDevice;

// Passes bytes between two open ports: what one port received is written to the other at
// once, unchanged, in the order it came. Writes do not block; bytes that arrive while a write
// goes on wait and go out together with the next write. A port that takes bytes more slowly
// than the other gives them holds the other back: while more than HoldBytes wait for it, the
// source is not read. Only a port that takes nothing at all within a write's time limit has
// failed.
class PortBridge : public QObject
{
    Q_OBJECT
public:
    // Bytes waiting for one port, the write going on included, beyond which its source is held.
    static constexpr qsizetype HoldBytes = 1 << 20;

    PortBridge(SerialDevice& first, SerialDevice& second, QObject* parent = nullptr);

    // Bytes received on port 0 (the first) or 1 go to the other one.
    void pass(int fromPort, const QByteArray& bytes);
    // Drops what waits (the ports are closing).
    void reset();

Q_SIGNALS:
    // A write to port 0 or 1 took nothing within its time limit, or failed; the bytes did not
    // reach it.
    void failed(int toPort);
    // Reading port fromPort is to stop (held) or to go on: the other port has too much waiting.
    void holdSource(int fromPort, bool held);

private:
    struct Way
    {
        SerialDevice* to = nullptr;
        QByteArray waiting;
        QByteArray flight;    // the write going on
        qint64 inFlight = -1; // its size, -1 while none
        bool broken = false;
        bool sourceHeld = false;
        bool starting = false; // in startNext: a write that ends at once does not recurse
    };
    void startNext(int toPort);
    void finished(int toPort, qint64 written);
    void fail(int toPort);
    // Holds or releases the source of a way by what waits for it.
    void updateHold(int toPort);

    Way m_ways[2];
};
