/*
 * Resamples a square RGBA picture one target pixel at a time. Enlarging copies a single source
 * pixel; otherwise the block of source pixels under the target pixel is averaged.
 */
#include <algorithm>
#include <cmath>

#include "launcher/brand_icon.h"

namespace launcher {

namespace {

uint8_t rounded_byte(double value) { return static_cast<uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

// The source pixels that target pixel i covers along one axis.
std::pair<uint64_t, uint64_t> covered(uint64_t i, uint64_t c, uint64_t n) {
  // Shrinking 5 pixels to 2 gives the ranges 0 to 1 and 2 to 4: no gap and no overlap. The bounds
  // keep at least one pixel in a range and stay inside the source.
  const uint64_t first = c * i / n;
  const uint64_t last = std::min(std::max(c * (i + 1) / n, first + 1) - 1, c - 1);
  return {first, last};
}

}  // namespace

std::vector<uint8_t> resample_icon(std::span<const uint8_t> source, unsigned source_size, unsigned size) {
  const uint64_t c = source_size;
  const uint64_t n = size;
  std::vector<uint8_t> out(n * n * 4, 0);
  for (uint64_t y = 0; y < n; ++y) {
    for (uint64_t x = 0; x < n; ++x) {
      uint8_t* pixel = &out[(y * n + x) * 4];
      if (c < n) {
        const uint8_t* from = &source[((c * y / n) * c + c * x / n) * 4];
        std::copy(from, from + 4, pixel);
        continue;
      }
      const auto [row_first, row_last] = covered(y, c, n);
      const auto [col_first, col_last] = covered(x, c, n);
      uint64_t sums[3] = {0, 0, 0};
      uint64_t alpha = 0;
      uint64_t count = 0;
      for (uint64_t sy = row_first; sy <= row_last; ++sy) {
        for (uint64_t sx = col_first; sx <= col_last; ++sx) {
          const uint8_t* s = &source[(sy * c + sx) * 4];
          for (int k = 0; k < 3; ++k) sums[k] += uint64_t{s[k]} * s[3];
          alpha += s[3];
          ++count;
        }
      }
      // A wholly transparent block stays all zero, which also avoids dividing by zero below.
      if (alpha == 0) continue;
      // Opaque red beside a transparent pixel stays red 255, with alpha 127.5 rounded to 128.
      for (int k = 0; k < 3; ++k) pixel[k] = rounded_byte(static_cast<double>(sums[k]) / static_cast<double>(alpha));
      pixel[3] = rounded_byte(static_cast<double>(alpha) / static_cast<double>(count));
    }
  }
  return out;
}

}  // namespace launcher
