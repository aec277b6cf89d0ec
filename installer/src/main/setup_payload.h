#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "util/error_context.h"

// The one-file setup: the setup stub with the files appended, then a
// 24-byte trailer that the stub finds at the very end of its own file.
//
//   entry:   u32 name length, the name (UTF-8, "/"-separated, relative),
//            u64 data size, the data
//   trailer: u64 payload length (all entries), u64 entry count, "QVPAYLD1"
//
// All numbers are little-endian.
namespace installer {

inline constexpr std::string_view kPayloadMagic = "QVPAYLD1";
inline constexpr uint64_t kPayloadTrailerSize = 24;

// One file of the payload: its name inside the payload, and the file to
// copy.
struct PayloadEntry {
  std::string name;
  std::filesystem::path source;
};

// Writes the stub, the entries and the trailer to `out`; the size of the
// setup file. The stub is read, and every name checked, before the output
// is created; a stub that already carries a payload, an output that is
// the stub or one of the sources, and a source that changes size while it
// is copied are refused.
Result<uint64_t> write_setup_payload(const std::filesystem::path& stub, std::span<const PayloadEntry> entries,
                                     const std::filesystem::path& out);

}  // namespace installer
