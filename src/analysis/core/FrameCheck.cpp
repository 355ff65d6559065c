#include "analysis/core/FrameCheck.h"

#include "analysis/core/ProtocolTable.h"
#include "analysis/core/StoreChunks.h"
#include "base/core/Conversions.h"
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
    return value.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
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

// The frame's length in bytes from the start byte to its last checksum byte; -1 when the
// bytes at hand do not tell it.
qsizetype frameLength(Length type, qsizetype pos, qsizetype checkBytes, const QByteArray& frame)
{
    if (type == Length::Block)
        return frame.size() <= kMaxFrame ? frame.size() : -1;
    const qsizetype fieldBytes = type == Length::Byte ? 1 : 2;
    if (pos < 1 || pos - 1 + fieldBytes > frame.size())
        return -1;
    const quint8 a = quint8(frame[pos - 1]);
    qsizetype counted = a;
    if (type != Length::Byte) {
        const quint8 b = quint8(frame[pos]);
        counted = type == Length::WordHL ? a * 256 + b : b * 256 + a;
    }
    return pos - 1 + fieldBytes + counted + checkBytes;
}

// The bytes from (row, column) on within the block, at least `wanted` when the block has them.
class BlockBytes
{
public:
    BlockBytes(const CaptureStore& store, qint64 row, int column) : m_store(store), m_row(row)
    {
        append(store.read(row), column);
    }

    const QByteArray& bytes(qsizetype wanted)
    {
        while (m_bytes.size() < wanted && m_rowFull && m_row + 1 < m_store.rowCount()) {
            const CaptureRecord next = m_store.read(++m_row);
            if (next.length == 0 || next.text[0] != ',')
                break; // the next row begins another block
            append(next, 2);
        }
        return m_bytes;
    }

private:
    void append(const CaptureRecord& record, int column)
    {
        const ByteCells cells = StoreChunks::cells(record);
        for (int c = column; c <= 41; ++c) {
            const short cell = cells[size_t(c - 2)];
            if (cell < 0) {
                m_rowFull = false;
                return;
            }
            m_bytes.append(char(cell));
        }
        m_rowFull = true;
    }

    const CaptureStore& m_store;
    qint64 m_row;
    QByteArray m_bytes;
    bool m_rowFull = false;
};

} // namespace

FrameCheckResult CheckFrameBytes(const ProtocolDefinition& protocol, const QByteArray& frame)
{
    const auto type = lengthType(protocol.LenghtType);
    const auto check = checkType(protocol.CRCType);
    if (!type || !check)
        return FrameCheckResult::Unknown;
    const qsizetype length = frameLength(*type, protocol.LenghtPos, checkSize(*check), frame);
    const qsizetype checked = length - checkSize(*check); // bytes before the checksum
    if (length < 0 || length > frame.size() || length > kMaxFrame || protocol.CRCStart < 1 ||
        protocol.CRCStart > checked)
        return FrameCheckResult::Unknown;
    const QString covered =
        Conv::BytesToHexText(frame.mid(protocol.CRCStart - 1, checked - protocol.CRCStart + 1));
    const QString stored = Conv::BytesToHexText(frame.mid(checked, checkSize(*check)));
    QString expected;
    switch (*check) {
    case Check::Sum8:
        expected = Proto::ByteText(Proto::ChecksumSum8(covered));
        break;
    case Check::NegSum8:
        expected = Proto::ByteText(Proto::ChecksumNegSum8(covered));
        break;
    case Check::Xor8:
        expected = Proto::ByteText(Proto::ChecksumXor8(covered));
        break;
    case Check::CrcLH: {
        const Proto::HexPair crc = Proto::Crc16Modbus(covered);
        expected = crc.first + crc.second;
        break;
    }
    case Check::CrcHL: {
        const Proto::HexPair crc = Proto::Crc16Modbus(covered);
        expected = crc.second + crc.first;
        break;
    }
    }
    return stored == expected ? FrameCheckResult::Ok : FrameCheckResult::Damaged;
}

FrameCheckResult CheckFrame(const ProtocolDefinition& protocol, const CaptureStore& store,
                            qint64 row, int column)
{
    const auto type = lengthType(protocol.LenghtType);
    const auto check = checkType(protocol.CRCType);
    if (!type || !check || row < 0 || row >= store.rowCount())
        return FrameCheckResult::Unknown;
    BlockBytes block(store, row, column);
    if (*type == Length::Block)
        return CheckFrameBytes(protocol, block.bytes(kMaxFrame + 1));
    // First the bytes up to the length field, then as many as it gives.
    const qsizetype header = protocol.LenghtPos + (*type == Length::Byte ? 0 : 1);
    const qsizetype length =
        frameLength(*type, protocol.LenghtPos, checkSize(*check), block.bytes(header));
    return CheckFrameBytes(protocol, block.bytes(qMax(length, header)));
}

} // namespace Analysis
