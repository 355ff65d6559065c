/*
 * Works out what is shown for the cursor cell: its value in several notations, its place in the
 * row and block, and its distance from the mark. The distance adds the partly covered rows at both
 * ends to the full rows between, which RowByteCounter counts. A counter kept between calls lets a
 * small cursor move read only the rows that differ; the overloads without one count afresh each
 * time.
 */
#include "analysis/core/CursorInspector.h"

#include "analysis/core/RowCells.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

// std
#include <algorithm>
#include <cstdlib>
#include <exception>

qint64 RowByteCounter::bytesInRows(const CaptureStore& store, qint64 first, qint64 last)
{
    const qint64 end = last + 1;
    if (end <= first)
        return 0;
    const bool known = m_store == &store && m_generation == store.generation();
    const qint64 moved = std::abs(first - m_first) + std::abs(end - m_end);
    m_store = nullptr; // until the count below is complete
    // A full count is used when the ranges do not overlap, or when the ends moved by at least as
    // many rows as the new range holds, since adjusting would then read no less.
    if (!known || first >= m_end || end <= m_first || moved >= end - first) {
        m_bytes = count(store, first, end);
    } else {
        // From a remembered [10, 20) to [12, 21), rows 10 and 11 are subtracted here and row 20 is
        // added below: three rows read instead of nine.
        m_bytes += first < m_first ? count(store, first, m_first) : -count(store, m_first, first);
        m_bytes += end > m_end ? count(store, m_end, end) : -count(store, end, m_end);
    }
    m_store = &store;
    m_generation = store.generation();
    m_first = first;
    m_end = end;
    return m_bytes;
}

qint64 RowByteCounter::count(const CaptureStore& store, qint64 first, qint64 end)
{
    // A buffer that stays in the processor's cache; only the length and text are looked at.
    constexpr qint64 kRows = 256;
    if (m_buffer.empty())
        m_buffer.resize(size_t(kRows));
    qint64 n = 0;
    for (qint64 row = first; row < end; row += kRows) {
        // The last chunk may be shorter: 600 rows are read as 256, 256 and 88.
        const qint64 rows = std::min(kRows, end - row);
        store.read(row, m_buffer.data(), rows);
        for (qint64 i = 0; i < rows; ++i)
            n += std::max(0, RowCells::byteCount(m_buffer[size_t(i)]));
        m_rowsRead += rows;
    }
    return n;
}

namespace {

// The non-empty byte cells of one stored row from column `from`.
qint64 BytesInRowFrom(const CaptureStore& store, qint64 row, int from)
{
    RowCells cells;
    return cells.parse(store.read(row)) ? cells.bytesFrom(from) : 0;
}

} // namespace

std::optional<qint64> PositionInBlock(CaptureWindow& window, int viewRow, int column)
{
    // Text in column 0 marks the first row of a block, so the position in the row is also the
    // position in the block.
    if (!window.row(viewRow).hex[0].isEmpty())
        return column - 1;
    try {
        const qint64 previous = window.TopRow() + viewRow - 1;
        RowCells cells;
        if (!cells.parse(window.store().read(previous)))
            return std::nullopt;
        bool ok = false;
        const qint64 count = cells.cell(1).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Cell 1 of the row before holds the count reached there: with 40 in it and the cursor in
        // column 5, the position is 40 + 5 - 1 = 44.
        return count + column - 1;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

qint64 MarkDistance(CaptureWindow& window, const ByteMark& mark, qint64 cursorRow, int cursorColumn)
{
    RowByteCounter counter;
    return MarkDistance(window, mark, cursorRow, cursorColumn, counter);
}

qint64 MarkDistance(CaptureWindow& window, const ByteMark& mark, qint64 cursorRow, int cursorColumn,
                    RowByteCounter& counter)
{
    const CaptureStore& store = window.store();
    if (cursorRow == mark.row)
        return cursorColumn - mark.column;
    if (mark.row < cursorRow) {
        // Mark at row 3, column 40 and cursor at row 5, column 4, all rows full: 3 bytes up to the
        // cursor, 40 in row 4 and 1 after the mark give 44.
        return (cursorColumn - 1) + counter.bytesInRows(store, mark.row + 1, cursorRow - 1) +
               BytesInRowFrom(store, mark.row, mark.column + 1);
    }
    // The same sum with mark and cursor exchanged, then negated.
    return -((mark.column - 1) + counter.bytesInRows(store, cursorRow + 1, mark.row - 1) +
             BytesInRowFrom(store, cursorRow, cursorColumn + 1));
}

InspectorValues InspectCursor(CaptureWindow& window, const ByteMark& mark,
                              const DecodeAtCursorFn& decode)
{
    RowByteCounter counter;
    return InspectCursor(window, mark, decode, counter);
}

InspectorValues InspectCursor(CaptureWindow& window, const ByteMark& mark,
                              const DecodeAtCursorFn& decode, RowByteCounter& counter)
{
    InspectorValues v;
    const int viewRow = window.cursorRow();
    const int column = window.cursorColumn();
    v.rowPosition = QString::number(column - 1);
    v.blockPosition = QString::number(PositionInBlock(window, viewRow, column).value_or(0));
    v.markDistance = mark.isSet() ? QString::number(MarkDistance(
                                        window, mark, window.TopRow() + viewRow, column, counter))
                                  : QStringLiteral("nezadáno");
    if (decode)
        v.frame = decode(viewRow, column);
    const QString cell = window.row(viewRow).hex[size_t(column)];
    v.hex = cell;
    v.asc = Conv::BytesToText(Conv::HexTextToBytes(cell, true));
    qint64 value = 0;
    try {
        // The mask keeps the value to eight bits, so the binary text below splits into two groups
        // of four: 0x41 gives 65 and "0100 0001". A cell that does not convert shows 0.
        value = Conv::HexTextToValue(cell) & 0xFF;
    } catch (const ConvertError&) {
        value = 0;
    }
    v.dec = QString::number(value);
    const QString bits = Conv::ValueToBinText(quint64(value)).rightJustified(8, u'0');
    v.bin = bits.left(4) + u' ' + bits.mid(4);
    return v;
}
