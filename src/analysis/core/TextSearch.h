#pragma once

// Qt
#include <QString>
// std
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CaptureStore;
class StoreChunks;

// A match in the capture: stored row and column (2..41) of the first matched byte, stored row of
// the last one.
struct SearchHit
{
    qint64 startRow = 0;
    int startColumn = 2;
    qint64 endRow = 0;
    bool operator==(const SearchHit&) const = default;
};

enum class FindResult
{
    NotFound = 0,
    Found = 1,
    BadHex = 2
};

struct HexFind
{
    FindResult result = FindResult::NotFound;
    SearchHit hit;
};

// Where a search starts: stored row and column 2..41.
struct SearchStart
{
    qint64 row = 0;
    int column = 2;
    bool operator==(const SearchStart&) const = default;
};

// Called after each chunk of rows a search reads.
using SearchProgress = std::function<void()>;

namespace Analysis {

// The longest search text the dialog takes: two hex digits for each byte of the longest frame
// (65 540 bytes). A longer text is refused rather than cut by its edit.
constexpr qsizetype kMaxPatternText = 131080;

// The byte cells of the capture in stored order, 40 to a row (empty cells included), matched
// against a byte sequence. kAnyByte matches every cell, an empty one included; a byte matches a
// cell whose byte, passed through the fold table, equals it.
struct CellPattern
{
    static constexpr short kAnyByte = -2;
    std::vector<short> bytes;
    std::array<quint8, 256> fold{};
};

// Hex text, two characters a byte, "??" for any byte. Nothing for an empty text, an odd
// length or a pair that is neither two hex digits nor "??". A pattern of "??" alone matches at
// every position that has as many cells up to the end of the capture.
[[nodiscard]] std::optional<CellPattern> HexCellPattern(const QString& hex);
// Characters of the Windows-1250 code page; case folded through CzechUpperCase unless
// caseSensitive. Nothing for an empty text or a character outside the code page.
[[nodiscard]] std::optional<CellPattern> CharCellPattern(const QString& text, bool caseSensitive);

// The first match that begins at (start) or after it in stored order; it may span rows, blocks
// and directions. The time is linear in the cells searched and the pattern's length (a pattern
// with "??" costs one word operation per 64 of its bytes and cell at most).
[[nodiscard]] std::optional<SearchHit> FindPattern(StoreChunks& rows, const CellPattern& pattern,
                                                   SearchStart start);

// Called with the index of the pattern and the match.
using MatchFound = std::function<void(size_t pattern, const SearchHit& hit)>;
// Every match of each of the patterns, in one pass over the rows; the matches of one pattern
// come in stored order. Matches may overlap.
void ForEachMatch(StoreChunks& rows, std::span<const CellPattern> patterns,
                  const MatchFound& found);

[[nodiscard]] HexFind FindHexPattern(const CaptureStore& store, int startColumn, qint64 startRow,
                                     const QString& pattern, const SearchProgress& progress = {});
[[nodiscard]] std::optional<SearchHit> FindCharPattern(const CaptureStore& store, int startColumn,
                                                       qint64 startRow, const QString& text,
                                                       bool caseSensitive,
                                                       const SearchProgress& progress = {});

// The cell after (row, column): the next column, or column 2 of the next row after column 41.
[[nodiscard]] SearchStart NextSearchStart(qint64 row, int column);

} // namespace Analysis
