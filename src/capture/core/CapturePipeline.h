#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QTime>
#include <QTimer>
// std
#include <functional>

class CaptureWindow;
class SerialDevice;

// Gathers received bytes until the line has been quiet for the receive timeout and appends
// them as one "R" block; appends sent blocks; owns Paused and DataSaved. A stream that is never
// quiet is cut into blocks of at most MaxBlockBytes, or of what was gathered in MaxBlockMs.
class CapturePipeline : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxBlockBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxBlockMs = 1000;

    explicit CapturePipeline(CaptureWindow& window, QObject* parent = nullptr);

    // The device whose rxChar feeds ComPortRxChar (not owned; may be null).
    void setDevice(SerialDevice* device);
    // The clock of the time stamps (tests).
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }
    // The monotonic milliseconds that measure how long a block has been gathered (tests).
    void setElapsedClock(std::function<qint64()> ms) { m_elapsedMs = std::move(ms); }
    // The limits of one received block (tests use small ones).
    void setBlockLimits(qsizetype maxBytes, qint64 maxMs);

    // Receive timeout in ms (0 is taken as the smallest timer period, 1 ms).
    void setReceiveTimeout(int ms);
    [[nodiscard]] int receiveTimeout() const { return m_timeoutMs; }
    QTimer& RCVTimeOut() { return m_timer; }

    void ComPortRxChar(qint64 count);
    void RCVTimeOutTimer();
    // Appends a non-empty block, direction 'R' or 'S'.
    void AppendBlock(const QByteArray& bytes, char direction);

    [[nodiscard]] const QByteArray& PendingBytes() const { return m_pending; }
    [[nodiscard]] bool Paused() const { return m_paused; }
    void setPaused(bool paused);
    [[nodiscard]] bool DataSaved() const { return m_dataSaved; }
    void setDataSaved(bool saved) { m_dataSaved = saved; }
    void setAutoScroll(bool on) { m_autoScroll = on; }
    [[nodiscard]] bool autoScroll() const { return m_autoScroll; }

    // The capture part of the clear action: store emptied, one empty row, DataSaved true.
    void clearCapture();

    // While set (a data file is being opened), expiries keep their bytes pending; they are
    // appended when the hold ends.
    void setHoldAppends(bool hold);

Q_SIGNALS:
    // A block was appended; the views are enabled by the window.
    void blockAppended(char direction);
    // A received block was formed (the terminal view shows it).
    void blockReceived(const QByteArray& bytes);
    void pausedChanged(bool paused);

private:
    // Adds received bytes to the pending ones.
    void gather(QByteArrayView bytes);
    // Takes the pending bytes as one received block.
    void appendPending();

    CaptureWindow& m_window;
    SerialDevice* m_device = nullptr;
    QMetaObject::Connection m_rxConnection;
    std::function<QTime()> m_clock;
    std::function<qint64()> m_elapsedMs;
    QTimer m_timer;
    QByteArray m_pending;
    qint64 m_pendingSince = 0;
    qsizetype m_maxBlockBytes = MaxBlockBytes;
    qint64 m_maxBlockMs = MaxBlockMs;
    int m_timeoutMs = 20;
    bool m_paused = false;
    bool m_dataSaved = true;
    bool m_autoScroll = true;
    bool m_hold = false;
};
