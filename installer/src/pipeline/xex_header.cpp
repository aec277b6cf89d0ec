/*
 * Extracts the title ID, media ID, version and disc numbers from an XEX2 executable.
 * read_xex_header loads the start of the file and passes the bytes it got to parse_xex2_header,
 * which checks the magic, walks a table of 8-byte entries and follows the matching one to a
 * 20-byte record. Numbers are stored big-endian, and each offset is checked against the byte count
 * before it is used.
 */
#include "pipeline/xex_header.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace installer {

namespace {

constexpr std::string_view kMagic = "XEX2";
constexpr uint32_t kExecutionInfoKey = 0x00040006;
constexpr size_t kEntryCountOffset = 20;
constexpr size_t kFirstEntryOffset = 24;
constexpr size_t kEntryBytes = 8;
constexpr uint32_t kMostEntries = 256;
constexpr size_t kRecordBytes = 20;
constexpr size_t kHeadBytes = 65536;

uint32_t big_endian32(std::span<const char> bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return out;
}

}  // namespace

// For example, 0x20445A00 gives "2.0.17498.0": the build is 0x445A.
std::string format_xex_version(uint32_t version) {
  return std::to_string(version >> 28) + "." + std::to_string((version >> 24) & 0xF) + "." +
         std::to_string((version >> 8) & 0xFFFF) + "." + std::to_string(version & 0xFF);
}

std::optional<XexInfo> parse_xex2_header(std::span<const char> bytes) {
  const size_t n = bytes.size();
  // The size test must come before the view is built, or a shorter input would be read past its
  // end. The last test covers the entry count at offset 20.
  if (n < kMagic.size() || std::string_view(bytes.data(), kMagic.size()) != kMagic || n < kFirstEntryOffset) {
    return std::nullopt;
  }
  // The count comes from the file, so the cap bounds the walk whatever it says.
  const uint32_t count = std::min(big_endian32(bytes, kEntryCountOffset), kMostEntries);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = kFirstEntryOffset + kEntryBytes * i;
    if (entry + kEntryBytes > n) return std::nullopt;
    if (big_endian32(bytes, entry) != kExecutionInfoKey) continue;
    // Kept in 64 bits, so that adding the record size to an offset near 2^32 cannot wrap around
    // and pass the check.
    const uint64_t record = big_endian32(bytes, entry + 4);
    if (record + kRecordBytes > n) return std::nullopt;
    return XexInfo{
        .title_id = hex8(big_endian32(bytes, record + 12)),
        .media_id = hex8(big_endian32(bytes, record)),
        .version = format_xex_version(big_endian32(bytes, record + 4)),
        .disc_number = static_cast<uint8_t>(bytes[record + 18]),
        .disc_count = static_cast<uint8_t>(bytes[record + 19]),
    };
  }
  return std::nullopt;
}

Result<XexInfo> read_xex_header(const std::filesystem::path& path) {
  auto file = opening_error.wrap(platform::open_input(path), path);
  if (!file) return std::unexpected(std::move(file.error()));
  std::vector<char> head(kHeadBytes);
  const auto read = file->read(head);
  if (!read) return std::unexpected(read.error().text);
  if (auto info = parse_xex2_header(std::span<const char>(head.data(), *read))) return *info;
  return std::unexpected(path_text(path) + " is not an Xbox 360 executable (no XEX2 header with a title ID)");
}

}  // namespace installer
