#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QTime>
#include <QTimer>
// std
#include <algorithm>
#include <deque>
#include <functional>

class CaptureWindow;

// Gathers received bytes into blocks and appends them as "R" blocks; appends sent blocks; owns
// Paused and DataSaved. The pipeline knows no device: the port hands it what each port
// receives with the moment it arrived, and blocks are formed by those moments, not by when the
// bytes reach it. A block ends where the gap between the arrivals of two bytes exceeds the
// receive timeout, or when the line has been quiet that long; a stream that is never quiet is
// cut into blocks of at most MaxBlockBytes, or of what arrived within MaxBlockMs (also when no
// further byte comes). Rows of a long block are formatted and written to the store ahead,
// beyond its stored rows, while its bytes arrive; they become rows, and reach the recording,
// only when the block ends.
//
// In the two-port mode the second port's bytes form "S" blocks. When a port starts a block
// after a silence of more than half the receive timeout while the other port gathers a block
// whose last byte came before, that block ends there (the line turned): a request and its
// reply are blocks of their own however quickly they follow each other, while streams on both
// ports at once, whose bytes follow closer, are cut only by their quiet gaps. Blocks of both
// are stored in the order of their first bytes, stamped with the first byte's time.
class CapturePipeline : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxBlockBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxBlockMs = 1000;
    // Complete rows of a block being gathered that are written ahead together.
    static constexpr qint64 StagedRowsBatch = 256;

    explicit CapturePipeline(CaptureWindow& window, QObject* parent = nullptr);

    // Turns the two-port mode on (the second port's bytes form "S" blocks) or off; off, the
    // bytes still gathered of both ports become blocks at once.
    void setTwoPort(bool on);
    [[nodiscard]] bool twoPort() const { return m_twoPort; }
    // The clock of the time stamps (tests).
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }
    // The monotonic milliseconds of arrivals and of the time limits (tests); MonotonicMs() by
    // default, the clock devices stamp their bytes with.
    void setElapsedClock(std::function<qint64()> ms) { m_elapsedMs = std::move(ms); }
    [[nodiscard]] qint64 elapsedMs() const { return m_elapsedMs(); }
    // The limits of one received block (tests use small ones).
    void setBlockLimits(qsizetype maxBytes, qint64 maxMs);

    // Receive timeout in ms (0 is taken as the smallest timer period, 1 ms).
    void setReceiveTimeout(int ms);
    [[nodiscard]] int receiveTimeout() const { return m_timeoutMs; }
    // The quiet time that ends a block, as the timer runs it.
    [[nodiscard]] int timeoutPeriod() const { return std::max(1, m_timeoutMs); }

    // Bytes received on port 0 (the first) or 1, which arrived at arrivedMs (elapsedMs's
    // clock).
    void Receive(int port, const QByteArray& bytes, qint64 arrivedMs);
    // Whether a port's device holds bytes it has read but not yet handed to Receive (set by
    // the port's feed): while it does, the line has not been quiet, whatever the timers say.
    void setInputWaiting(int port, std::function<bool()> waiting);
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

    // While set (a data file is being opened), blocks that end wait; they are appended when
    // the hold ends.
    void setHoldAppends(bool hold);

Q_SIGNALS:
    // A block was appended; the views are enabled by the window.
    void blockAppended(char direction);
    // A received block was formed (the terminal view shows it).
    void blockReceived(const QByteArray& bytes);
    void pausedChanged(bool paused);

private:
    // Rows 1.. of a gathered block written ahead to the store (row 0, which holds the time
    // stamp, is written when the block ends). Valid while the store has not changed since.
    struct Staged
    {
        qint64 rows = 0; // rows 1..rows are written
        qint64 base = 0; // the store row that row 0 becomes
        quint64 generation = 0;
        bool failed = false; // writing ahead failed: the block is written when it ends
    };
    // What one port's received bytes go through.
    struct Inbound
    {
        QTimer timer; // the receive timeout
        QTimer limit; // the time limit of the gathered block
        QByteArray pending;
        qint64 firstMs = 0;       // arrival of the first pending byte
        qint64 lastMs = 0;        // arrival of the last byte received, pending or not
        bool heard = false;       // lastMs is set
        bool acrossPause = false; // pending since before a pause: joins the next bytes
        quint64 sequence = 0;     // the pending block's place in arrival order
        std::function<bool()> inputWaiting;
        Staged staged;
    };
    // A block that has ended and waits to be stored (behind an earlier block of the other
    // port, or while paused or held).
    struct Finished
    {
        quint64 sequence;
        QTime stamp;
        QByteArray bytes;
        int port;
        Staged staged;
    };

    void expire(int port);
    void limitExpired(int port);
    [[nodiscard]] bool inputWaiting(const Inbound& in) const
    {
        return in.inputWaiting && in.inputWaiting();
    }
    // Adds received bytes, which arrived at arrivedMs, to the pending ones.
    void gather(Inbound& in, QByteArrayView bytes, qint64 arrivedMs);
    // The pending bytes of a port end as one block at endMs.
    void endBlock(int port, qint64 endMs);
    // Writes the complete rows of a port's gathered block ahead, when it is the block that is
    // stored next.
    void stageRows(int port);
    // Stores the finished blocks no earlier pending block has to precede.
    void storeFinished();
    void appendReceived(const Finished& block);
    void appendBlockAt(const QByteArray& bytes, char direction, QTime stamp, const Staged& staged);
    // The local time of a moment of the elapsed clock.
    [[nodiscard]] QTime wallTime(qint64 ms) const;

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
