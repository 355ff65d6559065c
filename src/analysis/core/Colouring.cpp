/*
 * Changes the colouring kept in the stored rows and mirrors it in the window's cache. A single
 * cell is changed by reading its row into the store's row buffer, editing it there and writing the
 * row back.
 */
#include "analysis/core/Colouring.h"

#include "analysis/core/StoreChunks.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

namespace Colouring {

bool ColourCell(CaptureWindow& window, qint64 row, int column, const ColourPair& pair, Flag flag)
{
    CaptureStore& store = window.store();
    const std::optional<int> font = ColourPalette::IndexOf(pair.font);
    const std::optional<int> brush = ColourPalette::IndexOf(pair.brush);
    if (row < 0 || row >= store.rowCount() || column < 0 || column >= kViewColumns || !font ||
        !brush)
        return false;
    store.ReadStoredRow(row);
    CellColouring& colouring = store.rowBuffer().colouring;
    const size_t c = size_t(column);
    // Toggle clears only a flag that is exactly 1; any other value becomes 1. The indices below
    // are written even when the flag goes to 0.
    colouring.flags[c] = flag == Flag::Set || colouring.flags[c] != 1 ? 1 : 0;
    colouring.font[c] = std::uint8_t(*font);
    colouring.brush[c] = std::uint8_t(*brush);
    store.WriteStoredRow(row);
    const qint64 viewRow = row - window.TopRow();
    if (viewRow >= 0 && viewRow < window.viewRowCount())
        window.setColouring(int(viewRow), colouring);
    return true;
}

void RemoveAllColouring(CaptureWindow& window)
{
    // The bound is inclusive, so WindowSize + 1 cache rows are emptied.
    for (int r = 0; r <= CaptureWindow::WindowSize; ++r)
        window.setColouring(r, CellColouring{});
    StoreChunks chunks(window.store());
    chunks.clearColouring();
    chunks.finishClearing();
    chunks.flush();
}

} // namespace Colouring
