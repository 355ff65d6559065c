#pragma once

#include "port/device/SerialDevice.h"

// Qt
#include <QByteArrayList>

// A scripted in-memory serial device. Tests feed received bytes, move the input lines, make
// operations fail and read back what the program wrote and which output levels it set.
class FakeSerialDevice : public SerialDevice
{
    Q_OBJECT
public:
    explicit FakeSerialDevice(QObject* parent = nullptr);

    // SerialDevice
    [[nodiscard]] QStringList availablePorts() const override
    {
        return {QStringLiteral("COM1"), QStringLiteral("COM2")};
    }
    void setLineSettings(const LineSettings& settings) override { m_settings = settings; }
    [[nodiscard]] LineSettings lineSettings() const override { return m_settings; }
    bool open(QString* reason = nullptr) override;
    [[nodiscard]] QString deniedGroup() const override { return deniedTo; }
    [[nodiscard]] bool busy() const override { return openBusy; }
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_open; }
    [[nodiscard]] QByteArray read(qint64 maxCount) override;
    qint64 write(const QByteArray& bytes) override;
    bool startWrite(const QByteArray& bytes) override;
    [[nodiscard]] bool writing() const override { return !m_waitingWrite.isEmpty(); }
    bool modemSignals(ModemSignals& out) override;
    bool setRts(bool level) override;
    bool setDtr(bool level) override;
    [[nodiscard]] bool hasModemLines() const override { return modemLines; }
    bool sendBreak(int ms, QString* reason = nullptr) override;

    // Script
    // Queues bytes as received and emits rxChar with the queued count; ignored while closed.
    void feed(const QByteArray& bytes);
    // Sets the input levels; while open, emits a change signal for each line that changed
    // and ring() when Ring rises.
    void setInputLines(const ModemSignals& lines);
    // Ends the write that startWrite keeps waiting (writesWait): count bytes go out (all
    // when negative, at most writeLimit).
    void finishWrite(qint64 count = -1);
    // The port goes away while open: closes as close() does, then emits hangUp(reason).
    void hangUpNow(const QString& reason = QStringLiteral("Input/output error"));

    // Failures: open fails with the reason, as a busy device with openBusy; write stores and
    // reports at most writeLimit bytes (negative: no limit); the lines cannot be read or set.
    QString openFailure;
    // The group an open refused for lack of permission names (with openFailure).
    QString deniedTo;
    bool openBusy = false;
    qint64 writeLimit = -1;
    bool modemReadFails = false;
    bool lineSetFails = false;
    // Without modem lines (as a pseudo-terminal) the levels are only kept; a break is refused
    // with breakRefusal when that is set.
    bool modemLines = true;
    QString breakRefusal;
    // startWrite leaves the bytes waiting until finishWrite, as a far side that does not read.
    bool writesWait = false;

    // Record
    QByteArrayList writes;
    bool rts = false;
    bool dtr = false;
    int openCount = 0;
    int openAttempts = 0; // failed ones included
    int closeCount = 0;
    QList<int> breaks; // the length of each break, ms

private:
    LineSettings m_settings;
    ModemSignals m_lines;
    QByteArray m_rx;
    QByteArray m_waitingWrite;
    bool m_open = false;
};
