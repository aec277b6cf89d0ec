#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "zav/error.h"

namespace e2e {

struct MemoryRange {
  uint32_t address = 0;
  uint32_t size = 0;
};

// A guest executable as the runtime's loader maps it: the bytes from its
// base to the end of the image, and the sections a function may write.
struct LoadedImage {
  uint32_t base = 0;
  std::vector<uint8_t> bytes;
  std::vector<MemoryRange> writable;  // the .data section (with .bss)
};

zav::Expected<LoadedImage> LoadImage(const std::filesystem::path& xex);

}  // namespace e2e
