#pragma once

#include <cstdint>
#include <span>

// The brand icon's stored pictures: square RGBA images (R, G, B, A per
// pixel, rows from the top). The bytes come from the icon-<size>.rgba files
// of this folder, compiled in by the build.
namespace launcher::brand {

struct StoredIcon {
  unsigned size;
  std::span<const uint8_t> rgba;  // size * size * 4 bytes
};

// The stored sizes 16, 20, 24, 32, 40, 48, 64 and 256, ascending.
std::span<const StoredIcon> stored_icons();

}  // namespace launcher::brand
