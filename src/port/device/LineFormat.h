#pragma once

#include "port/device/SerialDevice.h"

// The numbers behind the line parameter names of LineSettings. A name that is not known
// gives the default: 9600 bit/s ("Custom" too), 8 data bits, 1 stop bit, no parity.
namespace LineFormat {

[[nodiscard]] int BaudRate(const LineSettings& line);
[[nodiscard]] int DataBits(const LineSettings& line);
// In half bits: 2, 3 ("1.5") or 4.
[[nodiscard]] int StopHalfBits(const LineSettings& line);
[[nodiscard]] bool HasParityBit(const LineSettings& line);
// Time one character takes on the line: start bit, data bits, parity bit, stop bits.
[[nodiscard]] qint64 CharacterNs(const LineSettings& line);

} // namespace LineFormat
