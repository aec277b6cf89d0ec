/*
 * Decodes the execution-info header of an executable into the record that progress reports carry.
 */
#include "codegen/progress_reporter.h"

namespace zav::codegen {
namespace {

uint32_t ReadBigEndian32(std::span<const uint8_t> bytes, std::size_t offset) {
  // Widening to uint32_t before the shift keeps a first byte of 0x80 or more out of the sign bit
  // of int.
  return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 |
         uint32_t{bytes[offset + 2]} << 8 | uint32_t{bytes[offset + 3]};
}

}  // namespace

ModuleInfo MakeModuleInfo(std::string_view name, std::span<const uint8_t> execution_info,
                          uint32_t time_stamp) {
  ModuleInfo info;
  info.name = name;
  info.time_stamp = time_stamp;
  if (execution_info.size() < kExecutionInfoSize) return info;
  info.media_id = ReadBigEndian32(execution_info, 0);
  // For example, 0x20012C05 splits into major 2, minor 0, build 0x012C = 300 and qfe 5.
  const uint32_t version = ReadBigEndian32(execution_info, 4);
  info.version_major = version >> 28;
  info.version_minor = (version >> 24) & 0xF;
  info.version_build = (version >> 8) & 0xFFFF;
  info.version_qfe = version & 0xFF;
  info.title_id = ReadBigEndian32(execution_info, 12);
  return info;
}

}  // namespace zav::codegen
