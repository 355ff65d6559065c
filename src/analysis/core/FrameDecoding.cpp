/*
 * Builds what is shown for the frame at a cursor position. DecodeAtCursor finds the protocol and
 * the stations; with ExtendedInfo the frame is then measured in the store, and a ModbusRtu frame
 * with a matching checksum is read again to decode its text. Where no frame is found the result is
 * nullopt.
 */
#include "analysis/core/FrameDecoding.h"

#include "analysis/core/FrameCheck.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureWindow.h"
#include "protocols/core/ModbusRtu.h"

namespace Analysis {

namespace {

DecodedFrame::Check checkLabel(FrameCheckResult result)
{
    switch (result) {
    case FrameCheckResult::Ok:
        return DecodedFrame::Check::Ok;
    case FrameCheckResult::Damaged:
        return DecodedFrame::Check::Error;
    case FrameCheckResult::Unknown:
        break;
    }
    return DecodedFrame::Check::Unknown;
}

} // namespace

std::optional<DecodedFrame> DecodeFrame(const ProtocolTable& table, CaptureWindow& window,
                                        int viewRow, int column)
{
    const auto frame = DecodeAtCursor(table, window.row(viewRow), column);
    if (!frame)
        return std::nullopt;
    const ProtocolDefinition& p = *frame->protocol;
    DecodedFrame decoded{
        p.name, frame->sender, frame->receiver, p.ExtendedInfo, DecodedFrame::Check::Unknown, {}};
    if (!p.ExtendedInfo)
        return decoded;
    try {
        // The store counts rows from the capture's start, the view from the window's top row.
        const qint64 row = window.TopRow() + viewRow;
        const FrameExtent extent = MeasureFrameAt(p, window.store(), row, column);
        decoded.check = checkLabel(extent.check);
        if (p.Decode == FrameDecoder::ModbusRtu && extent.check == FrameCheckResult::Ok) {
            BlockReader block(window.store(), row, column);
            // Whole rows are read, so the view can run past the frame; it is cut to the frame's
            // length before decoding.
            const QByteArrayView bytes = block.bytes(extent.length);
            if (const auto modbus = Proto::DecodeModbusRtu(
                    bytes.first(qMin<qsizetype>(bytes.size(), extent.length))))
                decoded.content = modbus->text;
        }
    } catch (const IoError&) {
        // An unreadable row leaves the check unknown.
    }
    return decoded;
}

} // namespace Analysis
