#pragma once

// Qt
#include <QRgb>
#include <QString>
// std
#include <array>
#include <cstdint>
#include <optional>

// A colour as the settings file and the colour decision hold it: 0x00BBGGRR for a plain
// colour; a value with the top bit set names a system colour (0x80000000 + its index).
using ColourValue = std::uint32_t;

constexpr ColourValue kSystemColourBit = 0x80000000u;
[[nodiscard]] constexpr bool IsSystemColour(ColourValue c)
{
    return (c & kSystemColourBit) != 0;
}
[[nodiscard]] constexpr ColourValue BgrColour(int r, int g, int b)
{
    return ColourValue(r) | (ColourValue(g) << 8) | (ColourValue(b) << 16);
}

// The system colours the views paint with by default.
constexpr ColourValue clWindow = kSystemColourBit | 5;
constexpr ColourValue clWindowText = kSystemColourBit | 8;

// A text colour and a background colour.
struct ColourPair
{
    ColourValue font = 0;
    ColourValue brush = 0;
    bool operator==(const ColourPair&) const = default;
};

// The 16 colours of the colour chooser by index; their indices are stored with coloured bytes.
namespace ColourPalette {

constexpr int kSize = 16;
[[nodiscard]] ColourValue At(int index); // index outside 0..15 gives black
// The index of the entry with the same RGB value (a system colour is resolved first), or none.
[[nodiscard]] std::optional<int> IndexOf(ColourValue colour);

} // namespace ColourPalette

// A colour name ("clYellow", any letter case; also the system colours' names) or a number
// (decimal or "$" and hex digits). None for anything else, and for numbers that are neither a
// plain colour (up to 0x00FFFFFF) nor a known system colour.
[[nodiscard]] std::optional<ColourValue> ColourFromText(const QString& text);
// The colour's name when it has one, otherwise "$" and eight hex digits.
[[nodiscard]] QString ColourToText(ColourValue colour);
// The RGB value a colour stands for now (system colours through the application's palette).
[[nodiscard]] QRgb ColourToRgb(ColourValue colour);
