#include "capture/core/CapturePipeline.h"

#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Conversions.h"
#include "port/core/SerialDevice.h"

// Qt
#include <QDateTime>
// std
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// About 1 MiB of records per write.
constexpr qint64 kBatchRows = 4096;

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

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CapturePipeline::CapturePipeline(CaptureWindow& window, QObject* parent)
    : QObject(parent), m_window(window), m_clock(localNow), m_elapsedMs(steadyMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_timeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &CapturePipeline::RCVTimeOutTimer);
}

void CapturePipeline::setDevice(SerialDevice* device)
{
    disconnect(m_rxConnection);
    m_device = device;
    if (device)
        m_rxConnection =
            connect(device, &SerialDevice::rxChar, this, &CapturePipeline::ComPortRxChar);
}

void CapturePipeline::setReceiveTimeout(int ms)
{
    m_timeoutMs = std::clamp(ms, 0, 65535);
    // A zero interval would fire before the next chunk arrives; 1 ms is the smallest period.
    m_timer.setInterval(std::max(1, m_timeoutMs));
}

void CapturePipeline::setBlockLimits(qsizetype maxBytes, qint64 maxMs)
{
    m_maxBlockBytes = std::max<qsizetype>(1, maxBytes);
    m_maxBlockMs = std::max<qint64>(1, maxMs);
}

void CapturePipeline::ComPortRxChar(qint64 count)
{
    m_timer.start();
    const QByteArray bytes = m_device ? m_device->read(count) : QByteArray();
    if (m_paused) {
        m_pending.clear();
        return;
    }
    if (m_hold) { // kept whole until the hold ends
        gather(bytes);
        return;
    }
    // Never more than the size limit pending: a full block is taken before the rest is added.
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = std::min(bytes.size() - at, m_maxBlockBytes - m_pending.size());
        gather(QByteArrayView(bytes).sliced(at, n));
        at += n;
        if (m_pending.size() >= m_maxBlockBytes)
            appendPending();
    }
    if (!m_pending.isEmpty() && m_elapsedMs() - m_pendingSince >= m_maxBlockMs)
        appendPending();
}

void CapturePipeline::gather(QByteArrayView bytes)
{
    if (m_pending.isEmpty())
        m_pendingSince = m_elapsedMs();
    // Grown in place: QByteArray's own growth copies into a new buffer and holds both for a
    // moment, twice the memory of a large block.
    const qsizetype needed = m_pending.size() + bytes.size();
    if (needed > m_pending.capacity())
        m_pending.reserve(std::max(needed, std::min(2 * m_pending.capacity(), m_maxBlockBytes)));
    m_pending.append(bytes);
}

void CapturePipeline::RCVTimeOutTimer()
{
    m_timer.stop();
    if (m_paused || m_hold)
        return;
    if (!m_pending.isEmpty())
        appendPending();
}

void CapturePipeline::appendPending()
{
    const QByteArray block = std::exchange(m_pending, QByteArray());
    AppendBlock(block, 'R');
    Q_EMIT blockReceived(block);
}

void CapturePipeline::setHoldAppends(bool hold)
{
    m_hold = hold;
    if (!hold && !m_pending.isEmpty() && !m_timer.isActive())
        RCVTimeOutTimer();
}

void CapturePipeline::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    Q_EMIT pausedChanged(paused);
}

void CapturePipeline::AppendBlock(const QByteArray& bytes, char direction)
{
    if (bytes.isEmpty())
        return;
    CaptureWindow& w = m_window;
    CaptureStore& store = w.store();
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
    const qint64 blockRows = (bytes.size() + kBytesPerRow - 1) / kBytesPerRow;
    const qint64 surplus = std::max<qint64>(0, current + blockRows - CaptureWindow::WindowSize);
    const int dropOld = int(std::min<qint64>(surplus, current));
    if (dropOld > 0) {
        w.RemoveRows(0, dropOld);
        w.setTopRow(w.TopRow() + dropOld);
        current -= dropOld;
    }
    const qint64 hiddenRows = surplus - dropOld;

    const QByteArray head =
        QByteArray(1, direction) + '-' + Conv::TimeStampText(m_clock(), u':', u'.').toLatin1();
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
    try {
        for (qint64 r = 0; r < blockRows; ++r) {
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
    } catch (...) {
        // The rows stored before the error stay, and the views show exactly those rows again.
        w.refill();
        w.SetScrollRange(store.rowCount() - CaptureWindow::WindowSize); // ignored below 100 rows
        if (store.rowCount() > storedBefore)
            Q_EMIT blockAppended(direction);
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
}

void CapturePipeline::clearCapture()
{
    m_dataSaved = true;
    m_window.store().clear();
    m_window.reset();
    m_window.SetScrollRange(0);
}
