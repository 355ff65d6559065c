#pragma once

// Qt
#include <QString>
#include <QtGlobal>

// Check values of the protocol frames. Every function takes hex text (either case, no
// separators); text that is not valid hex text counts as no bytes at all.
namespace Proto {

enum class ChecksumKind
{
    Sum8,
    NegSum8,
    Xor8,
    Crc16Modbus
};

// Two bytes as two-digit hex texts, in frame order.
struct HexPair
{
    QString first;
    QString second;
    bool operator==(const HexPair&) const = default;
};

// The low-order byte of a value as a two-digit hex text.
[[nodiscard]] QString ByteText(quint64 value);

[[nodiscard]] quint8 ChecksumSum8(const QString& hex);
// The two's complement of the 8-bit sum: adding it to the covered bytes gives 0 modulo 256.
[[nodiscard]] quint8 ChecksumNegSum8(const QString& hex);
[[nodiscard]] quint8 ChecksumXor8(const QString& hex);
// CRC-16/MODBUS: first the byte sent first (low-order byte of the CRC value), then the other.
[[nodiscard]] HexPair Crc16Modbus(const QString& hex);
// The character codes of the byte's two upper-case hex digits, high digit first (0x7A -> 37 41).
[[nodiscard]] HexPair AsciiHexPair(quint8 value);

// CRC-16/MODBUS over bytes one at a time: the register starts at kCrc16Start; its low-order byte
// is the one sent first.
constexpr quint16 kCrc16Start = 0xFFFF;
[[nodiscard]] quint16 Crc16ModbusStep(quint16 crc, quint8 byte);

} // namespace Proto
