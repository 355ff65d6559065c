#pragma once

// The zoom of the capture views in percent of their normal size.
namespace Zoom {

inline constexpr int Min = 70;
inline constexpr int Max = 300;
inline constexpr int Normal = 100;

// The next zoom step above (direction > 0) or below (direction < 0) percent, within Min..Max.
[[nodiscard]] int Next(int percent, int direction);
// A stored zoom: within Min..Max, else Normal.
[[nodiscard]] int Valid(long long percent);

} // namespace Zoom
