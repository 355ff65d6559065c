/*
 * Keeps one chunk of stored rows in memory and moves it through the store as rows are asked for.
 * record() and changeRecord() load a chunk when the row lies outside the current one, and each
 * load first flushes the changes to the old one. save() keeps a copy of a row before its first
 * change, which flush() compares to find what to write. Clearing of colours is part of loading,
 * steered by m_clearFrom. After the last change the caller has to call flush() itself, as no
 * destructor does it.
 */
#include "analysis/core/StoreChunks.h"

#include "capture/core/CaptureStore.h"

// std
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Upper-case hex digits only, as the store writes them.
constexpr std::array<signed char, 256> kDigit = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 10; ++i)
        t[size_t('0' + i)] = char(i);
    for (int i = 0; i < 6; ++i)
        t[size_t('A' + i)] = char(10 + i);
    return t;
}();

} // namespace

StoreChunks::StoreChunks(const CaptureStore& store) : m_store(store), m_rows(store.rowCount()) {}

StoreChunks::StoreChunks(CaptureStore& store) : StoreChunks(std::as_const(store))
{
    m_writable = &store;
}

qint64 StoreChunks::count() const
{
    return std::min(m_rows, m_store.rowCount());
}

const CaptureRecord& StoreChunks::record(qint64 row)
{
    if (row < m_first || row >= m_first + m_loaded)
        load(row);
    // The reference points into m_chunk and holds only until another chunk is loaded.
    return m_chunk[size_t(row - m_first)];
}

CaptureRecord& StoreChunks::changeRecord(qint64 row)
{
    Q_ASSERT(m_writable);
    if (row < m_first || row >= m_first + m_loaded)
        load(row);
    // Set after load(), whose flush() resets it. The copy has to be taken before the caller gets
    // the row, or flush() would have nothing unchanged to compare with.
    m_dirty = true;
    save(row - m_first);
    return m_chunk[size_t(row - m_first)];
}

void StoreChunks::flush()
{
    if (m_dirty && m_writable) {
        const auto same = [this](qint64 i) {
            return !m_saved[size_t(i)] ||
                   std::memcmp(&m_chunk[size_t(i)], &m_read[size_t(i)], sizeof(CaptureRecord)) == 0;
        };
        // Trims unchanged rows at both ends and writes the rest in one piece: with rows 5 and 9
        // changed, rows 5 to 9 are written.
        qint64 begin = 0;
        qint64 end = m_loaded;
        while (begin < end && same(begin))
            ++begin;
        while (end > begin && same(end - 1))
            --end;
        // Rows the store no longer holds (it was emptied or closed) are not written.
        end = std::min(end, m_store.rowCount() - m_first);
        if (begin < end)
            m_writable->write(m_first + begin, m_chunk.data() + begin, end - begin);
    }
    m_dirty = false;
}

void StoreChunks::clearColouring()
{
    Q_ASSERT(m_writable);
    m_clearFrom = 0;
    // The chunk in memory was loaded before clearing was asked for, so it is loaded again to pass
    // through it.
    if (m_loaded > 0)
        load(m_first);
}

void StoreChunks::finishClearing()
{
    // Ends because each load moves m_clearFrom past the rows it read.
    while (m_clearFrom < count())
        load(m_clearFrom);
}

void StoreChunks::load(qint64 row)
{
    // Must come first: the lines below move m_first and overwrite the buffer that holds the
    // changes.
    flush();
    if (m_chunk.empty())
        m_chunk.resize(size_t(kChunkRows));
    if (m_writable && m_read.empty())
        m_read.resize(size_t(kChunkRows));
    m_first = row;
    // If the read throws, the chunk counts as empty, and no old row is taken for a row of the new
    // position.
    m_loaded = 0;
    const qint64 rows = this->count();
    const qint64 count = row >= 0 && row < rows ? qMin(kChunkRows, rows - row) : 1;
    m_store.read(row, m_chunk.data(), count); // throws beyond the store
    m_loaded = count;
    m_saved.assign(size_t(count), false);
    // m_clearFrom is the first row still to be cleared, and its initial maximum turns clearing
    // off. It jumps to the end of the loaded chunk, so a clearing walk has to go forward without
    // leaving out rows.
    if (m_clearFrom < m_first + m_loaded) {
        constexpr std::array<std::uint8_t, kColourColumns> kNone{};
        for (qint64 r = qMax(m_clearFrom, m_first); r < m_first + m_loaded; ++r) {
            auto& flags = m_chunk[size_t(r - m_first)].colouring.flags;
            // Rows without flags are not marked as changed, so an uncoloured chunk causes no
            // write.
            if (flags != kNone) {
                save(r - m_first);
                flags = kNone;
                m_dirty = true;
            }
        }
        m_clearFrom = m_first + m_loaded;
    }
    if (m_chunkLoaded)
        m_chunkLoaded();
}

void StoreChunks::save(qint64 index)
{
    // Only the first call keeps a copy; a second would replace the row as read with the changed
    // one.
    if (!m_saved[size_t(index)]) {
        m_read[size_t(index)] = m_chunk[size_t(index)];
        m_saved[size_t(index)] = true;
    }
}

ByteCells StoreChunks::cells(const CaptureRecord& record)
{
    ByteCells out;
    out.fill(-1);
    const char* text = record.text.data();
    const int n = qMin<int>(record.length, kRowTextMax);
    // Skip the head and count fields.
    int p = 0;
    for (int commas = 0; p < n && commas < 2; ++p) {
        if (text[p] == ',')
            ++commas;
    }
    // 40 cells of two digits and 39 commas make 119 characters. The commas are still checked,
    // since other cell widths can add up to the same length.
    if (n - p == 3 * kBytesPerRow - 1) {
        // A full row: two digits every three characters when every comma is in place.
        bool full = true;
        for (int col = 0; col + 1 < kBytesPerRow; ++col)
            full &= text[p + 3 * col + 2] == ',';
        if (full) {
            for (int col = 0; col < kBytesPerRow; ++col) {
                const int hi = kDigit[uchar(text[p + 3 * col])];
                const int lo = kDigit[uchar(text[p + 3 * col + 1])];
                out[size_t(col)] = short(hi >= 0 && lo >= 0 ? hi * 16 + lo : -1);
            }
            return out;
        }
    }
    // Short or irregular rows go cell by cell. A cell that is not two digits stays -1 but keeps
    // its place: "01,,A3" gives 1, -1, 163.
    for (int col = 0; col < kBytesPerRow && p < n; ++col) {
        const int begin = p;
        while (p < n && text[p] != ',')
            ++p;
        if (p - begin == 2) {
            const int hi = kDigit[uchar(text[begin])];
            const int lo = kDigit[uchar(text[begin + 1])];
            if (hi >= 0 && lo >= 0)
                out[size_t(col)] = short(hi * 16 + lo);
        }
        ++p; // the comma
    }
    return out;
}
