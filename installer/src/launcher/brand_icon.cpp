/*
 * Chooses which stored picture serves a requested size. The search stops at the first one large
 * enough, so the stored list must be non-empty and in ascending order.
 */
#include "launcher/brand_icon.h"

#include "brand/brand_icon_data.h"

namespace launcher {

std::vector<uint8_t> brand_icon_pixels(unsigned size) {
  if (size == 0) return {};
  const auto stored = brand::stored_icons();
  const brand::StoredIcon* source = &stored.back();
  for (const brand::StoredIcon& icon : stored) {
    if (icon.size == size) return {icon.rgba.begin(), icon.rgba.end()};
    if (icon.size > size) {
      source = &icon;
      break;
    }
  }
  return resample_icon(source->rgba, source->size, size);
}

}  // namespace launcher
