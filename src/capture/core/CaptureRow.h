#pragma once

// Qt
#include <QByteArray>
#include <QString>
#include <QStringList>
// std
#include <array>
#include <cstdint>

constexpr int kViewColumns = 42; // 0 direction/time, 1 count, 2..41 bytes
constexpr int kBytesPerRow = 40;
constexpr int kColourColumns = 43; // entry 42 is never set
constexpr int kRowTextMax = 140;
constexpr int kRecordSize = 270;

// The colour part of a stored row: per column a flag (1 = user colour) and two palette
// indices (text, background) that mean something only while the flag is 1.
struct CellColouring
{
    std::array<std::uint8_t, kColourColumns> flags{};
    std::array<std::uint8_t, kColourColumns> font{};
    std::array<std::uint8_t, kColourColumns> brush{};
    bool operator==(const CellColouring&) const = default;
};

// One stored display row, exactly 270 bytes: length, 140 characters of row text (the 42
// HEX-view cell texts joined with ","), colouring.
struct CaptureRecord
{
    std::uint8_t length = 0;
    std::array<char, kRowTextMax> text{};
    CellColouring colouring;

    // The row text as Latin-1 bytes (it only ever holds ASCII).
    [[nodiscard]] QByteArray rowText() const
    {
        return QByteArray(text.data(), qMin<int>(length, kRowTextMax));
    }
    // Sets the text, cut to 140 characters.
    void setRowText(const QByteArray& rowText);
    // The 42 fields; empty when the text does not split into exactly 42 fields.
    [[nodiscard]] QStringList fields() const;
};
static_assert(sizeof(CaptureRecord) == kRecordSize, "CaptureRecord must be 270 bytes");
