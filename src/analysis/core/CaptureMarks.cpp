#include "analysis/core/CaptureMarks.h"

#include "analysis/core/RowCells.h"
#include "analysis/core/StoreChunks.h"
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

QByteArray BlockText(const CaptureStore& store, const CopyBlock& block, bool asCharacters)
{
    QByteArray text;
    if (!block.beginSet || !block.endSet || block.endRow < block.beginRow)
        return text;
    const qint64 last = std::min(block.endRow, store.rowCount() - 1);
    const qsizetype rows = qsizetype(last - block.beginRow + 1);
    // Hex digits are written in place into room for full rows: the text is the only large
    // allocation. Characters take one to three bytes each and are appended.
    text.resize(asCharacters ? 0 : rows * 2 * kBytesPerRow);
    if (asCharacters)
        text.reserve(rows * kBytesPerRow);
    qsizetype used = 0;
    std::array<char, 2 * kBytesPerRow> digits;
    StoreChunks chunks(store);
    for (qint64 row = block.beginRow; row <= last; ++row) {
        const CaptureRecord& record = chunks.record(row);
        const int from = row == block.beginRow ? block.beginColumn : 2;
        const int to = row == block.endRow ? block.endColumn : kViewColumns - 1;
        if (!asCharacters) {
            used +=
                std::max<qsizetype>(0, RowCells::hexDigits(record, from, to, text.data() + used));
            continue;
        }
        const qsizetype n = RowCells::hexDigits(record, from, to, digits.data());
        if (n > 0)
            text.append(
                Conv::BytesToText(Conv::HexTextToBytes(QString::fromLatin1(digits.data(), n), true))
                    .toUtf8());
    }
    if (!asCharacters)
        text.truncate(used);
    return text;
}

} // namespace Marks
