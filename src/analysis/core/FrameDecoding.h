#pragma once

#include "analysis/core/CursorInspector.h"
#include "analysis/core/ProtocolTable.h"

// std
#include <optional>

class CaptureWindow;

namespace Analysis {

// What the cursor inspector shows for the frame whose start byte is in (view row, column) of
// the window: DecodeAtCursor; for a protocol with ExtendedInfo the frame check (frames without
// a length field end where their checksum matches); with Decode=ModbusRTU the content of a
// frame whose check is OK, the frame read alone (a reply without the request before it). A row that
// cannot be read leaves the check unknown and the content empty.
[[nodiscard]] std::optional<DecodedFrame>
DecodeFrame(const ProtocolTable& table, CaptureWindow& window, int viewRow, int column);

} // namespace Analysis
