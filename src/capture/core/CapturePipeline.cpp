#include "capture/core/CapturePipeline.h"

#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/Log.h"
#include "base/core/MonotonicClock.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

// Qt
#include <QDateTime>
// std
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// About 1 MiB of records per write.
constexpr qint64 kBatchRows = 4096;
constexpr qint64 kMiB = 1024 * 1024;

// Why storing stopped, which file, and how it goes on.
QString StopMessage(const StoreWriteError& error, bool recording, bool retrying)
{
    const QString& file = error.fileName();
    QString text;
    if (error.systemError() == 0)
        text = QStringLiteral("Záznam dosáhl nastavené maximální velikosti %1 MiB: %2")
                   .arg(error.boundBytes() / kMiB)
                   .arg(file);
    else if (error.systemError() == ENOSPC || error.systemError() == EDQUOT)
        text = QStringLiteral("Na disku není místo: ") + file;
    else
        text = QStringLiteral("Do souboru nelze zapisovat: %1 (%2)")
                   .arg(file, QString::fromLocal8Bit(std::strerror(error.systemError())));
    text += recording ? QStringLiteral("\r\nUkládání dat je pozastaveno, záznam komunikace v "
                                       "souboru končí posledním celým řádkem.")
                      : QStringLiteral("\r\nUkládání dat je pozastaveno.");
    text += retrying ? QStringLiteral("\r\nUkládání bude pokračovat samo, jakmile bude zápis "
                                      "opět možný.")
                     : QStringLiteral("\r\nUkládání bude pokračovat po spuštění sledování.");
    return text;
}

// Fills a record with one row of a block: head (empty after the first row), count, bytes.
void fillBlockRow(CaptureRecord& record, const QByteArray& head, qint64 count, const char* bytes,
                  int n)
{
    static const char digits[] = "0123456789ABCDEF";
    char* const text = record.text.data();
    char* out = text;
    std::memcpy(out, head.constData(), size_t(head.size()));
    out += head.size();
    *out++ = ',';
    char number[24];
    int len = 0;
    do {
        number[len++] = char('0' + count % 10);
        count /= 10;
    } while (count > 0);
    while (len > 0)
        *out++ = number[--len];
    // At most 14 + 1 + 20 + 40 * 3 = 155 characters fit the scratch space below; the text
    // is cut to 140 as for any row.
    char tail[kBytesPerRow * 3];
    char* t = tail;
    for (int i = 0; i < kBytesPerRow; ++i) {
        *t++ = ',';
        if (i < n) {
            const uchar b = uchar(bytes[i]);
            *t++ = digits[b >> 4];
            *t++ = digits[b & 15];
        }
    }
    const qsizetype room = kRowTextMax - (out - text);
    const qsizetype tailSize = std::min<qsizetype>(t - tail, room);
    std::memcpy(out, tail, size_t(tailSize));
    record.length = std::uint8_t((out - text) + tailSize);
}

// Local wall-clock time. The offset from UTC is looked up at most once a second: the C
// library's local-time conversion reads the zone file on every call.
QTime localNow()
{
    static bool known = false;
    static qint64 offsetRefreshed = 0;
    static qint64 offsetMs = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!known || now - offsetRefreshed >= 1000 || now < offsetRefreshed) {
        offsetMs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
        offsetRefreshed = now;
        known = true;
    }
    constexpr qint64 day = 24LL * 3600 * 1000;
    return QTime::fromMSecsSinceStartOfDay(int(((now + offsetMs) % day + day) % day));
}

// What the store holds at a gathered block's first row until the block ends.
const CaptureRecord kNoRow{};

} // namespace

