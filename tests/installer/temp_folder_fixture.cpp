/*
 * Gives a test an empty folder, removes it afterwards, and reads files back byte for byte.
 */
#include "temp_folder_fixture.h"

#include <fstream>
#include <sstream>

namespace test_support {

namespace fs = std::filesystem;

void TempFolderTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir = fs::path(::testing::TempDir()) / (prefix_ + info->test_suite_name() + "_" + info->name());
  std::error_code ec;
  // Clears leftovers of an interrupted run; the error code keeps a failed removal from throwing.
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
}

void TempFolderTest::TearDown() {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test_support
