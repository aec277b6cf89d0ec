#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "util/error_context.h"

// The few facts of a game executable's XEX2 header that the installer uses.
namespace installer {

struct XexInfo {
  std::string title_id;  // 8 upper-case hexadecimal digits
  std::string media_id;  // the same form
  std::string version;   // major.minor.build.qfe
  uint8_t disc_number = 0;
  uint8_t disc_count = 0;
  bool operator==(const XexInfo&) const = default;
};

// The version word's four numbers in decimal, joined by ".": bits 31-28,
// 27-24, 23-8 and 7-0.
std::string format_xex_version(uint32_t version);

// The header's execution information, from the first optional-header
// entry with its key among the first 256 entries; nothing when the bytes
// hold no such header or its record does not lie inside them.
std::optional<XexInfo> parse_xex2_header(std::span<const char> bytes);

// The header of the executable at the path, from its first 64 KiB.
Result<XexInfo> read_xex_header(const std::filesystem::path& path);

}  // namespace installer
