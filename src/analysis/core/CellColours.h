#pragma once

#include "base/core/Colours.h"

struct AnalysisState;
class CaptureWindow;
class ProgramOptions;

// The colours of one cell: in, the view's defaults; out, what the cell is painted with.
struct CellColours
{
    ColourValue font = clWindowText;
    ColourValue brush = clWindow;
    bool operator==(const CellColours&) const = default;
};

// What the decision reads besides the window: program-wide state at paint time.
struct PaintState
{
    bool paused = false;     // Paused and the character view enabled
    bool matrixMode = false; // columns 0 and 1 grey
    const AnalysisState* analysis = nullptr;
    const ProgramOptions* options = nullptr;
};

// The per-cell colour decision of both views (view row, column). Reads the window's rows, its
// colouring cache and cursor, never the store. Errors in the paused-only steps are swallowed.
void CellColourDecision(const CaptureWindow& window, const PaintState& state, int viewRow,
                        int column, CellColours& colours);
