#include "analysis/core/CaptureMarks.h"

#include "analysis/core/StoredRows.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/Conversions.h"

namespace Marks {

void SetOrRemoveMark(ByteMark& mark, qint64 row, int column)
{
    if (column == mark.column && row == mark.row)
        mark.column = -1;
    else
        mark = ByteMark{column, row};
}

bool SetBlockBegin(CopyBlock& block, qint64 row, int column)
{
    if (block.endSet && PositionBefore(block.endRow, block.endColumn, row, column))
        return false;
    block.beginSet = true;
    block.beginRow = row;
    block.beginColumn = column;
    return true;
}

bool SetBlockEnd(CopyBlock& block, qint64 row, int column)
{
    if (block.beginSet && PositionBefore(row, column, block.beginRow, block.beginColumn))
        return false;
    block.endSet = true;
    block.endRow = row;
    block.endColumn = column;
    return true;
}

void ClearBlock(CopyBlock& block)
{
    block.beginSet = false;
    block.endSet = false;
}

void DoubleClick(CopyBlock& block, qint64 row, int column)
{
    if (!block.beginSet) {
        if (!block.endSet) {
            block.beginSet = true;
            block.beginRow = row;
            block.beginColumn = column;
        }
        return;
    }
    if (PositionBefore(row, column, block.beginRow, block.beginColumn)) {
        block.beginRow = row;
        block.beginColumn = column;
    } else {
        block.endSet = true;
        block.endRow = row;
        block.endColumn = column;
    }
}

bool IsBlockEnd(const CopyBlock& block, qint64 row, int column)
{
    return (block.beginSet && row == block.beginRow && column == block.beginColumn) ||
           (block.endSet && row == block.endRow && column == block.endColumn);
}

bool InsideBlock(const CopyBlock& block, qint64 row, int column)
{
    return block.beginSet && block.endSet &&
           PositionBefore(block.beginRow, block.beginColumn, row, column) &&
           PositionBefore(row, column, block.endRow, block.endColumn);
}

QString BlockText(const CaptureStore& store, const CopyBlock& block, bool asCharacters)
{
    QString text;
    if (!block.beginSet || !block.endSet || block.endRow < block.beginRow)
        return text;
    const qint64 last = std::min(block.endRow, store.rowCount() - 1);
    // Full rows fill this exactly, so the text never grows by reallocation.
    text.reserve(qsizetype(last - block.beginRow + 1) * kBytesPerRow * (asCharacters ? 1 : 2));
    RowCells cells;
    QByteArray bytes;
    ForEachStoredRow(store, block.beginRow, last, [&](qint64 row, const CaptureRecord& record) {
        if (!cells.parse(record))
            return;
        const int from = row == block.beginRow ? block.beginColumn : 2;
        const int to = row == block.endRow ? block.endColumn : kViewColumns - 1;
        for (int c = std::max(from, 2); c <= std::min(to, kViewColumns - 1); ++c) {
            const QByteArrayView cell = cells.cell(c);
            if (cell.isEmpty())
                continue;
            if (!asCharacters) {
                text.append(QLatin1String(cell));
                continue;
            }
            const int hi = cell.size() == 2 ? Conv::HexDigitValue(char16_t(cell[0])) : -1;
            const int lo = cell.size() == 2 ? Conv::HexDigitValue(char16_t(cell[1])) : -1;
            if (hi >= 0 && lo >= 0)
                bytes.append(hi == 0 && lo == 0 ? ' ' : char(hi * 16 + lo));
        }
        // Characters are converted a row at a time so that only the text grows.
        if (asCharacters && !bytes.isEmpty()) {
            text.append(Conv::BytesToText(bytes));
            bytes.clear();
        }
    });
    return text;
}

} // namespace Marks
