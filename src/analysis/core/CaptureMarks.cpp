#include "analysis/core/CaptureMarks.h"

#include "analysis/core/StoredRows.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/Conversions.h"

// std
#include <algorithm>
#include <array>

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
    // Room for full rows, written in place: the text is the only large allocation.
    const int perRow = asCharacters ? kBytesPerRow : 2 * kBytesPerRow;
    text.resize(qsizetype(last - block.beginRow + 1) * perRow);
    QChar* const out = text.data();
    qsizetype used = 0;
    std::array<QChar, 2 * kBytesPerRow> digits;
    ForEachStoredRow(store, block.beginRow, last, [&](qint64 row, const CaptureRecord& record) {
        const int from = row == block.beginRow ? block.beginColumn : 2;
        const int to = row == block.endRow ? block.endColumn : kViewColumns - 1;
        if (!asCharacters) {
            used += std::max<qsizetype>(0, RowCells::hexDigits(record, from, to, out + used));
            return;
        }
        const qsizetype n = RowCells::hexDigits(record, from, to, digits.data());
        if (n <= 0)
            return;
        const QString characters =
            Conv::BytesToText(Conv::HexTextToBytes(QString::fromRawData(digits.data(), n), true));
        std::copy(characters.begin(), characters.end(), out + used);
        used += characters.size();
    });
    text.truncate(used);
    return text;
}

} // namespace Marks
