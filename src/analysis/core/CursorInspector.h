#pragma once

#include "analysis/core/AnalysisState.h"
#include "capture/core/CaptureRow.h"

// Qt
#include <QString>
// std
#include <functional>
#include <optional>
#include <vector>

class CaptureStore;
class CaptureWindow;

// A frame header recognised at the cursor (the protocol decoding fills it).
struct DecodedFrame
{
    enum class Check
    {
        Unknown, // "Neznámé"
        Ok,      // "OK"
        Error    // "Chyba"
    };
    QString protocol;
    QString sender;
    QString receiver;
    bool extendedInfo = false;
    Check check = Check::Unknown; // shown only with extendedInfo
    QString content = {};         // what the protocol's decoder reads in the frame
};

// DecodeAtCursor(view row, cursor column): the frame whose start byte is under the cursor, or
// none. Reads only the views' cells.
using DecodeAtCursorFn = std::function<std::optional<DecodedFrame>(int viewRow, int column)>;

// What the cursor inspector shows for the cursor cell.
struct InspectorValues
{
    QString hex;           // HVB_HEX
    QString dec;           // HVB_DEC
    QString bin;           // HVB_BIN, "0100 0001"
    QString asc;           // HVB_ASC, NUL as a blank
    QString rowPosition;   // LAB_KurzorJeNaBytuOdZacRad
    QString blockPosition; // LAB_KurzorJeNaBytuOdZacBlok, "0" when the row before can't be read
    QString markDistance;  // LAB_Offset, "nezadáno" without a mark
    std::optional<DecodedFrame> frame;
};

// Counts the byte cells of ranges of stored rows and remembers the last range counted: the next
// range costs only the rows by which the two differ, while the store's generation is the same.
class RowByteCounter
{
public:
    // The non-empty byte cells of the stored rows first..last (none when last < first).
    [[nodiscard]] qint64 bytesInRows(const CaptureStore& store, qint64 first, qint64 last);
    // Rows read by the counts so far (tests and benchmarks).
    [[nodiscard]] qint64 rowsRead() const { return m_rowsRead; }

private:
    // The byte cells of rows [first, end).
    qint64 count(const CaptureStore& store, qint64 first, qint64 end);

    const CaptureStore* m_store = nullptr;
    quint64 m_generation = 0;
    qint64 m_first = 0;
    qint64 m_end = 0; // the remembered range is [m_first, m_end)
    qint64 m_bytes = 0;
    qint64 m_rowsRead = 0;
    std::vector<CaptureRecord> m_buffer;
};

// 1-based position of the byte in its block; reads at most the stored row before the cursor
// row. None when that row cannot be read or parsed.
[[nodiscard]] std::optional<qint64> PositionInBlock(CaptureWindow& window, int viewRow, int column);
// Signed count of byte cells from the mark to the cursor (positive after the mark). Reads the
// stored rows between the two in large sequential chunks. Throws IoError on a read failure.
[[nodiscard]] qint64 MarkDistance(CaptureWindow& window, const ByteMark& mark, qint64 cursorRow,
                                  int cursorColumn);
// The same, counting the rows between through `counter` (a cursor move reads only the rows it
// moved over).
[[nodiscard]] qint64 MarkDistance(CaptureWindow& window, const ByteMark& mark, qint64 cursorRow,
                                  int cursorColumn, RowByteCounter& counter);
// All labels for the window's cursor cell.
[[nodiscard]] InspectorValues InspectCursor(CaptureWindow& window, const ByteMark& mark,
                                            const DecodeAtCursorFn& decode);
[[nodiscard]] InspectorValues InspectCursor(CaptureWindow& window, const ByteMark& mark,
                                            const DecodeAtCursorFn& decode,
                                            RowByteCounter& counter);
