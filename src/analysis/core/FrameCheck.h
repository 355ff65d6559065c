#pragma once

// Qt
#include <QByteArray>
#include <QString>

class CaptureStore;
struct ProtocolDefinition;

enum class FrameCheckResult
{
    Ok,      // "OK"
    Damaged, // "Chyba"
    Unknown  // "Neznámé": length or checksum not determinable
};

namespace Analysis {

// Frame check of a protocol with ExtendedInfo. Positions count like Sender: 1 is the start byte.
//  LenghtType "Byte", "Word_HL" (high byte first) or "Word_LH" (low byte first): the length
//    field at LenghtPos counts the bytes after it up to the checksum, the checksum not included.
//    "Block": no length field, the frame runs to the end of its block.
//  CRCType "Sum8", "NegSum8", "Xor8" (one byte) or CRC-16/MODBUS as "Word_HL" (high byte
//    first) or "Word_LH" (low byte first, as Modbus RTU sends it): the last bytes of the
//    frame, computed over the bytes from CRCStart to the byte before the checksum.
// Unknown for other values, for a frame whose block ends before the frame does, for a length
// field or CRCStart outside the frame, and for frames longer than kMaxFrame.
constexpr qsizetype kMaxFrame = 65540;

// frame: the bytes from the start byte on, up to the end of the block (or more than needed).
[[nodiscard]] FrameCheckResult CheckFrameBytes(const ProtocolDefinition& protocol,
                                               const QByteArray& frame);

// The frame whose start byte is at (stored row, column); its bytes continue into the following
// stored rows of the same block, of which only as many are read as the frame needs.
[[nodiscard]] FrameCheckResult CheckFrame(const ProtocolDefinition& protocol,
                                          const CaptureStore& store, qint64 row, int column);

} // namespace Analysis
