#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
// std
#include <deque>

// The four input lines, read from the open port at one moment.
struct ModemSignals
{
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool dcd = false;
    bool operator==(const ModemSignals&) const = default;
};

// Line parameters by the names the program shows ("9600", "8", "1", "None", "None").
struct LineSettings
{
    QString port = QStringLiteral("COM1");
    QString baudRate = QStringLiteral("9600");
    QString dataBits = QStringLiteral("8");
    QString stopBits = QStringLiteral("1");
    QString parity = QStringLiteral("None");
    QString flowControl = QStringLiteral("None");
    bool operator==(const LineSettings&) const = default;
};

// Received bytes and the moment they arrived (MonotonicMs()); -1 when the device does not know
// it, and the moment they are read stands for it.
struct ReceivedBytes
{
    QByteArray bytes;
    qint64 arrivedMs = -1;
};

// Takes at most maxCount bytes from the front of queue in the parts they arrived in, the last
// one split where maxCount ends; queued, the bytes the queue holds, drops by as many.
[[nodiscard]] QList<ReceivedBytes> TakeReceived(std::deque<ReceivedBytes>& queue, qint64& queued,
                                                qint64 maxCount);
// The bytes of the parts, one after another.
[[nodiscard]] QByteArray JoinReceived(const QList<ReceivedBytes>& parts);

// The time a write of count bytes is given to complete.
[[nodiscard]] constexpr qint64 WriteBudgetMs(qint64 count)
{
    return 1000 + 100 * count;
}

// The whole of the program's use of a serial port. Every signal is delivered on the
// user-interface thread, one at a time.
class SerialDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The ports present on the system, sorted by name.
    [[nodiscard]] virtual QStringList availablePorts() const = 0;
    // Values set while open take effect at the latest at the next open.
    virtual void setLineSettings(const LineSettings& settings) = 0;
    [[nodiscard]] virtual LineSettings lineSettings() const = 0;
    // Opens for exclusive use; on failure returns false with a reason, short and in Czech,
    // that says which failure it was (busy, no such device, no serial port, no access, a
    // server that refuses or does not answer). Emits afterOpen, then the CTS, DSR and DCD
    // levels as change signals. Opening an open port does nothing.
    virtual bool open(QString* reason = nullptr) = 0;
    // After a failed open: whether another program holds the device (has it open or holds
    // its lock).
    [[nodiscard]] virtual bool busy() const { return false; }
    // After an open refused because the user may not use the device: the group that owns
    // it. Empty otherwise.
    [[nodiscard]] virtual QString deniedGroup() const { return {}; }
    // Reports CTS, DSR and DCD off, releases the device, emits afterClose. Closing a closed
    // port does nothing.
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    // The bytes already received, at most maxCount; never waits.
    [[nodiscard]] virtual QByteArray read(qint64 maxCount) = 0;
    // The same in the parts they arrived in, each with its arrival. By default one part read
    // now, without a stamp.
    [[nodiscard]] virtual QList<ReceivedBytes> readStamped(qint64 maxCount)
    {
        return {{read(maxCount), -1}};
    }
    // Bytes have arrived that rxChar announced or is about to announce and nobody has read yet
    // (a device that reads on a thread of its own).
    [[nodiscard]] virtual bool inputWaiting() const { return false; }
    // Takes in what the driver holds for the open port now, so that rxChar for it follows
    // before this returns or is already due (the program ends and stores what arrived).
    virtual void collectInput() {}
    // While held, a device that reads on a thread of its own stops reading, so that the far
    // side waits once the driver's buffers are full (its reader takes nothing meanwhile).
    virtual void setInputHeld(bool held) { Q_UNUSED(held); }
    // Waits until written or 1000 ms + 100 ms per byte have passed; returns the count written.
    virtual qint64 write(const QByteArray& bytes) = 0;
    // Starts writing all bytes in one write and returns without waiting; false, with nothing
    // written, when the port is closed or a write is still going on. writeFinished follows
    // once every byte is out, 1000 ms + 100 ms per byte have passed or the port closed. This
    // default, for devices whose write never waits, writes at once and reports before it
    // returns.
    virtual bool startWrite(const QByteArray& bytes);
    [[nodiscard]] virtual bool writing() const { return false; }
    // Returns false when the lines cannot be read.
    virtual bool modemSignals(ModemSignals& out) = 0;
    virtual bool setRts(bool level) = 0;
    virtual bool setDtr(bool level) = 0;

    // Whether the open port has modem lines. Without them (a pseudo-terminal, a raw network
    // port) setRts and setDtr change nothing; the levels are kept for the next port.
    [[nodiscard]] virtual bool hasModemLines() const { return true; }
    // Holds the transmit line in break for ms milliseconds without waiting for its end. False,
    // with the reason, when the port is closed or its device cannot carry a break. This
    // default is for devices that cannot.
    virtual bool sendBreak(int ms, QString* reason = nullptr);

Q_SIGNALS:
    void afterOpen();
    void afterClose();
    // count (at least 1) bytes are waiting in the input queue.
    void rxChar(qint64 count);
    void ctsChanged(bool level);
    void dsrChanged(bool level);
    void dcdChanged(bool level);
    void ring();
    void txStarted();
    void txEmpty();
    // A write begun by startWrite ended; written is the count that went out.
    void writeFinished(qint64 written);
    // The device went away while open (for instance an unplugged USB adapter); the port is
    // already closed when this is emitted.
    void hangUp(const QString& reason);

protected:
    // A refused break: the reason, and false.
    static bool refuseBreak(QString* reason, const QString& why)
    {
        if (reason)
            *reason = why;
        return false;
    }
    [[nodiscard]] static QString notOpenReason() { return QStringLiteral("Port není otevřen."); }

    // Emits the CTS, DSR and DCD signals: every one, or only those that differ from before;
    // emits ring() when Ring rises from before to now.
    void reportInputLines(const ModemSignals& now) { reportInputLines(now, now, true); }
    void reportInputLines(const ModemSignals& before, const ModemSignals& now, bool all = false)
    {
        if (all || before.cts != now.cts)
            Q_EMIT ctsChanged(now.cts);
        if (all || before.dsr != now.dsr)
            Q_EMIT dsrChanged(now.dsr);
        if (all || before.dcd != now.dcd)
            Q_EMIT dcdChanged(now.dcd);
        if (!before.ring && now.ring)
            Q_EMIT ring();
    }
};
