/*
 * Turns the brand icon's pixels into a Windows icon, swapping the first and third byte of each
 * four-byte pixel into the blue-first order that 32-bit icons use.
 */
#include <utility>
#include <vector>

#include "launcher/brand_icon.h"
#include "launcher/win32/window_look.h"

namespace launcher {

HICON create_brand_icon(unsigned size) {
  std::vector<uint8_t> bits = brand_icon_pixels(size);
  for (size_t i = 0; i + 3 < bits.size(); i += 4) std::swap(bits[i], bits[i + 2]);
  // The mask has one bit per pixel, 128 bytes for size 32. Its rows are word-aligned, so this
  // length fits sizes that are multiples of 16.
  const std::vector<uint8_t> mask(static_cast<size_t>(size) * size / 8, 0);
  return CreateIcon(GetModuleHandleW(nullptr), static_cast<int>(size), static_cast<int>(size), 1, 32, mask.data(),
                    bits.data());
}

}  // namespace launcher
