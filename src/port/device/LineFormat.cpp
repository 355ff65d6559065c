/*
 * Turns the text parameters of a line into numbers, with a default for text that does not parse or
 * is out of range, and derives the character time from them.
 */
#include "port/device/LineFormat.h"

namespace LineFormat {

int BaudRate(const LineSettings& line)
{
    bool ok = false;
    const int rate = line.baudRate.toInt(&ok);
    return ok && rate > 0 ? rate : 9600;
}

int DataBits(const LineSettings& line)
{
    bool ok = false;
    const int bits = line.dataBits.toInt(&ok);
    return ok && bits >= 5 && bits <= 8 ? bits : 8;
}

int StopHalfBits(const LineSettings& line)
{
    if (line.stopBits == QLatin1String("1.5"))
        return 3;
    if (line.stopBits == QLatin1String("2"))
        return 4;
    return 2;
}

bool HasParityBit(const LineSettings& line)
{
    for (const char* name : {"Odd", "Even", "Mark", "Space"})
        if (line.parity == QLatin1String(name))
            return true;
    return false;
}

qint64 CharacterNs(const LineSettings& line)
{
    const qint64 halfBits =
        2 * (1 + DataBits(line) + (HasParityBit(line) ? 1 : 0)) + StopHalfBits(line);
    // 8 data bits without parity at 9600 make 20 half bits, so 1,041,666 ns.
    return halfBits * 500'000'000LL / BaudRate(line);
}

} // namespace LineFormat
