/*
 * Builds a ModuleInfo from the raw bytes of an execution info header, once complete and once
 * absent or too short. Name and time stamp are passed in separately, so they do not depend on the
 * header.
 */
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "codegen/progress_reporter.h"

namespace zav::codegen {
namespace {

TEST(ModuleInfo, HeaderFieldsComeFromTheBigEndianExecutionInfo) {
  const std::array<uint8_t, kExecutionInfoSize> header = {
      0x12, 0x34, 0x56, 0x78,  // media id
      0x20, 0x0D, 0x31, 0x31,  // version word
      0x00, 0x00, 0x00, 0x00,  // base version
      0x4D, 0x53, 0x08, 0x1F,  // title id
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const ModuleInfo info = MakeModuleInfo("default.xex", header, 1234);
  EXPECT_EQ(info.name, "default.xex");
  EXPECT_EQ(info.media_id, 0x12345678u);
  EXPECT_EQ(info.title_id, 0x4D53081Fu);
  // The version word 0x200D3131 splits into 4, 4, 16 and 8 bits from the top: 2, 0, 0x0D31 = 3377
  // and 0x31 = 49.
  EXPECT_EQ(info.version_major, 2u);
  EXPECT_EQ(info.version_minor, 0u);
  EXPECT_EQ(info.version_build, 3377u);
  EXPECT_EQ(info.version_qfe, 49u);
  EXPECT_EQ(info.time_stamp, 1234u);
}

TEST(ModuleInfo, MissingOrTruncatedHeaderLeavesHeaderFieldsZero) {
  // One byte short. The leading 0xFF bytes would show up in media_id if a partial header were
  // read.
  const std::array<uint8_t, kExecutionInfoSize - 1> truncated = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (const std::span<const uint8_t> header :
       {std::span<const uint8_t>{}, std::span<const uint8_t>(truncated)}) {
    const ModuleInfo info = MakeModuleInfo("a.xex", header, 7);
    EXPECT_EQ(info.media_id, 0u);
    EXPECT_EQ(info.title_id, 0u);
    EXPECT_EQ(info.version_major + info.version_minor + info.version_build + info.version_qfe, 0u);
    EXPECT_EQ(info.time_stamp, 7u);
  }
}

}  // namespace
}  // namespace zav::codegen
