/*
 * Finds a window's position by trying a fixed list of twelve candidate places and scoring each by
 * the area it hides. Beside drops the candidates that stick out of the screen, returns the first
 * that hides nothing, and otherwise remembers the least costly one.
 */
#include "base/core/Placement.h"

// std
#include <limits>

namespace Placement {

namespace {

// The area of `place` that covers the rectangles of `avoid`.
qint64 covered(const QRect& place, const QList<QRect>& avoid)
{
    qint64 area = 0;
    for (const QRect& r : avoid) {
        const QRect both = place.intersected(r);
        // Where two places of avoid overlap, the shared area counts once for each.
        if (!both.isEmpty())
            area += qint64(both.width()) * both.height();
    }
    return area;
}

} // namespace

QPoint Beside(const QRect& anchor, const QSize& size, const QRect& screen,
              const QList<QRect>& avoid)
{
    const int w = size.width();
    const int h = size.height();
    const QRect inner = anchor.intersected(screen).adjusted(Gap, Gap, -Gap, -Gap);
    // QRect::right() is left + width - 1, hence the + 1: an anchor at x 100 and 400 wide has
    // right() 499, so the first place starts at 508.
    const QPoint places[] = {
        {anchor.right() + 1 + Gap, anchor.top()},
        {anchor.left() - Gap - w, anchor.top()},
        {anchor.right() + 1 - w, anchor.bottom() + 1 + Gap},
        {anchor.right() + 1 - w, anchor.top() - Gap - h},
        {inner.right() + 1 - w, inner.top()},
        {inner.right() + 1 - w, inner.bottom() + 1 - h},
        {inner.left(), inner.bottom() + 1 - h},
        {inner.left(), inner.top()},
        {screen.right() + 1 - w, screen.top()},
        {screen.right() + 1 - w, screen.bottom() + 1 - h},
        {screen.left(), screen.bottom() + 1 - h},
        {screen.left(), screen.top()},
    };
    QPoint best = screen.topLeft();
    qint64 least = std::numeric_limits<qint64>::max();
    for (const QPoint& at : places) {
        const QRect place(at, size);
        if (!screen.contains(place))
            continue;
        const qint64 area = covered(place, avoid);
        if (area == 0)
            return at;
        // Strictly less, so on a tie the earlier place wins.
        if (area < least) {
            least = area;
            best = at;
        }
    }
    return best; // the screen's top left for a window larger than the screen
}

} // namespace Placement
