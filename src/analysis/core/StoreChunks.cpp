#include "analysis/core/StoreChunks.h"

#include "capture/core/CaptureStore.h"

// std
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

const CaptureRecord& StoreChunks::record(qint64 row)
{
    if (row < m_first || row >= m_first + m_loaded)
        load(row);
    return m_chunk[size_t(row - m_first)];
}

CaptureRecord& StoreChunks::changeRecord(qint64 row)
{
    Q_ASSERT(m_writable);
    if (row < m_first || row >= m_first + m_loaded)
        load(row);
    m_dirty = true;
    return m_chunk[size_t(row - m_first)];
}

void StoreChunks::flush()
{
    if (m_dirty && m_writable)
        m_writable->write(m_first, m_chunk.data(), m_loaded);
    m_dirty = false;
}

void StoreChunks::clearColouring()
{
    Q_ASSERT(m_writable);
    m_clearFrom = 0;
    if (m_loaded > 0)
        load(m_first);
}

void StoreChunks::finishClearing()
{
    while (m_clearFrom < m_rows)
        load(m_clearFrom);
}

void StoreChunks::load(qint64 row)
{
    flush();
    if (m_chunk.empty())
        m_chunk.resize(size_t(kChunkRows));
    m_first = row;
    m_loaded = 0;
    const qint64 count = row >= 0 && row < m_rows ? qMin(kChunkRows, m_rows - row) : 1;
    m_store.read(row, m_chunk.data(), count); // throws beyond the store
    m_loaded = count;
    if (m_clearFrom < m_first + m_loaded) {
        for (qint64 r = qMax(m_clearFrom, m_first); r < m_first + m_loaded; ++r)
            m_chunk[size_t(r - m_first)].colouring.flags.fill(0);
        m_clearFrom = m_first + m_loaded;
        m_dirty = true;
    }
    if (m_chunkLoaded)
        m_chunkLoaded();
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
