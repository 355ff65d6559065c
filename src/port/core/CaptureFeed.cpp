#include "port/core/CaptureFeed.h"

#include "capture/core/CapturePipeline.h"
#include "port/device/SerialDevice.h"

CaptureFeed::CaptureFeed(SerialDevice& device, CapturePipeline& pipeline, int port, QObject* parent)
    : QObject(parent), m_device(device), m_pipeline(pipeline), m_port(port)
{
    connect(&device, &SerialDevice::rxChar, this, &CaptureFeed::readAvailable);
}

void CaptureFeed::readAvailable(qint64 count)
{
    const qint64 arrived = m_pipeline.elapsedMs();
    const QByteArray bytes = m_device.read(count);
    if (!bytes.isEmpty())
        Q_EMIT bytesRead(m_port, bytes);
    m_pipeline.Receive(m_port, bytes, arrived);
}
