#pragma once

// Qt
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace Placement {

// Gap between a window and what it is placed beside.
inline constexpr int Gap = 8;

// Where a window of `size` goes on `screen`: beside `anchor` (to its right, to its left, below
// it, above it), in a corner of the anchor (top right, bottom right, bottom left, top left) or
// in a corner of the screen, in that order: the first of these places that lies on the screen
// and covers none of `avoid`, else the one on the screen that covers the least of them.
[[nodiscard]] QPoint Beside(const QRect& anchor, const QSize& size, const QRect& screen,
                            const QList<QRect>& avoid);

} // namespace Placement
