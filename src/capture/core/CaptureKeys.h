#pragma once

// Qt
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
