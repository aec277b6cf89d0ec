#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zav/runtime/xex_module.h"

namespace zav::runtime::xex2 {

inline constexpr uint32_t kMagic = 0x58455832;  // "XEX2"
inline constexpr uint32_t kMainHeaderSize = 0x18;
// The console has 512 MB of memory; no image can be larger.
inline constexpr uint32_t kMaxImageSize = 0x20000000;

enum class Encryption : uint16_t { kNone = 0, kNormal = 1 };
enum class Compression : uint16_t { kNone = 0, kBasic = 1, kNormal = 2, kDelta = 3 };

struct OptHeader {
  uint32_t key = 0;
  uint32_t value = 0;        // the directory entry's second word
  uint32_t body_offset = 0;  // file offset of the body, or of the inline value
  uint32_t body_size = 0;    // 4 for an inline value
};

// A run of consecutive pages with one protection (1 code, 2 data, 3 read-only).
struct PageRun {
  uint32_t pages = 0;
  uint8_t info = 0;
};

struct BasicBlock {
  uint32_t data_size = 0;  // bytes taken from the payload
  uint32_t zero_size = 0;  // zero bytes that follow them in the image
};

// Everything of the headers the loader needs, validated against the file:
// every body lies inside [0, header_size) and header_size inside the file.
struct Headers {
  uint32_t module_flags = 0;
  uint32_t header_size = 0;
  std::vector<OptHeader> opt_headers;

  uint32_t image_size = 0;
  uint32_t image_flags = 0;
  uint32_t load_address = 0;
  std::array<uint8_t, 16> file_key{};
  uint32_t page_size = 0;
  std::vector<PageRun> page_runs;

  Encryption encryption = Encryption::kNone;
  Compression compression = Compression::kNone;
  std::vector<BasicBlock> basic_blocks;

  // The first directory entry with this key, or null.
  const OptHeader* Find(uint32_t key) const;
};

std::expected<Headers, LoadError> ReadHeaders(std::span<const uint8_t> file);

}  // namespace zav::runtime::xex2