CapturePipeline::CapturePipeline(CaptureWindow& window, QObject* parent)
    : QObject(parent), m_window(window), m_clock(localNow), m_elapsedMs(MonotonicMs)
{
    for (Inbound& in : m_in) {
        in.timer.setSingleShot(true);
        in.timer.setTimerType(Qt::PreciseTimer);
        in.timer.setInterval(timeoutPeriod());
        in.limit.setSingleShot(true);
        in.limit.setTimerType(Qt::PreciseTimer);
    }
    connect(&m_in[0].timer, &QTimer::timeout, this, &CapturePipeline::RCVTimeOutTimer);
    connect(&m_in[1].timer, &QTimer::timeout, this, &CapturePipeline::RCVTimeOut2Timer);
    for (int port : {0, 1})
        connect(&m_in[port].limit, &QTimer::timeout, this, [this, port] { limitExpired(port); });
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(StoreRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &CapturePipeline::retryStoringNow);
}

void CapturePipeline::setTwoPort(bool on)
{
    if (on == m_twoPort)
        return;
    if (!on && !m_paused) {
        // Both ports' gathered bytes become blocks now, in the order of their first bytes.
        const qint64 now = m_elapsedMs();
        for (int port : {0, 1})
            endBlock(port, now);
    }
    // Blocks left waiting (paused, held) are stored as they are.
    m_twoPort = false;
    storeFinished();
    m_twoPort = on;
}

void CapturePipeline::setReceiveTimeout(int ms)
{
    m_timeoutMs = std::clamp(ms, 0, 65535);
    // A zero interval would fire before the next chunk arrives; 1 ms is the smallest period.
    for (Inbound& in : m_in)
        in.timer.setInterval(timeoutPeriod());
}

void CapturePipeline::setBlockLimits(qsizetype maxBytes, qint64 maxMs)
{
    m_maxBlockBytes = std::max<qsizetype>(1, maxBytes);
    m_maxBlockMs = std::max<qint64>(1, maxMs);
}

void CapturePipeline::setInputWaiting(int port, std::function<bool()> waiting)
{
    m_in[port].inputWaiting = std::move(waiting);
}

void CapturePipeline::Receive(int port, const QByteArray& bytes, qint64 arrivedMs)
{
    if (bytes.isEmpty())
        return;
    Inbound& in = m_in[port];
    const qint64 timeout = timeoutPeriod();
    const auto dropPending = [&] {
        in.timer.stop();
        in.limit.stop();
        in.pending.clear();
        in.staged = {};
        in.acrossPause = false;
        in.lastMs = arrivedMs;
        in.heard = true;
    };
    if (m_paused) { // read and thrown away, with what was pending
        dropPending();
        return;
    }
    // The quiet time before these bytes ended the pending block, however late they come.
    const bool afterQuiet = !in.heard || arrivedMs - in.lastMs > timeout;
    if (afterQuiet && !in.acrossPause)
        endBlock(port, in.lastMs + timeout);
    in.acrossPause = false;
    // The line turned: this port starts a block after a silence longer than the gaps inside
    // a stream (half the timeout), and the other port's block, whose last byte came before,
    // ends here. Streams on both ports at once are cut only by their quiet gaps.
    const bool turned = !in.heard || arrivedMs - in.lastMs > timeout / 2;
    if (m_twoPort && turned && in.pending.isEmpty()) {
        const Inbound& other = m_in[1 - port];
        if (!other.pending.isEmpty() && other.lastMs <= arrivedMs)
            endBlock(1 - port, arrivedMs);
    }
    // Never more than the size limit pending: a full block is taken before the rest is added.
    for (qsizetype at = 0; at < bytes.size();) {
        if (m_paused) { // storing stopped: the rest goes as bytes received while paused do
            dropPending();
            return;
        }
        const qsizetype n = std::min(bytes.size() - at, m_maxBlockBytes - in.pending.size());
        gather(in, QByteArrayView(bytes).sliced(at, n), arrivedMs);
        at += n;
        if (in.pending.size() >= m_maxBlockBytes)
            endBlock(port, arrivedMs);
    }
    in.lastMs = arrivedMs;
    in.heard = true;
    if (!in.pending.isEmpty() && arrivedMs - in.firstMs >= m_maxBlockMs)
        endBlock(port, arrivedMs);
    if (m_paused) {
        dropPending();
        return;
    }
    // The quiet time counts from the arrival.
    const qint64 now = m_elapsedMs();
    in.timer.start(int(std::clamp<qint64>(arrivedMs + timeout - now, 0, timeout)));
    if (in.pending.isEmpty())
        return;
    if (!in.limit.isActive())
        in.limit.start(int(std::clamp<qint64>(in.firstMs + m_maxBlockMs - now, 0, m_maxBlockMs)));
    stageRows(port);
}

