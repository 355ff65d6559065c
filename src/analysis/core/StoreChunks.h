#pragma once

#include "capture/core/CaptureRow.h"

// std
#include <array>
#include <functional>
#include <limits>
#include <vector>

class CaptureStore;

// The 40 byte cells of a stored row: the byte, or -1 for an empty (or unreadable) cell.
using ByteCells = std::array<short, kBytesPerRow>;

// Stored rows read from the capture store in large sequential chunks. A row outside the chunk
// in memory loads the chunk that begins with it. Changed rows are written back a chunk at a
// time: when another chunk is loaded and by flush(); only the rows from the first to the last
// that differ from what was read are written, and none the store no longer holds (emptied or
// closed when the program ends during a walk). Store errors throw IoError.
class StoreChunks
{
public:
    static constexpr qint64 kChunkRows = 4096; // about 1 MB

    explicit StoreChunks(const CaptureStore& store);
    // Also writes changed rows back.
    explicit StoreChunks(CaptureStore& store);

    // The rows at the start, fewer when the store has since been emptied or closed (the program
    // ends): a walk then stops instead of reading rows that are gone.
    [[nodiscard]] qint64 count() const;
    [[nodiscard]] const CaptureRecord& record(qint64 row);
    // The row for changing; it is written back later.
    CaptureRecord& changeRecord(qint64 row);
    void flush();

    // Removes all stored colouring: each row's flags are cleared when its chunk is first loaded
    // from now on, so a walk over all rows clears them without a pass of its own.
    // finishClearing() clears the rows the walk has not reached.
    void clearColouring();
    void finishClearing();

    // Called after each chunk is loaded (the window repaints during long walks), and by
    // reportProgress() where a walk spends long on the rows of one chunk.
    void setChunkLoaded(std::function<void()> callback) { m_chunkLoaded = std::move(callback); }
    void reportProgress() const
    {
        if (m_chunkLoaded)
            m_chunkLoaded();
    }

    // The byte cells of a record's row text.
    static ByteCells cells(const CaptureRecord& record);

private:
    void load(qint64 row);
    // Keeps the row's content as read before it changes.
    void save(qint64 index);

    const CaptureStore& m_store;
    CaptureStore* m_writable = nullptr;
    qint64 m_rows = 0;
    std::vector<CaptureRecord> m_chunk;
    // The rows of the chunk as read, for those changed since (m_saved).
    std::vector<CaptureRecord> m_read;
    std::vector<bool> m_saved;
    qint64 m_first = 0;
    qint64 m_loaded = 0;
    bool m_dirty = false;
    qint64 m_clearFrom = std::numeric_limits<qint64>::max();
    std::function<void()> m_chunkLoaded;
};
