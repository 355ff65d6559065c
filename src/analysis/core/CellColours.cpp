/*
 * Decides a cell's font and brush in layers, each painting over the one before: row and matrix
 * defaults, then, when paused, stored colouring, found text, mark and copy block, and last the
 * cursor. The order of the steps is therefore their priority.
 */
#include "analysis/core/CellColours.h"

#include "analysis/core/AnalysisState.h"
#include "analysis/core/CaptureMarks.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CaptureWindow.h"

// std
#include <exception>

namespace {

constexpr ColourValue kRed = 0x0000FF;
constexpr ColourValue kGray = 0x808080;
constexpr ColourValue kNavy = 0x800000;
constexpr ColourValue kWhite = 0xFFFFFF;

void Paint(CellColours& colours, const ColourPair& pair)
{
    colours.font = pair.font;
    colours.brush = pair.brush;
}

// The found bytes: the hit row from its column, then the bytes carried into the following
// rows, 40 to a row.
bool InFoundText(const FoundHighlight& found, qint64 row, int column)
{
    if (!found.isSet())
        return false;
    const qint64 fc = found.column;
    const qint64 n = found.length;
    if (row == found.row)
        return column >= fc && column < fc + n;
    const qint64 d = row - found.row;
    // A hit at column 38 with length 10 covers 38..41 in its own row; in the next row the limit is
    // 10 - 3 - 0 = 7, so columns 2..7 hold the other six bytes.
    return d >= 1 && column >= 2 && column <= n - (41 - fc) - (d - 1) * kBytesPerRow;
}

void PausedSteps(const CaptureWindow& window, const PaintState& state, int viewRow, int column,
                 CellColours& colours)
{
    const CellColouring& cached = window.colouring(viewRow);
    if (cached.flags.at(size_t(column)) == 1) {
        colours.font = ColourPalette::At(cached.font.at(size_t(column)));
        colours.brush = ColourPalette::At(cached.brush.at(size_t(column)));
    }
    if (!state.analysis || !state.options)
        return;
    const AnalysisState& a = *state.analysis;
    const ProgramOptions& o = *state.options;
    const qint64 row = window.TopRow() + viewRow;
    if (InFoundText(a.found, row, column))
        Paint(colours, o.pair(Highlight::Fnd));
    if (a.mark.isSet() && column == a.mark.column && row == a.mark.row)
        Paint(colours, o.pair(Highlight::Offset));
    if (Marks::IsBlockEnd(a.block, row, column))
        Paint(colours, o.pair(Highlight::Copy));
    // Empty cells inside the block stay unpainted, as do columns 0 and 1.
    if (column >= 2 && !window.row(viewRow).cellEmpty(column) &&
        Marks::InsideBlock(a.block, row, column))
        Paint(colours, o.pair(Highlight::Copy));
}

} // namespace

void CellColourDecision(const CaptureWindow& window, const PaintState& state, int viewRow,
                        int column, CellColours& colours)
{
    if (column == 0 && window.row(viewRow).hex[0].startsWith(u'S'))
        colours.font = kRed;
    if (state.matrixMode && column < 2)
        colours.brush = kGray;
    if (state.paused) {
        try {
            PausedSteps(window, state, viewRow, column, colours);
        } catch (const std::exception&) {
            // The cell keeps the colours reached so far.
        }
    }
    // Runs last and outside the try, so the cursor shows even when a paused step failed.
    if (viewRow == window.cursorRow() && column == window.cursorColumn()) {
        // XOR needs a real colour value: white 0xFFFFFF becomes 0x7FFFFF. A system colour gets a
        // fixed navy or white instead.
        colours.brush = IsSystemColour(colours.brush) ? kNavy : colours.brush ^ kNavy;
        colours.font = IsSystemColour(colours.font) ? kWhite : colours.font ^ kWhite;
    }
}
