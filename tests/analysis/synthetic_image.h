#pragma once

// Guest words for the tests that build their images in memory.

#include <cstdint>
#include <vector>

#include "codegen/image/image_test_support.h"

namespace zav::codegen::testing_support {

inline constexpr uint32_t kCode = 0x82010000;
inline constexpr uint32_t kBlr = 0x4E800020;
inline constexpr uint32_t kNop = 0x60000000;

// The guest bytes of the words, big-endian.
inline std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    const std::vector<uint8_t> word = BigEndianWords({w});
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  return bytes;
}

// b or bl from one address to another.
inline uint32_t Branch(uint32_t from, uint32_t to, bool link) {
  return 0x48000000 | ((to - from) & 0x03FFFFFC) | (link ? 1u : 0u);
}

}  // namespace zav::codegen::testing_support