void CapturePipeline::gather(Inbound& in, QByteArrayView bytes, qint64 arrivedMs)
{
    if (in.pending.isEmpty()) {
        in.firstMs = arrivedMs;
        in.sequence = ++m_sequence;
        in.staged = {};
    }
    // Grown in place: QByteArray's own growth copies into a new buffer and holds both for a
    // moment, twice the memory of a large block.
    const qsizetype needed = in.pending.size() + bytes.size();
    if (needed > in.pending.capacity())
        in.pending.reserve(std::max(needed, std::min(2 * in.pending.capacity(), m_maxBlockBytes)));
    in.pending.append(bytes);
}

void CapturePipeline::RCVTimeOutTimer()
{
    expire(0);
}

void CapturePipeline::RCVTimeOut2Timer()
{
    expire(1);
}

void CapturePipeline::expire(int port)
{
    Inbound& in = m_in[port];
    in.timer.stop();
    if (m_paused || in.pending.isEmpty())
        return;
    // Bytes read but not yet handed over arrived within the quiet time or not: their arrival
    // decides when they come.
    if (inputWaiting(in))
        return;
    endBlock(port, std::min(m_elapsedMs(), in.lastMs + timeoutPeriod()));
}

void CapturePipeline::limitExpired(int port)
{
    Inbound& in = m_in[port];
    if (m_paused || in.pending.isEmpty())
        return;
    const qint64 due = in.firstMs + m_maxBlockMs;
    const qint64 now = m_elapsedMs();
    if (now < due) {
        in.limit.start(int(due - now));
        return;
    }
    // Bytes waiting to be handed over decide by their arrival; Receive starts the limit again.
    if (!inputWaiting(in))
        endBlock(port, due);
}

void CapturePipeline::endBlock(int port, qint64 endMs)
{
    Inbound& in = m_in[port];
    if (in.pending.isEmpty())
        return;
    in.timer.stop();
    in.limit.stop();
    const QTime stamp = wallTime(twoPort() ? in.firstMs : endMs);
    m_finished.push_back({in.sequence, stamp, std::exchange(in.pending, QByteArray()), port,
                          std::exchange(in.staged, Staged{})});
    storeFinished();
}

void CapturePipeline::stageRows(int port)
{
    Inbound& in = m_in[port];
    Staged& staged = in.staged;
    // Only the block stored next can have its rows right after the stored ones; nothing is
    // written while a data file replaces the store.
    if (staged.failed || m_hold || !m_finished.empty())
        return;
    const Inbound& other = m_in[1 - port];
    if (twoPort() && !other.pending.isEmpty() && other.sequence < in.sequence)
        return;
    CaptureStore& store = m_window.store();
    if (!stagedValid(staged))
        staged.rows = 0; // something was stored meanwhile: written ahead again
    const qint64 completeRows = in.pending.size() / kBytesPerRow;
    if (completeRows - 1 - staged.rows < StagedRowsBatch)
        return;
    // Row 0 stays a record that is no row until the block ends with its time stamp.
    bool written = staged.rows > 0 || store.stage(0, &kNoRow, 1);
    if (staged.rows == 0)
        staged.base = store.rowCount();
    const QByteArray noHead;
    std::vector<CaptureRecord> batch;
    batch.reserve(size_t(std::min<qint64>(completeRows - 1 - staged.rows, kBatchRows)));
    for (qint64 r = staged.rows + 1; written && r < completeRows; ++r) {
        fillBlockRow(batch.emplace_back(), noHead, (r + 1) * kBytesPerRow,
                     in.pending.constData() + r * kBytesPerRow, kBytesPerRow);
        if (qint64(batch.size()) == kBatchRows || r + 1 == completeRows) {
            written =
                store.stage(r + 1 - qint64(batch.size()), batch.data(), qsizetype(batch.size()));
            batch.clear();
        }
    }
    if (!written) {
        // The block is written whole when it ends, where a failure is reported.
        staged = Staged{};
        staged.failed = true;
        return;
    }
    staged.rows = completeRows - 1;
    staged.generation = store.generation();
}

