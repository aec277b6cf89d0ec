#pragma once

#include <cstdint>

#include "zav/byte_order.h"

// Constants and guest structures of the XEX2 executable format.
namespace zav {

// Optional-header keys. The low byte says how the value is stored: 0x00 or
// 0x01 inline in the directory entry, 0x02-0xFE a body of (low byte x 4)
// bytes, 0xFF a body that starts with its own total size.
enum xex2_header_keys : uint32_t {
  kXexHeaderResourceInfo = 0x000002FF,
  kXexHeaderFileFormatInfo = 0x000003FF,
  kXexHeaderEntryPoint = 0x00010100,
  kXexHeaderImageBaseAddress = 0x00010201,
  kXexHeaderImportLibraries = 0x000103FF,
  kXexHeaderChecksumTimestamp = 0x00018002,
  kXexHeaderDefaultStackSize = 0x00020200,
  kXexHeaderExecutionInfo = 0x00040006,
};

// Main-header module flags.
inline constexpr uint32_t kXexModuleTitle = 0x00000001;
inline constexpr uint32_t kXexModuleDll = 0x00000008;
inline constexpr uint32_t kXexModulePatchMask = 0x00000070;  // module, full and delta patch

// Execution info (key 0x00040006), as stored: 24 bytes, big-endian.
struct xex2_opt_execution_info {
  be<uint32_t> media_id;
  be<uint32_t> version;
  be<uint32_t> base_version;
  be<uint32_t> title_id;
  uint8_t platform;
  uint8_t executable_type;
  uint8_t disc_number;
  uint8_t disc_count;
  be<uint32_t> savegame_id;
};
static_assert(sizeof(xex2_opt_execution_info) == 24);

// A packed version word: major.minor.build.qfe in 4, 4, 16 and 8 bits.
struct XexVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t qfe = 0;
};

inline XexVersion UnpackXexVersion(uint32_t value) {
  return {value >> 28, (value >> 24) & 0xF, (value >> 8) & 0xFFFF, value & 0xFF};
}

inline uint32_t PackXexVersion(const XexVersion& v) {
  return (v.major << 28) | ((v.minor & 0xF) << 24) | ((v.build & 0xFFFF) << 8) | (v.qfe & 0xFF);
}

}  // namespace zav
