/*
 * Extends the grid's own key handling so the cursor can move past the rows in view into the rest
 * of the store. HandleKey returns true when the grid has nothing left to do, and false to let the
 * grid act, sometimes after scrolling the window by one row through MyKeyUp or MyKeyDown.
 */
#include "capture/core/CaptureKeys.h"

#include "capture/core/CaptureWindow.h"

namespace CaptureKeys {

void MyKeyUp(CaptureWindow& w)
{
    if (w.cursorRow() == 0 && w.TopRow() > 0)
        w.ScrollTo(w.TopRow() - 1, true);
}

void MyKeyDown(CaptureWindow& w)
{
    const int last = w.viewRowCount() - 1;
    // With 20 rows in view and 100 stored, top row 79 still scrolls (99 < 100), while 80 already
    // shows the last row.
    if (w.cursorRow() == last && w.viewRowCount() + w.TopRow() < w.storedRows())
        w.ScrollTo(w.TopRow() + 1, true);
}

bool HandleKey(CaptureWindow& w, int key, Qt::KeyboardModifiers modifiers, int pageJump)
{
    const qint64 n = w.storedRows();
    // Keypad Home and End carry an extra modifier, which is masked out before the comparison.
    const bool ctrlOnly = (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
    const int row = w.cursorRow();
    const int column = w.cursorColumn();
    const int lastColumn = kViewColumns - 1;
    switch (key) {
    case Qt::Key_PageUp:
        if (w.TopRow() > 0)
            w.ScrollTo(w.TopRow() - pageJump, false);
        else
            w.ScrollTo(0, true);
        return true;
    case Qt::Key_PageDown:
        if (w.TopRow() == n - CaptureWindow::WindowSize)
            w.ScrollTo(n, true);
        else
            w.ScrollTo(w.TopRow() + pageJump, false);
        return true;
    case Qt::Key_End:
        if (ctrlOnly)
            w.ScrollTo(n, true);
        return true;
    case Qt::Key_Home:
        if (ctrlOnly)
            w.ScrollTo(0, true);
        return true;
    case Qt::Key_Left:
        if (column != 2)
            return false;
        if (row >= 1) {
            w.setCursor(row - 1, lastColumn);
            return true;
        }
        if (w.TopRow() > 0) {
            MyKeyUp(w);
            w.setCursor(w.cursorRow(), lastColumn);
            return true;
        }
        return false;
    case Qt::Key_Up:
        MyKeyUp(w);
        return false;
    case Qt::Key_Right:
        // Right wraps to column 2 of the next row at the last column or before an empty cell, as
        // in a partly filled row.
        if (column != lastColumn && !w.row(row).cellEmpty(column + 1))
            return false;
        if (row + 1 < w.viewRowCount()) {
            w.setCursor(row + 1, 2);
            return true;
        }
        if (w.TopRow() + w.viewRowCount() < n) {
            MyKeyDown(w);
            w.setCursor(w.cursorRow(), 2);
            return true;
        }
        return false;
    case Qt::Key_Down:
        MyKeyDown(w);
        return false;
    default:
        return false;
    }
}

} // namespace CaptureKeys
