#include "analysis/core/SenderSearch.h"

#include "analysis/core/StoreChunks.h"
#include "app/core/Errors.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Conversions.h"

// std
#include <vector>

void FrameTimes::advance(const QString& time)
{
    previous = current;
    current = time;
    try {
        difference = Conv::TimeStampDiffText(current, previous);
    } catch (const ConvertError&) {
        difference = QStringLiteral("Není");
    }
}

namespace Analysis {

namespace {

// Colours every match of one pattern; returns the number of matches and the last one.
qint64 colourMatches(StoreChunks& rows, const CellPattern& pattern, quint8 font, quint8 brush,
                     std::optional<SearchHit>& last)
{
    qint64 count = 0;
    SearchStart start;
    while (const auto hit = FindPattern(rows, pattern, start)) {
        const qint64 first = hit->startRow * kBytesPerRow + (hit->startColumn - 2);
        for (qint64 i = first; i < first + qint64(pattern.bytes.size()); ++i) {
            CaptureRecord& record = rows.changeRecord(i / kBytesPerRow);
            const size_t column = size_t(i % kBytesPerRow + 2);
            record.colouring.flags[column] = 1;
            record.colouring.font[column] = font;
            record.colouring.brush[column] = brush;
        }
        ++count;
        last = hit;
        start = NextSearchStart(hit->startRow, hit->startColumn);
    }
    return count;
}

} // namespace

ColouredFrames ColourFrames(CaptureStore& store, const QString& pattern,
                            const QString& replyPattern, const FrameColours& colours,
                            const SearchProgress& progress)
{
    ColouredFrames result;
    StoreChunks rows(store);
    rows.setChunkLoaded(progress);
    rows.clearColouring();
    if (const auto cells = HexCellPattern(pattern))
        result.senderFrames =
            colourMatches(rows, *cells, colours.senderFont, colours.senderBrush, result.lastHit);
    rows.finishClearing();
    if (const auto cells = HexCellPattern(replyPattern))
        result.receiverFrames = colourMatches(rows, *cells, colours.receiverFont,
                                              colours.receiverBrush, result.lastHit);
    rows.flush();
    return result;
}

void ReloadColouringCache(CaptureWindow& window)
{
    const qint64 top = window.TopRow();
    const qint64 n = qMin<qint64>(window.viewRowCount(), window.storedRows() - top);
    if (n <= 0)
        return;
    std::vector<CaptureRecord> records(static_cast<size_t>(n));
    window.store().read(top, records.data(), n);
    for (qint64 r = 0; r < n; ++r)
        window.setColouring(int(r), records[size_t(r)].colouring);
}

QString FrameTimeText(const CaptureStore& store, qint64 row)
{
    constexpr qint64 kChunk = 256;
    std::vector<CaptureRecord> records(static_cast<size_t>(kChunk));
    for (qint64 end = qMin(row + 1, store.rowCount()); end > 0; end -= kChunk) {
        const qint64 first = qMax<qint64>(0, end - kChunk);
        const qint64 n = end - first;
        store.read(first, records.data(), n);
        for (qint64 i = n - 1; i >= 0; --i) {
            const QByteArray text = records[size_t(i)].rowText();
            const qsizetype comma = text.indexOf(',');
            const QByteArray head = comma < 0 ? text : text.left(comma);
            if (!head.isEmpty())
                return head.size() > 2 ? QString::fromLatin1(head.mid(2)) : QStringLiteral("Není");
        }
    }
    return QStringLiteral("Není");
}

} // namespace Analysis
