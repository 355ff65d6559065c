#pragma once

// Qt
#include <QByteArray>
#include <QObject>

class CapturePipeline;
class SerialDevice;

// Reads what a device receives and hands it to the capture as the bytes of one port, stamped
// with the moment the device reported them (before the read), so the quiet time is measured
// from their arrival.
class CaptureFeed : public QObject
{
    Q_OBJECT
public:
    // port 0 is the first port, 1 the second.
    CaptureFeed(SerialDevice& device, CapturePipeline& pipeline, int port,
                QObject* parent = nullptr);

Q_SIGNALS:
    // Bytes were read, paused or not, before the capture takes them (forwarding).
    void bytesRead(int port, const QByteArray& bytes);

private:
    void readAvailable(qint64 count);

    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    int m_port;
};
