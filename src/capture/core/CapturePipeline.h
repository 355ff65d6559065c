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
// them as one "R" block; appends sent blocks; owns Paused and DataSaved.
class CapturePipeline : public QObject
{
    Q_OBJECT
public:
    explicit CapturePipeline(CaptureWindow& window, QObject* parent = nullptr);

    // The device whose rxChar feeds ComPortRxChar (not owned; may be null).
    void setDevice(SerialDevice* device);
    // The clock of the time stamps (tests).
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }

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
    CaptureWindow& m_window;
    SerialDevice* m_device = nullptr;
    QMetaObject::Connection m_rxConnection;
    std::function<QTime()> m_clock;
    QTimer m_timer;
    QByteArray m_pending;
    int m_timeoutMs = 20;
    bool m_paused = false;
    bool m_dataSaved = true;
    bool m_autoScroll = true;
    bool m_hold = false;
};
