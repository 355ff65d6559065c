/*
 * Moves a zoom along a table of steps and checks stored values; both searches need kSteps in
 * ascending order.
 */
#include "capture/core/ZoomSteps.h"

// std
#include <algorithm>
#include <array>

namespace Zoom {

namespace {

constexpr std::array<int, 11> kSteps{Min, 80, 90, Normal, 110, 125, 150, 175, 200, 250, Max};

} // namespace

int Next(int percent, int direction)
{
    if (direction > 0) {
        const auto above = std::upper_bound(kSteps.begin(), kSteps.end(), percent);
        return above == kSteps.end() ? Max : *above;
    }
    if (direction < 0) {
        // From 110 this finds 110 and returns 100, the step before; from 115 it finds 125 and
        // returns 110.
        const auto below = std::lower_bound(kSteps.begin(), kSteps.end(), percent);
        return below == kSteps.begin() ? Min : *(below - 1);
    }
    return std::clamp(percent, Min, Max);
}

int Valid(long long percent)
{
    return percent >= Min && percent <= Max ? int(percent) : Normal;
}

} // namespace Zoom
