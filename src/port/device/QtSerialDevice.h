#pragma once

#include "port/device/SerialDevice.h"

// Qt
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTimer>

// A system serial port through QSerialPort. QSerialPort reports no change of the input lines
// and does not always notice a device that went away, so both are watched here: the lines are
// polled while open, and the descriptor is checked for a hang-up.
class QtSerialDevice : public SerialDevice
{
    Q_OBJECT
public:
    // Period of the input-line watch, and of the hang-up check of the descriptor.
    static constexpr int LinePollMs = 20;
    static constexpr int HangUpCheckMs = 100;
    // Received bytes held before the port stops reading from the driver until they are read.
    static constexpr qint64 ReadBufferSize = 1 << 20;

    explicit QtSerialDevice(QObject* parent = nullptr);
    ~QtSerialDevice() override;

    // The system's port names, then the stable names of USB adapters under
    // /dev/serial/by-id, which survive re-plugging.
    [[nodiscard]] QStringList availablePorts() const override;
    // The device paths in folder that lead to a device, sorted by name.
    [[nodiscard]] static QStringList StableNames(const QString& folder);
    void setLineSettings(const LineSettings& settings) override { m_settings = settings; }
    [[nodiscard]] LineSettings lineSettings() const override { return m_settings; }
    // Fails as busy while another program has the device open exclusively or holds its lock
    // (QSerialPort's lock file, the advisory lock terminal programs take with flock); keeps
    // others out with TIOCEXCL and both locks while open.
    bool open(QString* reason = nullptr) override;
    [[nodiscard]] bool busy() const override { return m_busy; }
    [[nodiscard]] QString deniedGroup() const override { return m_deniedGroup; }
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_port.isOpen(); }
    [[nodiscard]] QByteArray read(qint64 maxCount) override;
    void collectInput() override;
    // Refused (0) while a write begun by startWrite goes on.
    qint64 write(const QByteArray& bytes) override;
    // What the driver takes at once is written before it returns; the rest goes out while
    // the event loop runs.
    bool startWrite(const QByteArray& bytes) override;
    [[nodiscard]] bool writing() const override { return m_queuedWrite; }
    bool modemSignals(ModemSignals& out) override;
    bool setRts(bool level) override;
    bool setDtr(bool level) override;

    // A pseudo-terminal has none.
    [[nodiscard]] bool hasModemLines() const override { return m_hasLines; }
    // A pseudo-terminal takes a break and drops it: refused there.
    bool sendBreak(int ms, QString* reason = nullptr) override;

private:
    // Puts the line parameters on the open port; returns false with a reason when one is
    // rejected.
    bool applyLineSettings(QString& reason);
    bool readLines(ModemSignals& out, int& error) const;
    bool setLine(int line, bool level);
    void pollLines();
    void checkHangUp();
    void onReadyRead();
    void onBytesWritten();
    void onWriteTimer();
    // Ends the write going on: what is left is dropped; returns the count that went out.
    qint64 takeWrite();
    void reportWrite(qint64 written);
    void onError(QSerialPort::SerialPortError error);
    // Closes the port once the current event has been handled, then emits hangUp.
    void scheduleHangUp(const QString& reason);
    void endBreak();

    QSerialPort m_port;
    LineSettings m_settings;
    QTimer m_linePoll;
    QTimer m_hangUpCheck;
    QTimer m_writeTimer;
    QTimer m_breakEnd;
    QDeadlineTimer m_writeDeadline;
    qint64 m_writeSize = 0; // of the write going on
    ModemSignals m_lines;
    QString m_deniedGroup;
    bool m_busy = false;
    bool m_hasLines = false;
    bool m_writing = false;     // a write() is waiting
    bool m_queuedWrite = false; // a write begun by startWrite goes on
    bool m_rxDuringWrite = false;
    bool m_hangUpPending = false;
    bool m_breakOn = false;
};
