/*
 * Runs a search over the capture and shows its result in the window. RunSearch() picks the start
 * cell, calls the hex or the character search and brings both answers into one SearchOutcome. Only
 * a found hit goes on to ShowHit() and the highlight.
 */
#include "analysis/core/SearchCommand.h"

#include "analysis/core/AnalysisState.h"
#include "base/core/Conversions.h"
#include "capture/core/CaptureWindow.h"

namespace Analysis {

void ShowHit(CaptureWindow& window, const SearchHit& hit)
{
    // A hit in row 0 or 1 asks for a negative top row, so the cursor rows are counted from
    // TopRow() as it stands after scrolling, not from startRow - 2.
    window.ScrollTo(hit.startRow - 2, false);
    window.setCursor(int(hit.endRow - window.TopRow()), hit.startColumn);
    window.setCursor(int(hit.startRow - window.TopRow()), hit.startColumn);
}

SearchOutcome RunSearch(CaptureWindow& window, FoundHighlight& found, const SearchQuery& query,
                        bool next, const SearchProgress& progress)
{
    // Cleared before the search, so a search without a hit leaves no old highlight.
    found.clear();
    const SearchStart start =
        next ? NextSearchStart(window.TopRow() + window.cursorRow(), window.cursorColumn())
             : SearchStart{};
    SearchOutcome outcome;
    int length = 0;
    if (query.kind == SearchQuery::Kind::Hex) {
        const HexFind hex = FindHexPattern(window.store(), start.column, start.row,
                                           Conv::CzechUpperCase(query.text), progress);
        outcome = SearchOutcome{hex.result, hex.hit};
        length = int(query.text.size() / 2);
    } else {
        const auto hit = FindCharPattern(window.store(), start.column, start.row, query.text,
                                         query.caseSensitive, progress);
        if (hit)
            outcome = SearchOutcome{FindResult::Found, *hit};
        length = int(query.text.size());
    }
    if (outcome.result == FindResult::Found) {
        ShowHit(window, outcome.hit);
        found = FoundHighlight{outcome.hit.startColumn, outcome.hit.startRow, length};
    }
    return outcome;
}

} // namespace Analysis
