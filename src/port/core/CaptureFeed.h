#pragma once

// Qt
#include <QByteArray>
#include <QObject>

class CapturePipeline;
class SerialDevice;

// Reads what a device receives and hands it to the capture as the bytes of one port, each
// part with the moment it arrived: the device's stamp where it takes one (a device that reads
// on a thread of its own), otherwise the moment the device reported the bytes, before the read.
// The capture's quiet time is measured from those moments.
class CaptureFeed : public QObject
{
    Q_OBJECT
public:
    // port 0 is the first port, 1 the second.
    CaptureFeed(SerialDevice& device, CapturePipeline& pipeline, int port,
                QObject* parent = nullptr);

    // While held, nothing is read: the bytes wait in the device, and the far side waits when
    // its buffers are full. Released, what waits is read at once.
    void setHeld(bool held);
    [[nodiscard]] bool held() const { return m_held; }

Q_SIGNALS:
    // Bytes were read, paused or not, before the capture takes them (forwarding).
    void bytesRead(int port, const QByteArray& bytes);

private:
    void readAvailable(qint64 count);

    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    int m_port;
    bool m_held = false;
    bool m_unread = false; // bytes were announced while held
};
