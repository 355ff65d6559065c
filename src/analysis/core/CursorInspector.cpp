#include "analysis/core/CursorInspector.h"

#include "analysis/core/RowCells.h"
#include "analysis/core/StoreChunks.h"
#include "app/core/Errors.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Conversions.h"

// std
#include <algorithm>
#include <exception>

namespace {

// The non-empty byte cells of the stored rows first..last.
qint64 BytesInRows(const CaptureStore& store, qint64 first, qint64 last)
{
    qint64 n = 0;
    StoreChunks chunks(store);
    for (qint64 row = first; row <= last; ++row)
        n += std::max(0, RowCells::byteCount(chunks.record(row)));
    return n;
}

// The non-empty byte cells of one stored row from column `from`.
qint64 BytesInRowFrom(const CaptureStore& store, qint64 row, int from)
{
    RowCells cells;
    return cells.parse(store.read(row)) ? cells.bytesFrom(from) : 0;
}

} // namespace

std::optional<qint64> PositionInBlock(CaptureWindow& window, int viewRow, int column)
{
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
        return count + column - 1;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

qint64 MarkDistance(CaptureWindow& window, const ByteMark& mark, qint64 cursorRow, int cursorColumn)
{
    const CaptureStore& store = window.store();
    if (cursorRow == mark.row)
        return cursorColumn - mark.column;
    if (mark.row < cursorRow) {
        return (cursorColumn - 1) + BytesInRows(store, mark.row + 1, cursorRow - 1) +
               BytesInRowFrom(store, mark.row, mark.column + 1);
    }
    return -((mark.column - 1) + BytesInRows(store, cursorRow + 1, mark.row - 1) +
             BytesInRowFrom(store, cursorRow, cursorColumn + 1));
}

InspectorValues InspectCursor(CaptureWindow& window, const ByteMark& mark,
                              const DecodeAtCursorFn& decode)
{
    InspectorValues v;
    const int viewRow = window.cursorRow();
    const int column = window.cursorColumn();
    v.rowPosition = QString::number(column - 1);
    v.blockPosition = QString::number(PositionInBlock(window, viewRow, column).value_or(0));
    v.markDistance =
        mark.isSet()
            ? QString::number(MarkDistance(window, mark, window.TopRow() + viewRow, column))
            : QStringLiteral("nezadáno");
    if (decode)
        v.frame = decode(viewRow, column);
    const QString cell = window.row(viewRow).hex[size_t(column)];
    v.hex = cell;
    v.asc = Conv::BytesToText(Conv::HexTextToBytes(cell, true));
    qint64 value = 0;
    try {
        value = Conv::HexTextToValue(cell) & 0xFF;
    } catch (const ConvertError&) {
        value = 0;
    }
    v.dec = QString::number(value);
    const QString bits = Conv::ValueToBinText(quint64(value)).rightJustified(8, u'0');
    v.bin = bits.left(4) + u' ' + bits.mid(4);
    return v;
}
