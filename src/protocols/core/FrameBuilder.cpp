#include "protocols/core/FrameBuilder.h"

#include "base/core/Conversions.h"
#include "protocols/core/Checksums.h"

// std
#include <array>
#include <utility>

namespace Proto {

namespace {

enum class Length
{
    None,
    AsciiPair, // two fields: the character codes of the length's two hex digits
    Value,     // one field: as many bytes as the value needs
    LowHigh,   // two fields: low byte, high byte
    HighLow,   // two fields: high byte, low byte
    Word       // one field: high byte then low byte
};

struct Rule
{
    QList<std::pair<int, int>> copies; // {to, from}
    Length length;
    int lengthField;
    int countFirst; // the fields whose bytes the length counts
    int countLast;
    int countAdd;
    ChecksumKind checksum;
    int checksumField; // covers every field before it
    bool checksumAsPair;
    QList<int> raw; // fields whose zero bytes stay character 0 in the ASCII column
};

const Rule& rule(int page)
{
    static const std::array<Rule, PageCount> rules{{
        {{}, Length::AsciiPair, 1, 0, 9, 0, ChecksumKind::Xor8, 7, true, {}},
        {{}, Length::Value, 2, 3, 3, 0, ChecksumKind::Xor8, 4, false, {2, 4}},
        {{}, Length::LowHigh, 2, 4, 4, 0, ChecksumKind::NegSum8, 5, false, {5}},
        {{}, Length::Value, 5, 6, 6, 0, ChecksumKind::Sum8, 7, false, {7}},
        {{}, Length::Word, 5, 6, 6, 0, ChecksumKind::Sum8, 7, false, {7}},
        {{}, Length::HighLow, 2, 4, 4, 0, ChecksumKind::Sum8, 5, false, {5}},
        {{}, Length::None, 0, 0, 0, 0, ChecksumKind::Crc16Modbus, 3, false, {}},
        {{{2, 1}, {7, 6}}, Length::HighLow, 3, 0, 8, 1, ChecksumKind::NegSum8, 9, false, {9}},
    }};
    return rules.at(size_t(page));
}

// The two-byte CRC is placed by the caller.
quint8 oneByteChecksum(ChecksumKind kind, const QString& hex)
{
    if (kind == ChecksumKind::Sum8)
        return ChecksumSum8(hex);
    if (kind == ChecksumKind::NegSum8)
        return ChecksumNegSum8(hex);
    return ChecksumXor8(hex);
}

} // namespace

WordBytes Word16Split(quint64 value)
{
    return {ByteText(value), ByteText(value >> 8)};
}

int ByteCount(const FrameField& field)
{
    return int(field.hex.size() / 2);
}

QString AsciiOf(const QString& hex, bool raw)
{
    return Conv::BytesToText(Conv::HexTextToBytes(hex, !raw));
}

BuildResult BuildFrame(int page, QList<FrameField>& fields)
{
    const Rule& r = rule(page);
    const auto set = [&](int i, const QString& hex) {
        fields[i].hex = hex;
        fields[i].ascii = AsciiOf(hex, r.raw.contains(i));
    };

    for (const auto& [to, from] : r.copies)
        fields[to].hex = fields[from].hex;
    for (FrameField& f : fields)
        f.ascii = AsciiOf(f.hex, false);

    quint64 count = quint64(r.countAdd);
    for (int i = r.countFirst; i <= r.countLast; ++i)
        count += quint64(ByteCount(fields[i]));
    const WordBytes word = Word16Split(count);
    switch (r.length) {
    case Length::None:
        break;
    case Length::AsciiPair: {
        const HexPair pair = AsciiHexPair(quint8(count));
        set(r.lengthField, pair.first);
        set(r.lengthField + 1, pair.second);
        break;
    }
    case Length::Value:
        set(r.lengthField, Conv::ValueToHexText(count));
        break;
    case Length::LowHigh:
        set(r.lengthField, word.low);
        set(r.lengthField + 1, word.high);
        break;
    case Length::HighLow:
        set(r.lengthField, word.high);
        set(r.lengthField + 1, word.low);
        break;
    case Length::Word:
        set(r.lengthField, word.high + word.low);
        break;
    }

    QString covered;
    for (int i = 0; i < r.checksumField; ++i)
        covered += fields[i].hex;
    if (r.checksum == ChecksumKind::Crc16Modbus) {
        const HexPair crc = Crc16Modbus(covered);
        set(r.checksumField, crc.first);
        set(r.checksumField + 1, crc.second);
    } else {
        const quint8 value = oneByteChecksum(r.checksum, covered);
        if (r.checksumAsPair) {
            const HexPair pair = AsciiHexPair(value);
            set(r.checksumField, pair.first);
            set(r.checksumField + 1, pair.second);
        } else {
            set(r.checksumField, ByteText(value));
        }
    }

    BuildResult result;
    for (const FrameField& f : fields) {
        result.hex += f.hex;
        result.ascii += f.ascii;
    }
    return result;
}

QString NextCounterText(const QString& hex)
{
    // Unsigned arithmetic keeps the low byte also for texts longer than 64 bits (or -1).
    const quint64 next = (quint64(Conv::HexTextToValue(hex)) + 1) & 0xFF;
    return ByteText(next == 0 ? 1 : next);
}

} // namespace Proto
