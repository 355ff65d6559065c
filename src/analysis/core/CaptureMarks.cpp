/*
 * Sets, moves and tests the byte mark and the copy block, and turns a finished block into text.
 * Both block setters and the double click compare positions in stored order, so that begin never
 * lies after end. The text is built row by row from the store: hex digits go straight into the
 * result, while characters are first fetched as digits and then mapped through two lookup tables.
 */
#include "analysis/core/CaptureMarks.h"

#include "analysis/core/RowCells.h"
#include "analysis/core/StoreChunks.h"
#include "base/core/Conversions.h"
#include "capture/core/CaptureStore.h"

// std
#include <algorithm>
#include <array>

namespace Marks {

void SetOrRemoveMark(ByteMark& mark, qint64 row, int column)
{
    // A removed mark holds column -1, which equals no cell's column, so repeating the command on
    // the same cell sets it again.
    if (column == mark.column && row == mark.row)
        mark.column = -1;
    else
        mark = ByteMark{column, row};
}

bool SetBlockBegin(CopyBlock& block, qint64 row, int column)
{
    // A begin equal to the end passes, which gives a block of one byte.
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
    // Only the flags are dropped; the old positions stay behind and mean nothing until a flag is
    // set again.
    block.beginSet = false;
    block.endSet = false;
}

void DoubleClick(CopyBlock& block, qint64 row, int column)
{
    // With no begin, a double click sets one only if there is no end either; a lone end leaves the
    // block unchanged.
    if (!block.beginSet) {
        if (!block.endSet) {
            block.beginSet = true;
            block.beginRow = row;
            block.beginColumn = column;
        }
        return;
    }
    // A click before the begin moves the begin and one at or after it moves the end, so the order
    // holds without a further check.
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
    // Both comparisons are strict, so the two end cells do not count as inside and a one-byte
    // block has no inside at all.
    return block.beginSet && block.endSet &&
           PositionBefore(block.beginRow, block.beginColumn, row, column) &&
           PositionBefore(row, column, block.endRow, block.endColumn);
}

namespace {

// The UTF-8 form of each byte's character, NUL as a blank.
struct Utf8Char
{
    std::array<char, 3> text{};
    qsizetype size = 0;
};

const std::array<Utf8Char, 256>& Utf8Chars()
{
    // Built on the first call and shared afterwards, so converting a block costs one lookup per
    // byte.
    static const std::array<Utf8Char, 256> table = [] {
        std::array<Utf8Char, 256> t;
        for (int b = 0; b < 256; ++b) {
            const QByteArray utf8 =
                Conv::BytesToText(QByteArray(1, b == 0 ? ' ' : char(b))).toUtf8();
            Utf8Char& c = t[size_t(b)];
            c.size = std::min<qsizetype>(utf8.size(), qsizetype(c.text.size()));
            std::copy_n(utf8.constData(), c.size, c.text.begin());
        }
        return t;
    }();
    return table;
}

// Hex digit values of either case; -1 for any other character.
constexpr std::array<signed char, 256> kHexValue = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = static_cast<signed char>(Conv::HexDigitValue(char16_t(c)));
    return t;
}();

// Appends the characters of hex digit pairs at out; nothing when a pair is not hex.
char* AppendCharacters(const char* digits, qsizetype n, char* out)
{
    const std::array<Utf8Char, 256>& chars = Utf8Chars();
    char* const begin = out;
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        // The uchar cast keeps the index within 0..255 where plain char is signed.
        const int hi = kHexValue[uchar(digits[i])];
        const int lo = kHexValue[uchar(digits[i + 1])];
        // Returning begin drops the whole row; characters already written past it are overwritten
        // by the next row or cut off at the end.
        if (hi < 0 || lo < 0)
            return begin;
        const Utf8Char& c = chars[size_t(hi * 16 + lo)];
        out = std::copy_n(c.text.begin(), c.size, out);
    }
    return out;
}

} // namespace

QByteArray BlockText(const CaptureStore& store, const CopyBlock& block, bool asCharacters)
{
    QByteArray text;
    if (!block.beginSet || !block.endSet || block.endRow < block.beginRow)
        return text;
    // An end beyond the stored rows is cut to the last one; that row is then taken to its last
    // column, as it is not endRow.
    const qint64 last = std::min(block.endRow, store.rowCount() - 1);
    const qsizetype rows = qsizetype(last - block.beginRow + 1);
    // Written in place into one buffer, the only large allocation: room for two digits a byte
    // of full rows, or one character byte a byte (it grows when characters take more).
    constexpr qsizetype kRowRoom = 3 * kBytesPerRow; // the most one row's characters take
    text.resize(
        std::max<qsizetype>(0, asCharacters ? rows * kBytesPerRow : rows * 2 * kBytesPerRow));
    qsizetype used = 0;
    std::array<char, 2 * kBytesPerRow> digits;
    StoreChunks chunks(store);
    for (qint64 row = block.beginRow; row <= last; ++row) {
        const CaptureRecord& record = chunks.record(row);
        const int from = row == block.beginRow ? block.beginColumn : 2;
        const int to = row == block.endRow ? block.endColumn : kViewColumns - 1;
        if (!asCharacters) {
            // A negative result counts as nothing, so the write position never moves back.
            used +=
                std::max<qsizetype>(0, RowCells::hexDigits(record, from, to, text.data() + used));
            continue;
        }
        const qsizetype n = RowCells::hexDigits(record, from, to, digits.data());
        if (n <= 0)
            continue;
        // One row's worst case must fit before it is written through a raw pointer. For a one-row
        // block the buffer starts at 40 bytes, less than the 120 needed, and grows to max(120, 60)
        // = 120.
        if (text.size() - used < kRowRoom)
            text.resize(std::max(used + kRowRoom, text.size() + text.size() / 2));
        used = AppendCharacters(digits.data(), n, text.data() + used) - text.data();
    }
    text.truncate(used);
    text.squeeze();
    return text;
}

} // namespace Marks
