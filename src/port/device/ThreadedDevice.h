#pragma once

#include "port/device/SerialDevice.h"

// Qt
#include <QThread>
// std
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// A serial device whose work runs on a thread of its own. The inner device lives there: what
// it receives is read the moment it reports it and stamped with that moment, so a busy
// interface thread delays only the delivery of received bytes, never their time.
//
// Every operation runs on the device's thread while the caller waits. The inner device's
// signals reach this object's thread in the order they were emitted; after an operation that
// changes the device (open, close, writes, the output lines) those waiting are delivered
// before it returns, so that, as with a device on the caller's thread, afterOpen and the line
// levels have been handled when open() returns and a write that ends at once has reported.
//
// Received bytes wait for the reader; while the input is held, or beyond InboxLimit (a reader
// that stopped taking them), the inner device is not read until they are taken, and the far
// side is held back by the driver's buffers and the line's flow control instead of the
// program's memory growing. Bytes read after such a pause carry the moment they were read.
class ThreadedDevice : public SerialDevice
{
    Q_OBJECT
public:
    static constexpr qint64 InboxLimit = 16 << 20;

    // makeInner runs on the device's thread, so that all the inner device creates lives there.
    explicit ThreadedDevice(const std::function<std::unique_ptr<SerialDevice>()>& makeInner,
                            QObject* parent = nullptr);
    ~ThreadedDevice() override;

    [[nodiscard]] QStringList availablePorts() const override;
    void setLineSettings(const LineSettings& settings) override;
    [[nodiscard]] LineSettings lineSettings() const override { return m_settings; }
    bool open(QString* reason = nullptr) override;
    [[nodiscard]] bool busy() const override;
    [[nodiscard]] QString deniedGroup() const override;
    void close() override;
    [[nodiscard]] bool isOpen() const override;
    [[nodiscard]] QByteArray read(qint64 maxCount) override;
    [[nodiscard]] QList<ReceivedBytes> readStamped(qint64 maxCount) override;
    [[nodiscard]] bool inputWaiting() const override;
    void collectInput() override;
    void setInputHeld(bool held) override;
    qint64 write(const QByteArray& bytes) override;
    bool startWrite(const QByteArray& bytes) override;
    [[nodiscard]] bool writing() const override;
    bool modemSignals(ModemSignals& out) override;
    bool setRts(bool level) override;
    bool setDtr(bool level) override;
    [[nodiscard]] bool hasModemLines() const override;
    bool sendBreak(int ms, QString* reason = nullptr) override;

private:
    // Runs f on the device's thread and waits for it.
    template <typename F> void onDeviceThread(F&& f) const;
    // The same for an operation that changes the device; its signals follow before return.
    template <typename F> void change(F&& f);
    // Device thread: a signal for this object's thread, emitted there by emitter.
    void queueSignal(std::function<void()> emitter);
    // Device thread: moves what the inner device has received into the inbox while it has
    // room.
    void takeInput();
    // This object's thread: emits the queued signals in order.
    void deliverSignals();
    // Takes at most maxCount bytes from the inbox, in their parts.
    QList<ReceivedBytes> takeFromInbox(qint64 maxCount);
    void clearInbox();

    QThread m_thread;
    mutable QObject m_onThread; // lives on the device's thread: calls run in its context
    std::unique_ptr<SerialDevice> m_inner;
    LineSettings m_settings;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::deque<ReceivedBytes> m_inbox;
    qint64 m_inboxBytes = 0;
    bool m_inboxFull = false; // the inner device is not read until the inbox is taken
    bool m_held = false;      // the inner device is not read until released
    bool m_rxQueued = false;  // an rxChar waits among the signals
    std::deque<std::function<void()>> m_signals;
    bool m_deliveryPosted = false;
    // This object's thread only.
    bool m_delivering = false;
};
