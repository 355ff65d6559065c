#pragma once

#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureStore.h"

// Qt
#include <QByteArrayView>
// std
#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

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

// Runs fn(row, record) for the stored rows first..last in order, reading them in chunks of
// about 1 MiB. fn may change the record when the store is not const; with writeBack each chunk
// is written back after fn ran for all its rows. Throws IoError.
template <typename Store, typename Fn>
void ForEachStoredRow(Store& store, qint64 first, qint64 last, Fn&& fn, bool writeBack = false)
{
    constexpr qsizetype kChunkRows = (1 << 20) / kRecordSize;
    std::vector<CaptureRecord> chunk;
    for (qint64 row = first; row <= last;) {
        const qsizetype count = qsizetype(std::min<qint64>(kChunkRows, last - row + 1));
        chunk.resize(size_t(count));
        store.read(row, chunk.data(), count);
        for (qsizetype i = 0; i < count; ++i)
            fn(row + i, chunk[size_t(i)]);
        if constexpr (!std::is_const_v<Store>) {
            if (writeBack)
                store.write(row, chunk.data(), count);
        }
        row += count;
    }
}
