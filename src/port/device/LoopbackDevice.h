#pragma once

#include "port/device/SerialDevice.h"

// Qt
#include <QElapsedTimer>
#include <QTimer>

// The built-in port "loop": a serial port with a standard RS-232 loopback plug. Every byte
// written comes back as received, at the pace of the baud rate and frame format and in
// chunks; RTS drives CTS, DTR drives DSR and DCD. A break comes back as a zero byte once it
// ends, as a UART reads a break.
class LoopbackDevice : public SerialDevice
{
    Q_OBJECT
public:
    static QString portName() { return QStringLiteral("loop"); }
    // Shortest time between two received chunks.
    static constexpr int ChunkMs = 2;

    explicit LoopbackDevice(QObject* parent = nullptr);

    [[nodiscard]] QStringList availablePorts() const override { return {portName()}; }
    void setLineSettings(const LineSettings& settings) override { m_settings = settings; }
    [[nodiscard]] LineSettings lineSettings() const override { return m_settings; }
    bool open(QString* reason = nullptr) override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_open; }
    [[nodiscard]] QByteArray read(qint64 maxCount) override;
    qint64 write(const QByteArray& bytes) override;
    bool modemSignals(ModemSignals& out) override;
    bool setRts(bool level) override;
    bool setDtr(bool level) override;
    bool sendBreak(int ms, QString* reason = nullptr) override;

private:
    // Puts bytes on the wire; they arrive at the pace of the line.
    void transmit(const QByteArray& bytes);
    [[nodiscard]] ModemSignals lines() const;
    void deliver();
    // Sets an output level of the open port; the input lines follow.
    bool setLine(bool& line, bool level);
    // Reports the line changes after the current event, as a port's watcher would.
    void scheduleLineReport();
    void reportLines();

    LineSettings m_settings;
    LineSettings m_openSettings;
    QTimer m_chunk;
    QElapsedTimer m_clock;
    QByteArray m_wire;        // written, not yet received
    qint64 m_wireStartNs = 0; // when the first byte on the wire started
    QByteArray m_received;
    ModemSignals m_reported;
    bool m_open = false;
    bool m_rts = false;
    bool m_dtr = false;
    bool m_reportPending = false;
    quint64 m_openings = 0; // a break that ends after a close is not received
    bool m_breakOn = false;
};
