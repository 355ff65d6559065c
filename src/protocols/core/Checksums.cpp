/*
 * Computes 8-bit sums, an XOR and the Modbus CRC over the bytes of a hex text; Crc16Modbus and
 * AsciiHexPair hand their bytes back as hex text through ByteText, which cuts a wider value to its
 * low byte.
 */
#include "protocols/core/Checksums.h"

#include "base/core/Conversions.h"

// std
#include <array>

namespace Proto {

namespace {

// CRC-16/MODBUS, one table entry per byte value: polynomial 0x8005 bit-reflected (0xA001).
constexpr std::array<quint16, 256> kCrcTable = [] {
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[i] = quint16(crc);
    }
    return table;
}();

} // namespace

QString ByteText(quint64 value)
{
    return Conv::ValueToHexText(value & 0xFF);
}

quint8 ChecksumSum8(const QString& hex)
{
    quint8 sum = 0;
    for (const char byte : Conv::HexTextToBytes(hex, false))
        sum = quint8(sum + quint8(byte));
    return sum;
}

quint8 ChecksumNegSum8(const QString& hex)
{
    // The complement is taken as an int, so the cast brings it back to 8 bits: a sum of 0x12 gives
    // 0xEE, a sum of 0 gives 0.
    return quint8(~ChecksumSum8(hex) + 1);
}

quint8 ChecksumXor8(const QString& hex)
{
    quint8 value = 0;
    for (const char byte : Conv::HexTextToBytes(hex, false))
        value ^= quint8(byte);
    return value;
}

quint16 Crc16ModbusStep(quint16 crc, quint8 byte)
{
    return quint16((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]);
}

HexPair Crc16Modbus(const QString& hex)
{
    // Without any bytes the start value comes out unchanged, as FF FF.
    quint16 crc = kCrc16Start;
    for (const char byte : Conv::HexTextToBytes(hex, false))
        crc = Crc16ModbusStep(crc, quint8(byte));
    return {ByteText(crc), ByteText(crc >> 8u)};
}

HexPair AsciiHexPair(quint8 value)
{
    const QString digits = ByteText(value);
    return {ByteText(digits.at(0).unicode()), ByteText(digits.at(1).unicode())};
}

} // namespace Proto
