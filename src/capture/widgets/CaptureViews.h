#pragma once

// Qt
#include <QtGlobal>

class CaptureGrid;

// The two capture views as the analysis tools use them. A changed highlight is told to the
// views' models, and the views repaint from the models' signals.
struct CaptureViews
{
    CaptureGrid* hex;
    CaptureGrid* txt;

    // The highlights of stored rows first..last changed.
    void recolour(qint64 first, qint64 last) const;
    // The highlights of every row on screen changed.
    void recolourAll() const;
};
