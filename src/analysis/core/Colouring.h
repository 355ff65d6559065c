#pragma once

#include "base/core/Colours.h"

class CaptureWindow;

// The stored colouring of bytes (the flags and palette indices in each stored row).
namespace Colouring {

enum class Flag
{
    Toggle, // hand colouring: 0 becomes 1, 1 becomes 0
    Set     // frame colouring: always 1
};

// Changes one cell's flag and sets its indices to the palette indices of the pair, writes the
// row back and updates the cache when the row is in the window. Returns false, writing nothing,
// when there is no such stored row or a colour of the pair is not in the palette.
bool ColourCell(CaptureWindow& window, qint64 row, int column, const ColourPair& pair, Flag flag);
// "Vše ODbarvit": the cache emptied, every stored row's flags set to 0 (indices stay), in large
// sequential chunks. Throws IoError.
void RemoveAllColouring(CaptureWindow& window);

} // namespace Colouring
