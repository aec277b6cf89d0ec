#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zav/runtime/xex_module.h"

namespace zav::runtime::pe {

inline constexpr uint32_t kSectionCode = 0x00000020;
inline constexpr uint32_t kSectionExecute = 0x20000000;
inline constexpr uint32_t kSectionWrite = 0x80000000;

struct Section {
  std::string name;
  uint32_t virtual_address = 0;  // image offset
  uint32_t virtual_size = 0;
  uint32_t characteristics = 0;
};

// What the loader uses of the PE headers at the start of a decoded image.
struct Image {
  uint32_t time_stamp = 0;
  uint32_t entry_rva = 0;
  uint32_t image_base = 0;
  uint32_t exception_rva = 0;
  uint32_t exception_size = 0;
  std::vector<Section> sections;
};

// Reads and checks the little-endian PE headers (PowerPC big-endian machine,
// PE32). Fails with kStatusMalformedImage.
std::expected<Image, LoadError> ReadImage(std::span<const uint8_t> image);

}  // namespace zav::runtime::pe
