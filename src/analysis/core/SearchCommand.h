#pragma once

#include "analysis/core/TextSearch.h"

// Qt
#include <QString>
// std
#include <optional>

class CaptureWindow;
struct FoundHighlight;

// What the search dialog searches for: hex text ("??" any byte) or characters.
struct SearchQuery
{
    enum class Kind
    {
        Hex,
        Char
    };
    Kind kind = Kind::Hex;
    QString text;
    bool caseSensitive = false;
};

struct SearchOutcome
{
    FindResult result = FindResult::NotFound;
    SearchHit hit;
};

namespace Analysis {

// The search command: clears the highlight, searches from the start of the capture or, with
// next, from the cell after the cursor; a hit scrolls the window to two rows above it, puts the
// cursor on its first byte (by way of its last row) and highlights it.
SearchOutcome RunSearch(CaptureWindow& window, FoundHighlight& found, const SearchQuery& query,
                        bool next, const SearchProgress& progress = {});

// Shows a hit: the window two rows above it, the cursor first on its last row, then on its
// first byte.
void ShowHit(CaptureWindow& window, const SearchHit& hit);

} // namespace Analysis
