/*
 * Passes each highlight change to the models of both grids, which work out for themselves which
 * cells to repaint.
 */
#include "capture/widgets/CaptureViews.h"

#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureModel.h"

void CaptureViews::recolour(qint64 first, qint64 last) const
{
    for (CaptureGrid* grid : {hex, txt})
        grid->captureModel().recolour(first, last);
}

void CaptureViews::recolourAll() const
{
    for (CaptureGrid* grid : {hex, txt})
        grid->captureModel().recolourAll();
}
