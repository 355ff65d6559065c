/*
 * Walks a range of stored rows in chunks and splits row texts into cells. Both forms of
 * ForEachStoredRow() rest on ForEachChunk(), which reads a chunk and hands it on; the writable
 * form can then store it again. RowCells works on one record at a time, and its views are good
 * only while that record's text stays in place.
 */
#include "analysis/core/StoredRows.h"

#include "capture/core/CaptureStore.h"

// std
#include <algorithm>
#include <vector>

namespace {

// About 1 MiB of records per read.
constexpr qsizetype kChunkRows = (1 << 20) / kRecordSize;

} // namespace

bool RowCells::parse(const CaptureRecord& record)
{
    const QByteArrayView text(record.text.data(), qMin<int>(record.length, kRowTextMax));
    qsizetype start = 0;
    int field = 0;
    // The step at text.size() closes the last field, so an empty text still counts as one field.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',')
            continue;
        // Checked before storing, so that field never indexes past m_cells.
        if (field == kViewColumns)
            return false;
        m_cells[size_t(field++)] = text.sliced(start, i - start);
        start = i + 1;
    }
    return field == kViewColumns;
}

int RowCells::bytesFrom(int from) const
{
    int n = 0;
    // Columns 0 and 1 are not byte cells, so a from of 0 counts the same as 2. Empty cells between
    // filled ones are passed over and do not end the count.
    for (int c = std::max(from, 2); c < kViewColumns; ++c)
        n += m_cells[size_t(c)].isEmpty() ? 0 : 1;
    return n;
}

namespace {

// fn(first row, records, count) for each chunk of the rows first..last.
template <typename Fn>
void ForEachChunk(const CaptureStore& store, qint64 first, qint64 last, Fn&& fn)
{
    std::vector<CaptureRecord> chunk;
    for (qint64 row = first; row <= last;) {
        // last is included: rows 10 to 12 give a count of 3. A last below first reads nothing.
        const qsizetype count = qsizetype(std::min<qint64>(kChunkRows, last - row + 1));
        // One buffer serves all chunks, so a record handed to fn must not be kept after the call.
        chunk.resize(size_t(count));
        store.read(row, chunk.data(), count);
        fn(row, chunk.data(), count);
        row += count;
    }
}

} // namespace

void ForEachStoredRow(CaptureStore& store, qint64 first, qint64 last,
                      const std::function<void(qint64, CaptureRecord&)>& fn, bool writeBack)
{
    ForEachChunk(store, first, last, [&](qint64 row, CaptureRecord* records, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            fn(row + i, records[i]);
        // Written only once fn has returned for the whole chunk. If fn throws, this chunk's
        // changes are lost while earlier chunks are already stored; without writeBack the changes
        // stay in the buffer and are dropped.
        if (writeBack)
            store.write(row, records, count);
    });
}

void ForEachStoredRow(const CaptureStore& store, qint64 first, qint64 last,
                      const std::function<void(qint64, const CaptureRecord&)>& fn)
{
    ForEachChunk(store, first, last, [&](qint64 row, CaptureRecord* records, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            fn(row + i, records[i]);
    });
}