void CapturePipeline::storeFinished()
{
    while (!m_paused && !m_hold && !m_finished.empty()) {
        // The waiting blocks of each port are in arrival order; the earliest of both goes
        // first, unless a block still being gathered began before it.
        auto next = std::min_element(
            m_finished.begin(), m_finished.end(),
            [](const Finished& a, const Finished& b) { return a.sequence < b.sequence; });
        const bool earlierGathering =
            twoPort() && std::any_of(std::begin(m_in), std::end(m_in), [&](const Inbound& in) {
                return !in.pending.isEmpty() && in.sequence < next->sequence;
            });
        if (earlierGathering)
            return;
        const Finished block = std::move(*next);
        m_finished.erase(next);
        appendReceived(block);
    }
}

void CapturePipeline::appendReceived(const Finished& block)
{
    if (appendBlockAt(block.bytes, block.port == 0 ? 'R' : 'S', block.stamp, block.staged) &&
        block.port == 0)
        Q_EMIT blockReceived(block.bytes);
}

QTime CapturePipeline::wallTime(qint64 ms) const
{
    constexpr qint64 day = 24LL * 3600 * 1000;
    const qint64 ago = std::clamp<qint64>(m_elapsedMs() - ms, -day, day);
    return m_clock().addMSecs(int(-ago));
}

void CapturePipeline::setHoldAppends(bool hold)
{
    m_hold = hold;
    storeFinished();
}

void CapturePipeline::flush()
{
    if (m_paused || m_hold)
        return;
    // In the two-port mode the blocks are then stored in the order of their first bytes.
    const qint64 now = m_elapsedMs();
    for (int port : {0, 1})
        endBlock(port, now);
}

void CapturePipeline::setPaused(bool paused)
{
    if (!paused)
        m_stopAnnounced = false; // the user resumed: a new stop is told again
    changePaused(paused);
}

void CapturePipeline::changePaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    // Bytes pending at the pause join the bytes that come after it (unless those come while
    // paused, and both are thrown away).
    for (Inbound& in : m_in)
        in.acrossPause = paused && !in.pending.isEmpty();
    if (!paused && !m_stopMessage.isEmpty()) {
        m_stopMessage.clear();
        m_resumedAfterStop = true;
        m_retryTimer.stop();
    }
    Q_EMIT pausedChanged(paused);
    // Told first: a waiting block that cannot be stored pauses the capture again.
    storeFinished();
}

void CapturePipeline::setMaxStoreMiB(qint64 mib)
{
    m_maxStoreMiB = std::clamp<qint64>(mib, 0, ProgramOptions::kMaxStoreMiB);
}

qint64 CapturePipeline::maxStoreBytes() const
{
    return (m_maxStoreMiB >= 0 ? m_maxStoreMiB : ProgramOptions::Current().maxStoreMiB()) * kMiB;
}

void CapturePipeline::setRetryStoring(bool on)
{
    m_retryStoring = on;
    if (!on)
        m_retryTimer.stop();
    else if (!m_stopMessage.isEmpty())
        m_retryTimer.start();
}

