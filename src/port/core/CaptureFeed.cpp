/*
 * Moves received bytes from a device into the capture when the device announces them. While held,
 * an announcement is only remembered in m_unread, and the release makes up for it with one read.
 */
#include "port/core/CaptureFeed.h"

#include "capture/core/CapturePipeline.h"
#include "port/device/SerialDevice.h"

// Qt
#include <QPointer>
// std
#include <limits>

CaptureFeed::CaptureFeed(SerialDevice& device, CapturePipeline& pipeline, int port, QObject* parent)
    : QObject(parent), m_device(device), m_pipeline(pipeline), m_port(port)
{
    connect(&device, &SerialDevice::rxChar, this, &CaptureFeed::readAvailable);
    // The pipeline may outlive the feed, or the feed the pipeline.
    m_pipeline.setInputWaiting(port, [feed = QPointer(this)] {
        return feed && (feed->m_unread || feed->m_device.inputWaiting());
    });
}

void CaptureFeed::setHeld(bool held)
{
    // Must change before the read below, which would otherwise only set m_unread again.
    m_held = held;
    m_device.setInputHeld(held);
    if (!held && std::exchange(m_unread, false))
        readAvailable(std::numeric_limits<int>::max());
}

void CaptureFeed::readAvailable(qint64 count)
{
    if (m_held) {
        m_unread = true;
        return;
    }
    // For example, with 500 reported, a part stamped 480 keeps 480 and one stamped -1 gets 500.
    const qint64 reported = m_pipeline.elapsedMs();
    for (const ReceivedBytes& part : m_device.readStamped(count)) {
        if (part.bytes.isEmpty())
            continue;
        Q_EMIT bytesRead(m_port, part.bytes);
        m_pipeline.Receive(m_port, part.bytes, part.arrivedMs < 0 ? reported : part.arrivedMs);
    }
}
