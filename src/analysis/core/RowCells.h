#pragma once

#include "capture/core/CaptureRow.h"

// Qt
#include <QByteArrayView>
// std
#include <array>

// The 42 cells of a stored row's text, without copying it.
class RowCells
{
public:
    // False when the text does not split into exactly 42 fields.
    bool parse(const CaptureRecord& record);
    [[nodiscard]] QByteArrayView cell(int column) const { return m_cells[size_t(column)]; }
    [[nodiscard]] bool cellEmpty(int column) const { return m_cells[size_t(column)].isEmpty(); }
    // The number of non-empty byte cells in columns from..41.
    [[nodiscard]] int bytesFrom(int from) const;
    // The number of byte cells of a row from its length, without splitting it; -1 when the
    // length does not fit cells of two digits.
    [[nodiscard]] static int byteCount(const CaptureRecord& record);
    // Writes the hex digits of the byte cells in columns from..to at out (room for 80
    // characters), not splitting the row when it spans all of them. Returns the number of
    // characters written, -1 when the row is malformed.
    static qsizetype hexDigits(const CaptureRecord& record, int from, int to, char* out);

private:
    std::array<QByteArrayView, kViewColumns> m_cells;
};