void CapturePipeline::stopStoring(const StoreWriteError& error)
{
    CaptureStore& store = m_window.store();
    m_stopMessage = StopMessage(error, store.recording(), m_retryStoring);
    m_stopByBound = error.systemError() == 0;
    m_resumedAfterStop = false;
    changePaused(true);
    if (m_retryStoring)
        m_retryTimer.start();
    if (m_stopAnnounced)
        return;
    m_stopAnnounced = true;
    Diag::Log(LogKind::Error, MessageText(m_stopMessage).replace(u'\n', u' '));
    Q_EMIT storingStopped(m_stopMessage);
}

void CapturePipeline::retryStoringNow()
{
    if (!m_paused || m_stopMessage.isEmpty())
        return;
    const CaptureStore& store = m_window.store();
    const qint64 bound = maxStoreBytes();
    // A full store stays full until it is cleared or the bound is raised.
    if (m_stopByBound && bound > 0 && (store.rowCount() + 1) * kRecordSize > bound) {
        m_retryTimer.start();
        return;
    }
    changePaused(false);
}

void CapturePipeline::prepareStore(qint64 blockRows)
{
    CaptureStore& store = m_window.store();
    const qint64 bound = maxStoreBytes();
    RowSink* sink = store.recordingSink();
    const bool splitting = bound > 0 && sink && sink->splitsFiles();
    // A split recording's block goes whole into its file, whatever the bound.
    store.setMaxBytes(splitting ? 0 : bound);
    if (splitting && store.rowCount() > 0) {
        bool nextFile = sink == m_lastSink && sink->fileSerial() != m_lastFileSerial;
        if (!nextFile && (store.rowCount() + blockRows) * kRecordSize > bound) {
            sink->startNextFile();
            nextFile = true;
        }
        if (nextFile) { // the rows of the earlier files are in those files
            clearCapture();
            Q_EMIT storeClearedForSplit();
        }
    }
    m_lastSink = store.recordingSink();
    m_lastFileSerial = m_lastSink ? m_lastSink->fileSerial() : 0;
}

void CapturePipeline::AppendBlock(const QByteArray& bytes, char direction)
{
    appendBlockAt(bytes, direction, m_clock(), Staged{});
}

bool CapturePipeline::stagedValid(const Staged& staged) const
{
    const CaptureStore& store = m_window.store();
    return staged.rows > 0 && staged.generation == store.generation() &&
           staged.base == store.rowCount();
}

qint64 CapturePipeline::commitStaged(const Staged& staged, const QByteArray& head,
                                     const QByteArray& bytes, qint64 hiddenRows)
{
    if (hiddenRows <= 1 || !stagedValid(staged))
        return 0;
    CaptureStore& store = m_window.store();
    CaptureRecord first;
    fillBlockRow(first, head, kBytesPerRow, bytes.constData(), kBytesPerRow);
    if (!store.stage(0, &first, 1))
        return 0;
    const qint64 rows = 1 + std::min(staged.rows, hiddenRows - 1);
    store.commitStaged(rows);
    return rows;
}

