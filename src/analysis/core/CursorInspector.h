#pragma once

#include "analysis/core/AnalysisState.h"

// Qt
#include <QString>
// std
#include <functional>
#include <optional>

class CaptureWindow;

// A frame header recognised at the cursor (the protocol decoding fills it).
struct DecodedFrame
{
    enum class Check
    {
        Unknown, // "Neznámé"
        Ok,      // "OK"
        Error    // "Chyba"
    };
    QString protocol;
    QString sender;
    QString receiver;
    bool extendedInfo = false;
    Check check = Check::Unknown; // shown only with extendedInfo
};

// DecodeAtCursor(view row, cursor column): the frame whose start byte is under the cursor, or
// none. Reads only the views' cells.
using DecodeAtCursorFn = std::function<std::optional<DecodedFrame>(int viewRow, int column)>;

// What the cursor inspector shows for the cursor cell.
struct InspectorValues
{
    QString hex;           // HVB_HEX
    QString dec;           // HVB_DEC
    QString bin;           // HVB_BIN, "0100 0001"
    QString asc;           // HVB_ASC, NUL as a blank
    QString rowPosition;   // LAB_KurzorJeNaBytuOdZacRad
    QString blockPosition; // LAB_KurzorJeNaBytuOdZacBlok, "0" when the row before can't be read
    QString markDistance;  // LAB_Offset, "nezadáno" without a mark
    std::optional<DecodedFrame> frame;
};

// 1-based position of the byte in its block; reads at most the stored row before the cursor
// row. None when that row cannot be read or parsed.
[[nodiscard]] std::optional<qint64> PositionInBlock(CaptureWindow& window, int viewRow, int column);
// Signed count of byte cells from the mark to the cursor (positive after the mark). Reads the
// stored rows between the two in large sequential chunks. Throws IoError on a read failure.
[[nodiscard]] qint64 MarkDistance(CaptureWindow& window, const ByteMark& mark, qint64 cursorRow,
                                  int cursorColumn);
// All labels for the window's cursor cell.
[[nodiscard]] InspectorValues InspectCursor(CaptureWindow& window, const ByteMark& mark,
                                            const DecodeAtCursorFn& decode);
