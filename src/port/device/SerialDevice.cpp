#include "port/device/SerialDevice.h"

bool SerialDevice::startWrite(const QByteArray& bytes)
{
    if (!isOpen())
        return false;
    Q_EMIT writeFinished(write(bytes));
    return true;
}

bool SerialDevice::sendBreak(int, QString* reason)
{
    return refuseBreak(reason,
                       isOpen() ? QStringLiteral("Zařízení BREAK nepřenese.") : notOpenReason());
}
