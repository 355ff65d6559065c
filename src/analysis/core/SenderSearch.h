#pragma once

#include "analysis/core/TextSearch.h"

// Qt
#include <QString>
// std
#include <optional>

class CaptureStore;
class CaptureWindow;

// Palette indices of the frame colourings ("ZvyrazSndr..." and "ZvyrazRcvr...").
struct FrameColours
{
    quint8 senderFont = 0;
    quint8 senderBrush = 9;
    quint8 receiverFont = 0;
    quint8 receiverBrush = 10;
};

struct ColouredFrames
{
    qint64 senderFrames = 0;
    qint64 receiverFrames = 0;
    std::optional<SearchHit> lastHit; // of the second pass when it had one
};

// The three times of the time panel: previous, current and their difference; "Není" for none.
struct FrameTimes
{
    QString previous = QStringLiteral("Není");
    QString current = QStringLiteral("Není");
    QString difference = QStringLiteral("Není");

    // The current time becomes the previous one.
    void advance(const QString& time);
};

namespace Analysis {

// Removes all stored colouring, then colours the header cells (pattern length, from the hit
// start on, carried into the following rows) of every match of `pattern` with the sender
// colours and then of every match of `replyPattern` with the receiver colours; matches may
// overlap (each search starts one cell after the previous hit start). A bad pattern colours
// nothing. Rows are read and written in chunks; the window's colouring cache is not touched.
ColouredFrames ColourFrames(CaptureStore& store, const QString& pattern,
                            const QString& replyPattern, const FrameColours& colours,
                            const SearchProgress& progress = {});

// Copies the stored colouring of the rows in the window into its colouring cache.
void ReloadColouringCache(CaptureWindow& window);

// The time part (hh:mm:ss.zzz) of the head of the block that stored row `row` belongs to;
// "Není" when no head row is found.
[[nodiscard]] QString FrameTimeText(const CaptureStore& store, qint64 row);

} // namespace Analysis
