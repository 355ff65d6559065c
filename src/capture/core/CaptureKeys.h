#pragma once

// Qt
#include <QColor>
#include <Qt>

class CaptureWindow;

// Keyboard and wheel paging of the capture views over the store. Only used while the cursor
// is kept on bytes; returns true when the key is consumed (the grid must not handle it too).
namespace CaptureKeys {

bool HandleKey(CaptureWindow& window, int key, Qt::KeyboardModifiers modifiers, int pageJump);
// At the window's top or bottom edge, the window moves one stored row.
void MyKeyUp(CaptureWindow& window);
void MyKeyDown(CaptureWindow& window);

} // namespace CaptureKeys

// Colours of one cell. Invalid colours mean the view's own.
struct CellStyle
{
    QColor font;
    QColor brush;
};

// The colour decision for one cell of a view.
[[nodiscard]] CellStyle CellStyleAt(const CaptureWindow& window, int viewRow, int column,
                                    bool matrixMode);
