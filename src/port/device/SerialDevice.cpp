/*
 * Holds the fallbacks for devices that write at once or carry no break, and the helpers that cut
 * and join queued received bytes.
 */
#include "port/device/SerialDevice.h"

// std
#include <algorithm>
#include <utility>

bool SerialDevice::startWrite(const QByteArray& bytes)
{
    if (!isOpen())
        return false;
    // A short count still returns true; only writeFinished tells it.
    Q_EMIT writeFinished(write(bytes));
    return true;
}

bool SerialDevice::sendBreak(int, QString* reason)
{
    return refuseBreak(reason,
                       isOpen() ? QStringLiteral("Zařízení BREAK nepřenese.") : notOpenReason());
}

QList<ReceivedBytes> TakeReceived(std::deque<ReceivedBytes>& queue, qint64& queued, qint64 maxCount)
{
    QList<ReceivedBytes> parts;
    // Parts of 3 and 5 bytes with maxCount 5: the first moves out whole, the second gives 2 bytes
    // and keeps 3, with its arrival time unchanged.
    while (maxCount > 0 && !queue.empty()) {
        ReceivedBytes& front = queue.front();
        const qint64 n = std::min<qint64>(maxCount, front.bytes.size());
        if (n == front.bytes.size()) {
            parts.append(std::move(front));
            queue.pop_front();
        } else {
            parts.append({front.bytes.left(n), front.arrivedMs});
            front.bytes.remove(0, n);
        }
        queued -= n;
        maxCount -= n;
    }
    return parts;
}

QByteArray JoinReceived(const QList<ReceivedBytes>& parts)
{
    QByteArray bytes;
    for (const ReceivedBytes& part : parts)
        bytes.append(part.bytes);
    return bytes;
}
