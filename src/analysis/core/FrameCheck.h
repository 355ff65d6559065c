#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
// std
#include <functional>

class CaptureStore;
struct CaptureRecord;
struct ProtocolDefinition;

enum class FrameCheckResult : quint8
{
    Ok,      // "OK"
    Damaged, // "Chyba"
    Unknown  // "Neznámé": length or checksum not determinable
};

namespace Analysis {

// Frame check of a protocol with ExtendedInfo. Positions count like Sender: 1 is the start byte.
//  LenghtType "Byte", "Word_HL" (high byte first) or "Word_LH" (low byte first): the length
//    field at LenghtPos counts the bytes after it up to the checksum, the checksum not included.
//    "Block": no length field; the frame ends at the first length, at least the header plus the
//    checksum, whose checksum matches; without one it runs to the end of its block.
//  CRCType "Sum8", "NegSum8", "Xor8" (one byte) or CRC-16/MODBUS as "Word_HL" (high byte
//    first) or "Word_LH" (low byte first, as Modbus RTU sends it): the last bytes of the
//    frame, computed over the bytes from CRCStart to the byte before the checksum.
// Unknown for other values, for a frame whose block ends before the frame does, for a length
// field or CRCStart outside the frame, and for frames longer than kMaxFrame. No byte beyond
// kMaxFrame + 1 bytes from the start byte is ever asked for.
constexpr qsizetype kMaxFrame = 65540;

struct FrameExtent
{
    FrameCheckResult check = FrameCheckResult::Unknown;
    // From the start byte to the last checksum byte; -1 when not told.
    qsizetype length = -1;
    // "Block" without a matching checksum: the frame takes the rest of its block.
    bool toBlockEnd = false;
    bool operator==(const FrameExtent&) const = default;
};

// The bytes of a frame's block from its start byte on: at least `wanted` of them, or all the
// block has left when that is fewer (the view may hold more).
using FrameBytes = std::function<QByteArrayView(qsizetype wanted)>;

[[nodiscard]] FrameExtent MeasureFrame(const ProtocolDefinition& protocol, const FrameBytes& bytes);
// block: the bytes from the start byte to the end of its block, or more than kMaxFrame of them.
[[nodiscard]] FrameExtent MeasureFrame(const ProtocolDefinition& protocol, QByteArrayView block);

// The frame whose start byte is at (stored row, column 2..41); its bytes continue into the
// following stored rows of the same block, of which only as many are read as the frame needs.
[[nodiscard]] FrameExtent MeasureFrameAt(const ProtocolDefinition& protocol,
                                         const CaptureStore& store, qint64 row, int column);
[[nodiscard]] FrameCheckResult CheckFrame(const ProtocolDefinition& protocol,
                                          const CaptureStore& store, qint64 row, int column);

// The stored bytes of the block from (stored row, column 2..41) on; rows are read as they are
// needed, never beyond the block's last row.
class BlockReader
{
public:
    BlockReader(const CaptureStore& store, qint64 row, int column);
    // At least `wanted` bytes, or all the block has from the start when that is fewer.
    [[nodiscard]] QByteArrayView bytes(qsizetype wanted);

private:
    void append(const CaptureRecord& record, int column);

    const CaptureStore& m_store;
    qint64 m_row;
    QByteArray m_bytes;
    bool m_more = true; // the block may go on after m_row
};

} // namespace Analysis
