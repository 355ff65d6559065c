#pragma once

#include "port/device/LoopbackDevice.h"
#include "port/device/NetSerialDevice.h"
#include "port/device/QtSerialDevice.h"
#include "port/device/ThreadedDevice.h"

// The program's serial device: the port named "loop" is the built-in loopback port, a name
// "rfc2217://..." or "tcp://..." a port across the network, every other name a system port
// (a name with a '/' is a device path). A system port runs on a thread of its own.
class PortDevice : public SerialDevice
{
    Q_OBJECT
public:
    explicit PortDevice(QObject* parent = nullptr);

    // The system's ports, then "loop".
    [[nodiscard]] QStringList availablePorts() const override;
    void setLineSettings(const LineSettings& settings) override { m_settings = settings; }
    [[nodiscard]] LineSettings lineSettings() const override { return m_settings; }
    bool open(QString* reason = nullptr) override;
    [[nodiscard]] bool busy() const override { return active().busy(); }
    [[nodiscard]] QString deniedGroup() const override { return active().deniedGroup(); }
    void close() override { active().close(); }
    [[nodiscard]] bool isOpen() const override { return active().isOpen(); }
    [[nodiscard]] QByteArray read(qint64 maxCount) override { return active().read(maxCount); }
    [[nodiscard]] QList<ReceivedBytes> readStamped(qint64 maxCount) override
    {
        return active().readStamped(maxCount);
    }
    [[nodiscard]] bool inputWaiting() const override { return active().inputWaiting(); }
    void setInputHeld(bool held) override { active().setInputHeld(held); }
    void collectInput() override { active().collectInput(); }
    qint64 write(const QByteArray& bytes) override { return active().write(bytes); }
    bool startWrite(const QByteArray& bytes) override { return active().startWrite(bytes); }
    [[nodiscard]] bool writing() const override { return active().writing(); }
    bool modemSignals(ModemSignals& out) override { return active().modemSignals(out); }
    bool setRts(bool level) override { return active().setRts(level); }
    bool setDtr(bool level) override { return active().setDtr(level); }
    [[nodiscard]] bool hasModemLines() const override { return active().hasModemLines(); }
    bool sendBreak(int ms, QString* reason = nullptr) override
    {
        return active().sendBreak(ms, reason);
    }

private:
    // The device that was opened last; operations go to it.
    [[nodiscard]] SerialDevice& active() const { return *m_active; }
    void forward(SerialDevice& from);

    ThreadedDevice m_system{[] { return std::make_unique<QtSerialDevice>(); }};
    LoopbackDevice m_loop;
    NetSerialDevice m_net;
    SerialDevice* m_active = &m_system;
    LineSettings m_settings;
};
