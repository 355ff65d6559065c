/*
 * Colours the frames of a sender and receiver pair in the stored rows and supplies the times that
 * go with them. ColourFrames() changes the store alone, so ReloadColouringCache() has to run
 * afterwards for the window to show the new colours. FrameTimeText() finds the time for a row, and
 * FrameTimes keeps the last two such texts with their difference.
 */
#include "analysis/core/SenderSearch.h"

#include "analysis/core/StoreChunks.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

// std
#include <vector>

void FrameTimes::advance(const QString& time)
{
    previous = current;
    current = time;
    // Text that cannot be read as a time, such as the initial "Není", must not stop the caller:
    // the ConvertError becomes "Není" as the difference.
    try {
        difference = Conv::TimeStampDiffText(current, previous);
    } catch (const ConvertError&) {
        difference = QStringLiteral("Není");
    }
}

namespace Analysis {

ColouredFrames ColourFrames(CaptureStore& store, const QString& pattern,
                            const QString& replyPattern, const FrameColours& colours,
                            const SearchProgress& progress)
{
    struct Direction
    {
        quint8 font;
        quint8 brush;
        qint64* frames;
        bool yields; // to the receiver colours
        std::optional<SearchHit> last;
    };
    ColouredFrames result;
    // patterns and directions run in parallel: the index k that ForEachMatch passes is used for
    // both. A pattern that does not convert is added to neither, so the other one still colours
    // its frames.
    std::vector<CellPattern> patterns;
    std::vector<Direction> directions;
    auto senderCells = HexCellPattern(pattern);
    auto receiverCells = HexCellPattern(replyPattern);
    if (senderCells) {
        patterns.push_back(std::move(*senderCells));
        directions.push_back(Direction{colours.senderFont,
                                       colours.senderBrush,
                                       &result.senderFrames,
                                       receiverCells.has_value(),
                                       {}});
    }
    if (receiverCells) {
        patterns.push_back(std::move(*receiverCells));
        directions.push_back(Direction{
            colours.receiverFont, colours.receiverBrush, &result.receiverFrames, false, {}});
    }

    StoreChunks rows(store);
    rows.setChunkLoaded(progress);
    // Has to come before the walk: clearing happens as chunks are loaded, and later it would
    // remove colours just set.
    rows.clearColouring();
    // Both patterns in one pass; where a sender and a receiver header share a cell the receiver
    // colours win. Rows are cleared when first loaded, so a cell flagged in the receiver colours
    // was coloured by this pass (or the two colourings are the same).
    ForEachMatch(rows, patterns, [&](size_t k, const SearchHit& hit) {
        Direction& d = directions[k];
        // Bytes are numbered through the whole store, 40 to a row, so a header runs on into the
        // next row by itself. A hit at row 3, column 40 gives 3 * 40 + 38 = 158; four bytes reach
        // 161, which are columns 40 and 41 of row 3 and columns 2 and 3 of row 4.
        const qint64 first = hit.startRow * kBytesPerRow + (hit.startColumn - 2);
        for (qint64 i = first; i < first + qint64(patterns[k].bytes.size()); ++i) {
            CaptureRecord& record = rows.changeRecord(i / kBytesPerRow);
            CellColouring& c = record.colouring;
            const size_t column = size_t(i % kBytesPerRow + 2);
            // Matches come in mixed order, so a sender match may reach a cell after a receiver
            // match did; such a cell is left as it is.
            if (d.yields && c.flags[column] == 1 && c.font[column] == colours.receiverFont &&
                c.brush[column] == colours.receiverBrush)
                continue;
            c.flags[column] = 1;
            c.font[column] = d.font;
            c.brush[column] = d.brush;
        }
        ++*d.frames;
        d.last = hit;
    });
    // The walk may end before the last row, so the rest is cleared first; flush() then writes the
    // chunk still in memory, which no further load would write.
    rows.finishClearing();
    rows.flush();
    // The receiver direction comes last in the list, so its last hit replaces the sender's
    // whenever it has one.
    for (const Direction& d : directions) {
        if (d.last)
            result.lastHit = d.last;
    }
    return result;
}

void ReloadColouringCache(CaptureWindow& window)
{
    const qint64 top = window.TopRow();
    // The window may be taller than the rows left in the store; just the rows that exist are read.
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
    // Searches backwards in chunks, since the head may be many rows above. For row 300 the first
    // read covers rows 45 to 300, the second rows 0 to 44. A row past the end starts from the last
    // stored row, a negative one gives "Není" at once.
    for (qint64 end = qMin(row + 1, store.rowCount()); end > 0; end -= kChunk) {
        const qint64 first = qMax<qint64>(0, end - kChunk);
        const qint64 n = end - first;
        store.read(first, records.data(), n);
        for (qint64 i = n - 1; i >= 0; --i) {
            const QByteArray text = records[size_t(i)].rowText();
            const qsizetype comma = text.indexOf(',');
            const QByteArray head = comma < 0 ? text : text.left(comma);
            // The first non-empty head going up is that of the block. Its first two characters are
            // not part of the time, and a head with nothing after them gives "Není".
            if (!head.isEmpty())
                return head.size() > 2 ? QString::fromLatin1(head.mid(2)) : QStringLiteral("Není");
        }
    }
    return QStringLiteral("Není");
}

} // namespace Analysis
