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
class RowSink;
class StoreWriteError;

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
//
// When the store or the recording file does not take a block whole (a full disk, any write
// error) or the store reaches its bound, both files end on their last whole row, the capture
// pauses and storingStopped tells why, once. Storing goes on when the capture is resumed, or,
// with retryStoring, by itself: every StoreRetryMs the capture runs again, and the next block
// stored whole ends the stop (a block that fails again pauses it silently). With a split
// recording the bound does not stop storing: the store then holds the current file's rows
// only, cleared at each split, and a block that would take it past the bound begins the next
// file first (a block is never divided between files).
class CapturePipeline : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxBlockBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxBlockMs = 1000;
    static constexpr int StoreRetryMs = 3000;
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
    QTimer& RCVTimeOut() { return m_in[0].timer; }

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
    // The user's pause and resume. Resuming also ends a stop of storing.
    void setPaused(bool paused);

    // The store's bound for this run in MiB (the command line), instead of the program setting
    // "Maximální velikost záznamu"; 0 = no bound.
    void setMaxStoreMiB(qint64 mib);
    // The bound in force in bytes; 0 = none.
    [[nodiscard]] qint64 maxStoreBytes() const;
    // Storing goes on by itself after a stop (unattended runs).
    void setRetryStoring(bool on);
    [[nodiscard]] bool retryStoring() const { return m_retryStoring; }
    QTimer& storeRetryTimer() { return m_retryTimer; }
    // The message of the stop of storing in force; empty while storing runs.
    [[nodiscard]] const QString& storingStoppedMessage() const { return m_stopMessage; }
    [[nodiscard]] bool DataSaved() const { return m_dataSaved; }
    void setDataSaved(bool saved) { m_dataSaved = saved; }
    void setAutoScroll(bool on) { m_autoScroll = on; }
    [[nodiscard]] bool autoScroll() const { return m_autoScroll; }

    // The capture part of the clear action: store emptied, one empty row, DataSaved true.
    void clearCapture();

    // While set (a data file is being opened), blocks that end wait; they are appended when
    // the hold ends.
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
    // Storing stopped and the capture paused (pausedChanged came first). The message names the
    // file and why, its lines separated by "\r\n"; it is also in the application log. Given
    // once per stop: with retryStoring, not again until a block was stored.
    void storingStopped(const QString& message);
    // After a stop, a block was stored whole again.
    void storingResumed();
    // The store was emptied for the next file of a split recording (a bound is set): marks
    // and other places in the store no longer hold.
    void storeClearedForSplit();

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
    [[nodiscard]] static bool inputWaiting(const Inbound& in)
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
    // Returns whether the block was stored whole.
    bool appendBlockAt(const QByteArray& bytes, char direction, QTime stamp, const Staged& staged);
    // Whether rows were written ahead and the store has not changed since.
    [[nodiscard]] bool stagedValid(const Staged& staged) const;
    // Stores the staged rows of a block as its first rows, when they are still valid: the count
    // of its rows stored, 0 when it is written as a whole.
    qint64 commitStaged(const Staged& staged, const QByteArray& head, const QByteArray& bytes,
                        qint64 hiddenRows);
    // The local time of a moment of the elapsed clock.
    [[nodiscard]] QTime wallTime(qint64 ms) const;
    // Before a block of blockRows rows: the bound for it, and the next file of a split
    // recording with the store cleared when due.
    void prepareStore(qint64 blockRows);
    void changePaused(bool paused);
    void stopStoring(const StoreWriteError& error);
    void retryStoringNow();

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

    qint64 m_maxStoreMiB = -1; // -1: the program setting
    bool m_retryStoring = false;
    QTimer m_retryTimer;
    QString m_stopMessage;
    bool m_stopByBound = false;
    // The stop was told; with retrying, not again until a block is stored.
    bool m_stopAnnounced = false;
    // Storing runs again after a stop; the next whole block ends it.
    bool m_resumedAfterStop = false;
    // The recording and its file when the last block was stored (a split since then clears
    // the store when a bound is set).
    const RowSink* m_lastSink = nullptr;
    quint64 m_lastFileSerial = 0;
};
