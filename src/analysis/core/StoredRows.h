#pragma once

#include "capture/core/CaptureRow.h"

// Qt
#include <QByteArrayView>
// std
#include <array>
#include <functional>

class CaptureStore;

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

private:
    std::array<QByteArrayView, kViewColumns> m_cells;
};

// Runs fn(row, record) for the stored rows first..last in order, reading them in large
// sequential chunks. fn may change the record; with writeBack each chunk is written back after
// fn ran for all its rows. Throws IoError.
void ForEachStoredRow(CaptureStore& store, qint64 first, qint64 last,
                      const std::function<void(qint64, CaptureRecord&)>& fn,
                      bool writeBack = false);
// Read-only form.
void ForEachStoredRow(const CaptureStore& store, qint64 first, qint64 last,
                      const std::function<void(qint64, const CaptureRecord&)>& fn);
