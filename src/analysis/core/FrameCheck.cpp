/*
 * Finds how long a frame is, counted from its start byte, and whether its checksum holds.
 * MeasureFrame turns the definition's length and checksum names into enum values, then either
 * computes the length from a length field or tries growing lengths until a checksum matches. Both
 * ways request bytes through a callback, by total count from the start byte. BlockReader answers
 * such requests from stored rows and keeps what it has read; MeasureFrameAt joins the two.
 */
#include "analysis/core/FrameCheck.h"

#include "analysis/core/ProtocolTable.h"
#include "analysis/core/StoreChunks.h"
#include "capture/core/CaptureStore.h"
#include "protocols/core/Checksums.h"

// std
#include <optional>

namespace Analysis {

namespace {

enum class Length
{
    Byte,
    WordHL,
    WordLH,
    Block
};

enum class Check
{
    Sum8,
    NegSum8,
    Xor8,
    CrcHL,
    CrcLH
};

bool named(const QString& value, const char* name)
{
    return value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

std::optional<Length> lengthType(const QString& value)
{
    if (named(value, "Byte"))
        return Length::Byte;
    if (named(value, "Word_HL"))
        return Length::WordHL;
    if (named(value, "Word_LH"))
        return Length::WordLH;
    if (named(value, "Block"))
        return Length::Block;
    return std::nullopt;
}

std::optional<Check> checkType(const QString& value)
{
    if (named(value, "Sum8"))
        return Check::Sum8;
    if (named(value, "NegSum8"))
        return Check::NegSum8;
    if (named(value, "Xor8"))
        return Check::Xor8;
    if (named(value, "Word_HL"))
        return Check::CrcHL;
    if (named(value, "Word_LH"))
        return Check::CrcLH;
    return std::nullopt;
}

qsizetype checkSize(Check check)
{
    return check == Check::CrcHL || check == Check::CrcLH ? 2 : 1;
}

// The check value over the covered bytes, fed one byte at a time.
class Checksum
{
public:
    explicit Checksum(Check check) : m_check(check) {}

    // All three running values are kept whatever the check is; matches picks the one that counts.
    // The sum wraps at 256.
    void add(quint8 byte)
    {
        m_sum = quint8(m_sum + byte);
        m_xor ^= byte;
        m_crc = Proto::Crc16ModbusStep(m_crc, byte);
    }
    // Whether the checksum bytes at `stored` (checkSize of them) hold the value.
    [[nodiscard]] bool matches(const char* stored) const
    {
        const quint8 a = quint8(stored[0]);
        switch (m_check) {
        case Check::Sum8:
            return a == m_sum;
        case Check::NegSum8:
            // The covered sum and the stored byte add up to 0 modulo 256: a sum of 0x30 matches
            // 0xD0.
            return a == quint8(-m_sum);
        case Check::Xor8:
            return a == m_xor;
        case Check::CrcLH:
            return a == (m_crc & 0xFF) && quint8(stored[1]) == m_crc >> 8;
        case Check::CrcHL:
            return a == m_crc >> 8 && quint8(stored[1]) == (m_crc & 0xFF);
        }
        return false;
    }

private:
    Check m_check;
    quint8 m_sum = 0;
    quint8 m_xor = 0;
    quint16 m_crc = Proto::kCrc16Start;
};

// A frame of a length field: its length is read from the field.
FrameExtent measureCounted(const ProtocolDefinition& protocol, Length type, Check check,
                           const FrameBytes& bytes)
{
    const qint64 fieldBytes = type == Length::Byte ? 1 : 2;
    const qint64 pos = protocol.LenghtPos;
    // Positions count from 1, so pos - 1 bytes precede the field: LenghtPos 3 with a word field
    // needs 4 bytes. Testing the limit first keeps the request within kMaxFrame.
    if (pos < 1 || pos - 1 + fieldBytes > kMaxFrame)
        return {};
    const QByteArrayView head = bytes(pos - 1 + fieldBytes);
    if (head.size() < pos - 1 + fieldBytes)
        return {}; // the block ends before the length field
    const quint8 a = quint8(head[pos - 1]);
    qint64 counted = a;
    if (type != Length::Byte) {
        const quint8 b = quint8(head[pos]);
        counted = type == Length::WordHL ? a * 256 + b : b * 256 + a;
    }
    const qint64 cs = checkSize(check);
    // LenghtPos 2, a one-byte field holding 5 and Sum8 give 1 + 1 + 5 + 1 = 8 bytes.
    const qint64 length = pos - 1 + fieldBytes + counted + cs;
    if (length > kMaxFrame)
        return {};
    // From here on the length is told even when the check stays Unknown, so that a caller can
    // still step over the whole frame.
    FrameExtent extent{FrameCheckResult::Unknown, qsizetype(length), false};
    if (protocol.CRCStart < 1 || protocol.CRCStart > length - cs)
        return extent;
    const QByteArrayView frame = bytes(length);
    if (frame.size() < length)
        return extent; // the block ends before the frame
    Checksum sum(check);
    for (qint64 i = protocol.CRCStart - 1; i < length - cs; ++i)
        sum.add(quint8(frame[i]));
    extent.check =
        sum.matches(frame.data() + length - cs) ? FrameCheckResult::Ok : FrameCheckResult::Damaged;
    return extent;
}

// A frame without a length field: it ends at the first length whose checksum matches.
FrameExtent measureBlock(const ProtocolDefinition& protocol, Check check, const FrameBytes& bytes)
{
    const qint64 cs = checkSize(check);
    const qint64 start = protocol.CRCStart;
    if (start < 1)
        return {};
    // The first length tried holds the header, at least one covered byte and the checksum: a
    // header of 3, CRCStart 1 and a CRC give 5.
    const qint64 shortest = qMax<qint64>(protocol.headerLength(), start) + cs;
    if (shortest > kMaxFrame)
        return {};
    Checksum sum(check);
    // The sum is carried on from length to length, so a longer try adds just the bytes the
    // checksum no longer occupies instead of starting again.
    qint64 covered = start - 1; // the bytes before it are in `sum`
    qsizetype wanted = 256;
    QByteArrayView frame = bytes(wanted);
    for (qint64 length = shortest; length <= kMaxFrame; ++length) {
        if (length > frame.size()) {
            if (frame.size() < wanted)
                break; // the block has ended
            // Requests double from 256 up to 65536, then end at 65541, one past kMaxFrame. A
            // source that hands over its whole block at once returns the same view again, hence
            // the second size test.
            wanted = qMin<qsizetype>(2 * wanted, kMaxFrame + 1);
            frame = bytes(wanted);
            if (length > frame.size())
                break;
        }
        for (; covered < length - cs; ++covered)
            sum.add(quint8(frame[covered]));
        if (sum.matches(frame.data() + length - cs))
            return {FrameCheckResult::Ok, qsizetype(length), false};
    }
    // No checksum matches: the frame runs to the end of its block, if that is within the limit.
    const QByteArrayView rest = bytes(kMaxFrame + 1);
    if (rest.size() > kMaxFrame)
        return {FrameCheckResult::Unknown, -1, true};
    // A rest shorter than the first length tried has no checksum to compare, so it is Unknown
    // rather than Damaged.
    return {rest.size() < shortest ? FrameCheckResult::Unknown : FrameCheckResult::Damaged,
            rest.size(), true};
}

} // namespace

FrameExtent MeasureFrame(const ProtocolDefinition& protocol, const FrameBytes& bytes)
{
    const auto type = lengthType(protocol.LenghtType);
    const auto check = checkType(protocol.CRCType);
    if (!type || !check)
        return {};
    return *type == Length::Block ? measureBlock(protocol, *check, bytes)
                                  : measureCounted(protocol, *type, *check, bytes);
}

FrameExtent MeasureFrame(const ProtocolDefinition& protocol, QByteArrayView block)
{
    // The count is ignored, since a view may hold more than was asked for.
    return MeasureFrame(protocol, [block](qsizetype) { return block; });
}

BlockReader::BlockReader(const CaptureStore& store, qint64 row, int column)
    : m_store(store), m_row(row)
{
    // A start outside the store or the byte columns leaves the reader empty, and bytes then
    // returns an empty view for any count.
    if (row >= 0 && row < store.rowCount() && column >= 2 && column <= 41)
        append(store.read(row), column);
    else
        m_more = false;
}

// The view points into m_bytes, which grows here, so a later call can invalidate it; measureBlock
// takes the new view after each request.
QByteArrayView BlockReader::bytes(qsizetype wanted)
{
    while (m_bytes.size() < wanted && m_more && m_row + 1 < m_store.rowCount()) {
        const CaptureRecord next = m_store.read(m_row + 1);
        if (next.length == 0 || next.text[0] != ',') {
            m_more = false; // the next row begins another block
            break;
        }
        ++m_row;
        append(next, 2);
    }
    return m_bytes;
}

// Columns 2 to 41 stand for cells 0 to 39. The start row begins at the given column, the following
// rows at 2.
void BlockReader::append(const CaptureRecord& record, int column)
{
    const ByteCells cells = StoreChunks::cells(record);
    for (int c = column; c <= 41; ++c) {
        const short cell = cells[size_t(c - 2)];
        if (cell < 0) {
            m_more = false; // a row with empty cells is its block's last
            return;
        }
        m_bytes.append(char(cell));
    }
}

FrameExtent MeasureFrameAt(const ProtocolDefinition& protocol, const CaptureStore& store,
                           qint64 row, int column)
{
    BlockReader block(store, row, column);
    if (block.bytes(1).isEmpty())
        return {};
    return MeasureFrame(protocol, [&block](qsizetype wanted) { return block.bytes(wanted); });
}

FrameCheckResult CheckFrame(const ProtocolDefinition& protocol, const CaptureStore& store,
                            qint64 row, int column)
{
    return MeasureFrameAt(protocol, store, row, column).check;
}

} // namespace Analysis
