#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QTime>
#include <QTimer>
// std
#include <deque>
#include <functional>

class CaptureWindow;

// Gathers received bytes until the line has been quiet for the receive timeout and appends
// them as one "R" block; appends sent blocks; owns Paused and DataSaved. A stream that is never
// quiet is cut into blocks of at most MaxBlockBytes, or of what was gathered in MaxBlockMs.
// In the two-port mode the second port's bytes form "S" blocks by a timer of their own; the
// blocks of the two are then stored in the order of their first bytes, stamped with the first
// byte's time. The pipeline knows no device: the port hands it what each port receives.
class CapturePipeline : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxBlockBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxBlockMs = 1000;

    explicit CapturePipeline(CaptureWindow& window, QObject* parent = nullptr);

    // Turns the two-port mode on (the second port's bytes form "S" blocks) or off; off, the
    // bytes still gathered of both ports become blocks at once.
    void setTwoPort(bool on);
    [[nodiscard]] bool twoPort() const { return m_twoPort; }
    // The clock of the time stamps (tests).
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }
    // The monotonic milliseconds of arrivals and of how long a block has been gathered (tests).
    void setElapsedClock(std::function<qint64()> ms) { m_elapsedMs = std::move(ms); }
    [[nodiscard]] qint64 elapsedMs() const { return m_elapsedMs(); }
    // The limits of one received block (tests use small ones).
    void setBlockLimits(qsizetype maxBytes, qint64 maxMs);

    // Receive timeout in ms (0 is taken as the smallest timer period, 1 ms).
    void setReceiveTimeout(int ms);
    [[nodiscard]] int receiveTimeout() const { return m_timeoutMs; }
    QTimer& RCVTimeOut() { return m_in[0].timer; }

    // Bytes received on port 0 (the first) or 1, which arrived at arrivedMs (elapsedMs's
    // clock): the port's receive timer restarts from that moment.
    void Receive(int port, const QByteArray& bytes, qint64 arrivedMs);
    void RCVTimeOutTimer();
    // The expiry of the second port's timer.
    void RCVTimeOut2Timer();
    // Appends a non-empty block, direction 'R' or 'S'.
    void AppendBlock(const QByteArray& bytes, char direction);

    [[nodiscard]] const QByteArray& PendingBytes() const { return m_in[0].pending; }
    // No received byte waits to be stored (of either port).
    [[nodiscard]] bool idle() const
    {
        return m_in[0].pending.isEmpty() && m_in[1].pending.isEmpty() && m_finished.empty();
    }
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
    // The received bytes gathered so far become their blocks now, without waiting for the
    // receive timeout (the program ends). Nothing happens while paused or held.
    void flush();

Q_SIGNALS:
    // A block was appended; the views are enabled by the window.
    void blockAppended(char direction);
    // A received block was formed (the terminal view shows it).
    void blockReceived(const QByteArray& bytes);
    // A block of either direction was stored whole, with its time stamp.
    void blockStored(char direction, const QByteArray& bytes, QTime stamp);
    void pausedChanged(bool paused);

private:
    // What one port's received bytes go through.
    struct Inbound
    {
        QTimer timer;
        QByteArray pending;
        qint64 pendingSince = 0;
        // Two-port mode: the first pending byte's time and its place in arrival order.
        QTime firstByte;
        quint64 sequence = 0;
    };
    // A two-port block that waits for an earlier block of the other port.
    struct Finished
    {
        quint64 sequence;
        QTime stamp;
        QByteArray bytes;
        int port;
    };

    void expire(int port);
    // Adds received bytes, which arrived at arrivedMs, to the pending ones.
    void gather(Inbound& in, QByteArrayView bytes, qint64 arrivedMs);
    // Takes the pending bytes as one received block.
    void appendPending(int port);
    // Stores the finished blocks no earlier pending block has to precede.
    void storeFinished();
    void appendReceived(const QByteArray& block, int port, QTime stamp);
    void appendBlockAt(const QByteArray& bytes, char direction, QTime stamp);

    CaptureWindow& m_window;
    Inbound m_in[2];
    std::deque<Finished> m_finished;
    quint64 m_sequence = 0;
    std::function<QTime()> m_clock;
    std::function<qint64()> m_elapsedMs;
    qsizetype m_maxBlockBytes = MaxBlockBytes;
    qint64 m_maxBlockMs = MaxBlockMs;
    int m_timeoutMs = 20;
    bool m_paused = false;
    bool m_dataSaved = true;
    bool m_autoScroll = true;
    bool m_hold = false;
    bool m_twoPort = false;
};
