/*
 * Chooses one of three devices by port name at open, re-emits the signals of all three as its own,
 * and keeps the choice after a close or a failed open until the next open.
 */
#include "port/device/PortDevice.h"

#include "port/device/NetPortName.h"

PortDevice::PortDevice(QObject* parent) : SerialDevice(parent)
{
    forward(m_system);
    forward(m_loop);
    forward(m_net);
}

void PortDevice::forward(SerialDevice& from)
{
    connect(&from, &SerialDevice::afterOpen, this, &SerialDevice::afterOpen);
    connect(&from, &SerialDevice::afterClose, this, &SerialDevice::afterClose);
    connect(&from, &SerialDevice::rxChar, this, &SerialDevice::rxChar);
    connect(&from, &SerialDevice::ctsChanged, this, &SerialDevice::ctsChanged);
    connect(&from, &SerialDevice::dsrChanged, this, &SerialDevice::dsrChanged);
    connect(&from, &SerialDevice::dcdChanged, this, &SerialDevice::dcdChanged);
    connect(&from, &SerialDevice::ring, this, &SerialDevice::ring);
    connect(&from, &SerialDevice::txStarted, this, &SerialDevice::txStarted);
    connect(&from, &SerialDevice::txEmpty, this, &SerialDevice::txEmpty);
    connect(&from, &SerialDevice::writeFinished, this, &SerialDevice::writeFinished);
    connect(&from, &SerialDevice::hangUp, this, &SerialDevice::hangUp);
}

QStringList PortDevice::availablePorts() const
{
    return m_system.availablePorts() + m_loop.availablePorts();
}

bool PortDevice::open(QString* reason)
{
    // Checked before m_active moves: switching while a device is open would leave it open and out
    // of reach of close().
    if (active().isOpen())
        return true;
    if (m_settings.port == LoopbackDevice::portName())
        m_active = &m_loop;
    else if (NetPort::IsNetworkName(m_settings.port))
        m_active = &m_net;
    else
        m_active = &m_system;
    // Stored settings reach the device only here, so a change made while open waits for the next
    // open.
    m_active->setLineSettings(m_settings);
    return m_active->open(reason);
}
