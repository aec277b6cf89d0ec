#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace launcher {

// A square RGBA image resampled to `size`: a box filter (colours weighted
// by alpha) to shrink, nearest neighbour to enlarge.
std::vector<uint8_t> resample_icon(std::span<const uint8_t> source, unsigned source_size, unsigned size);

// The brand icon at any size: a stored picture as it is, other sizes
// resampled from the smallest stored size above (16 below it, 256 above 64).
// Size 0 gives nothing.
std::vector<uint8_t> brand_icon_pixels(unsigned size);

}  // namespace launcher
