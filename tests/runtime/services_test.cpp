#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "zav/error.h"
#include "zav/error_codes.h"
#include "zav/hash.h"
#include "zav/platform/env.h"
#include "zav/runtime/nm_map.h"
#include "zav/system/paths.h"

namespace {

namespace fs = std::filesystem;

fs::path write_temp(const std::string& name, const std::string& content) {
  const fs::path path = fs::path(testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(Error, TextFollowsCodeAndDetail) {
  EXPECT_EQ((zav::Error{zav::error_code::kNone, "ignored", 5}).ToString(), "Success");
  EXPECT_EQ((zav::Error{zav::error_code::kInvalidInput, "Bad input", 0}).ToString(), "Bad input");
  EXPECT_EQ((zav::Error{zav::error_code::kOperationFailed, "Load failed", 7}).ToString(), "Load failed (code: 7)");
  EXPECT_EQ((zav::Error{zav::error_code::kOperationFailed, "Load failed", -2}).ToString(), "Load failed (code: -2)");
  zav::Expected<> failed = zav::MakeError(zav::error_code::kInconsistentProject, "Validation failed: {} unresolved calls", 3);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, zav::error_code::kInconsistentProject);
  EXPECT_EQ(failed.error().detail, 0);
  EXPECT_EQ(failed.error().message, "Validation failed: 3 unresolved calls");
}

TEST(GuestPath, NormalisedToLowerCaseAndSlashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"game:\\Default.XEX", "game:/default.xex"},
      {"GAME:\\Media\\Sub\\A.xex", "game:/media/sub/a.xex"},
      {"already/fine", "already/fine"},
      {"", ""},
      {"\xC3\x84-Umlaut", "\xC3\x84-umlaut"},  // bytes above 127 stay as they are
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(zav::system::NormalizeGuestPath(in), out) << in;
}

TEST(Hash, EqualForEqualInputAndEmptyForUnreadablePaths) {
  EXPECT_EQ(zav::hash_bytes("abc"), zav::hash_bytes("abc"));
  EXPECT_NE(zav::hash_bytes("abc"), zav::hash_bytes("abd"));
  EXPECT_EQ(zav::hash_bytes("").size(), 32u);
  const std::string big(3 << 20, 'x');  // spans several read buffers
  const fs::path file = write_temp("zav-hash.bin", big);
  EXPECT_EQ(zav::hash_file(file), zav::hash_bytes(big));
  EXPECT_EQ(zav::hash_file(fs::path(testing::TempDir()) / "does-not-exist.bin"), "");
  EXPECT_EQ(zav::hash_file(testing::TempDir()), "");
}

TEST(Env, DistinguishesUnsetFromEmpty) {
  setenv("ZAV_TEST_EMPTY", "", 1);
  unsetenv("ZAV_TEST_UNSET");
  EXPECT_EQ(zav::platform::env::get("ZAV_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(zav::platform::env::get("ZAV_TEST_UNSET"), std::nullopt);
}

TEST(NmMap, ReadsSymbolLinesAndSkipsTheRest) {
  const fs::path map = write_temp("zav-test.map",
                                  "82010000 T test_addi\n"
                                  "82010010 t .Lloop\r\n"
                                  "         U undefined_symbol\n"
                                  "garbage line\n"
                                  "00000020 T relative_one\n"
                                  "8201FFFF D data_label with spaces\n");
  auto symbols = zav::runtime::ParseNmMap(map, {.base_address = 0x82010000});
  ASSERT_TRUE(symbols) << symbols.error().ToString();
  ASSERT_EQ(symbols->size(), 4u);
  EXPECT_EQ((*symbols)[0].name, "test_addi");
  EXPECT_EQ((*symbols)[0].address, 0x82010000u);
  EXPECT_EQ((*symbols)[0].type, 'T');
  EXPECT_EQ((*symbols)[1].name, ".Lloop");
  EXPECT_EQ((*symbols)[2].address, 0x82010020u);
  EXPECT_EQ((*symbols)[3].name, "data_label with spaces");

  auto absolute = zav::runtime::ParseNmMap(map, {});
  ASSERT_TRUE(absolute);
  EXPECT_EQ((*absolute)[2].address, 0x20u);

  auto missing = zav::runtime::ParseNmMap(fs::path(testing::TempDir()) / "nope.map", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, zav::error_code::kOperationFailed);
  EXPECT_FALSE(zav::runtime::ParseNmMap(testing::TempDir(), {}));
}

}  // namespace