bool CapturePipeline::appendBlockAt(const QByteArray& bytes, char direction, QTime stamp,
                                    const Staged& staged)
{
    if (bytes.isEmpty())
        return true;
    CaptureWindow& w = m_window;
    CaptureStore& store = w.store();
    const qint64 blockRows = (bytes.size() + kBytesPerRow - 1) / kBytesPerRow;
    prepareStore(blockRows);
    m_dataSaved = false;

    if (w.viewRowCount() >= CaptureWindow::WindowSize)
        w.ScrollTo(store.rowCount() - 1, true);

    int current;
    const bool initialRow = w.viewRowCount() == 1 && store.rowCount() == 0 && w.row(0).cellEmpty(0);
    if (initialRow) {
        current = 0;
        w.row(0).clear();
    } else {
        current = w.addRow();
    }

    // Only the rows that end up in the window become view rows; a longer block goes to the
    // store row by row without ever growing the views beyond the window.
    const qint64 surplus = std::max<qint64>(0, current + blockRows - CaptureWindow::WindowSize);
    const int dropOld = int(std::min<qint64>(surplus, current));
    if (dropOld > 0) {
        w.RemoveRows(0, dropOld);
        w.setTopRow(w.TopRow() + dropOld);
        current -= dropOld;
    }
    const qint64 hiddenRows = surplus - dropOld;

    const QByteArray head =
        QByteArray(1, direction) + '-' + Conv::TimeStampText(stamp, u':', u'.').toLatin1();
    const QByteArray noHead;
    // Rows that never show go to the store in batches of whole records.
    std::vector<CaptureRecord> batch;
    batch.reserve(size_t(std::min<qint64>(hiddenRows, kBatchRows)));
    const auto flush = [&] {
        store.append(batch.data(), qsizetype(batch.size()));
        w.setTopRow(w.TopRow() + qint64(batch.size()));
        batch.clear();
    };
    const qint64 storedBefore = store.rowCount();
    // The rows stored before an error stay, and the views show exactly those rows again.
    const auto restoreWindow = [&] {
        w.refill();
        w.SetScrollRange(store.rowCount() - CaptureWindow::WindowSize); // ignored below 100 rows
        if (store.rowCount() > storedBefore)
            Q_EMIT blockAppended(direction);
    };
    try {
        // Rows written ahead while the block was gathered are stored as they are, with the
        // first row now that its time stamp is known; only the rows that never show.
        const qint64 firstRow = commitStaged(staged, head, bytes, hiddenRows);
        w.setTopRow(w.TopRow() + firstRow);
        for (qint64 r = firstRow; r < blockRows; ++r) {
            const qint64 offset = r * kBytesPerRow;
            const int n = int(std::min<qint64>(kBytesPerRow, bytes.size() - offset));
            const qint64 count = offset + n;
            const QByteArray& rowHead = r == 0 ? head : noHead;
            if (r < hiddenRows) {
                fillBlockRow(batch.emplace_back(), rowHead, count, bytes.constData() + offset, n);
                if (qint64(batch.size()) == kBatchRows || r + 1 == hiddenRows)
                    flush();
                continue;
            }
            CaptureRecord record;
            fillBlockRow(record, rowHead, count, bytes.constData() + offset, n);
            if (r > hiddenRows)
                current = w.addRow();
            w.row(current).setBlockRow(r == 0 ? QString::fromLatin1(head) : QString(), count,
                                       bytes.constData() + offset, n);
            w.StoreRow(record);
        }
    } catch (const StoreWriteError& e) {
        restoreWindow();
        // Every stored row is in the recording as well.
        m_dataSaved = store.recording();
        stopStoring(e);
        return false;
    } catch (...) {
        restoreWindow();
        throw;
    }

    if (store.recording())
        m_dataSaved = true;
    w.trimToWindow();
    w.SetScrollRange(store.rowCount() - CaptureWindow::WindowSize); // ignored below 100 rows
    Q_EMIT w.rowsChanged();
    Q_EMIT w.scrollChanged();
    if (m_autoScroll)
        w.setCursor(w.viewRowCount() - 1, kViewColumns - 1);
    Q_EMIT blockAppended(direction);
    Q_EMIT blockStored(direction, bytes, stamp);
    if (m_resumedAfterStop) {
        m_resumedAfterStop = false;
        m_stopAnnounced = false;
        Diag::Log(LogKind::Info, QStringLiteral("Ukládání dat pokračuje."));
        Q_EMIT storingResumed();
    }
    return true;
}

void CapturePipeline::clearCapture()
{
    m_dataSaved = true;
    m_window.store().clear();
    m_window.reset();
    m_window.SetScrollRange(0);
}
