#pragma once

#include "analysis/core/AnalysisState.h"

// Qt
#include <QByteArray>

class CaptureStore;

// The mark and block commands on a capture position (stored row, column).
namespace Marks {

// Sets the mark there, or removes it when it is already there.
void SetOrRemoveMark(ByteMark& mark, qint64 row, int column);
// Ignored (false) when the end is set and the position lies after it.
bool SetBlockBegin(CopyBlock& block, qint64 row, int column);
// Ignored (false) when the begin is set and the position lies before it.
bool SetBlockEnd(CopyBlock& block, qint64 row, int column);
void ClearBlock(CopyBlock& block);
// A double click: begin, or end (or a new begin before the begin).
void DoubleClick(CopyBlock& block, qint64 row, int column);
// Whether (row, column) is a block end, or lies strictly inside the block.
[[nodiscard]] bool IsBlockEnd(const CopyBlock& block, qint64 row, int column);
[[nodiscard]] bool InsideBlock(const CopyBlock& block, qint64 row, int column);

// The block's bytes as hex digits or, asCharacters, as characters with NUL as a blank; UTF-8.
// Reads the block's stored rows in large sequential chunks; empty unless begin and end are set.
// Throws IoError on a read failure.
[[nodiscard]] QByteArray BlockText(const CaptureStore& store, const CopyBlock& block,
                                   bool asCharacters);

} // namespace Marks
