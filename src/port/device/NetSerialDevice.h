#pragma once

#include "port/device/SerialDevice.h"

// Qt
#include <QTimer>
// std
#include <memory>

class NetConnection;

// A serial port across the network, through gensio. "rfc2217://HOST:PORT" is Telnet with COM
// port control: the line settings and the output lines go to the server's port, its input
// lines come back as modem-state notifications. "tcp://HOST:PORT" carries raw bytes; its
// modem lines read inactive and their settings are kept, as on a pseudo-terminal.
//
// gensio runs its own event handling, in a thread of each connection; received bytes, line
// changes and a dropped connection reach this object's thread by queued calls, so every
// signal is emitted there.
class NetSerialDevice : public SerialDevice
{
    Q_OBJECT
public:
    // Longest time open() waits for the connection and for the server's answer to the line
    // settings. The event loop keeps running meanwhile, without user input.
    static constexpr int ConnectTimeoutMs = 5000;
    // Received bytes held for the reader before the connection stops reading from the server.
    static constexpr qint64 InputLimit = 1 << 20;

    explicit NetSerialDevice(QObject* parent = nullptr);
    ~NetSerialDevice() override;

    // Network ports are named, never listed.
    [[nodiscard]] QStringList availablePorts() const override { return {}; }
    // On an open RFC 2217 port the new settings are sent to the server at once.
    void setLineSettings(const LineSettings& settings) override;
    [[nodiscard]] LineSettings lineSettings() const override { return m_settings; }
    bool open(QString* reason = nullptr) override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_link != nullptr; }
    [[nodiscard]] QByteArray read(qint64 maxCount) override;
    // Stamped in the connection's thread as they arrive.
    [[nodiscard]] QList<ReceivedBytes> readStamped(qint64 maxCount) override;
    [[nodiscard]] bool inputWaiting() const override;
    qint64 write(const QByteArray& bytes) override;
    bool startWrite(const QByteArray& bytes) override;
    [[nodiscard]] bool writing() const override { return m_writing; }
    bool modemSignals(ModemSignals& out) override;
    bool setRts(bool level) override;
    bool setDtr(bool level) override;
    // Only RFC 2217 carries the modem lines and a break (its set-control commands).
    [[nodiscard]] bool hasModemLines() const override;
    bool sendBreak(int ms, QString* reason = nullptr) override;

private:
    // A connection calls the handlers below while it is m_link.
    friend class NetConnection;
    // Queued from the connection's thread.
    void onInput();
    void onLines();
    void onDropped(const QString& reason);
    // A write begun by startWrite hands gensio what it takes now.
    void continueWrite();
    void finishWrite();

    std::unique_ptr<NetConnection> m_link;
    LineSettings m_settings;
    ModemSignals m_lines; // as last reported
    bool m_opening = false;
    // The write begun by startWrite.
    QByteArray m_output;
    qint64 m_written = 0;
    bool m_writing = false;
    QTimer m_writeBudget;
    QTimer m_breakEnd;
};
