#pragma once

// Qt
#include <QtGlobal>

// Program-wide state of the analysis tools, owned by the main window. Positions are
// (stored row, view column 2..41); the stored row shown in view row r is TopRow + r.

// The byte mark from which the distance to the cursor is counted.
struct ByteMark
{
    int column = 0; // below 1: no mark (0 at start, -1 after removal and after a clear)
    qint64 row = 0;
    [[nodiscard]] bool isSet() const { return column >= 1; }
};

// The copy block; begin and end are inclusive.
struct CopyBlock
{
    bool beginSet = false;
    qint64 beginRow = 0;
    int beginColumn = 0;
    bool endSet = false;
    qint64 endRow = 0;
    int endColumn = 0;
};

// The last search hit, painted in the found-text colours.
struct FoundHighlight
{
    int column = 0; // first matched byte; below 1: nothing highlighted (-1 clears it)
    qint64 row = 0; // stored row of the first matched byte
    int length = 0; // in bytes
    [[nodiscard]] bool isSet() const { return column >= 1; }
    void clear() { column = -1; }
};

struct AnalysisState
{
    ByteMark mark;
    CopyBlock block;
    FoundHighlight found;

    // A clear of the capture: no mark (-1), no block, found highlight all 0.
    void clearCapture()
    {
        mark = ByteMark{-1, 0};
        block = CopyBlock{};
        found = FoundHighlight{};
    }
};

// Stored order of two positions.
[[nodiscard]] constexpr bool PositionBefore(qint64 row, int column, qint64 otherRow,
                                            int otherColumn)
{
    return row < otherRow || (row == otherRow && column < otherColumn);
}
