#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// Test support that the installer's and the launcher's suites share; it
// uses neither program's code.
namespace test_support {

// A fresh folder below the test temp folder, named after the prefix, the
// suite and the test, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override;
  void TearDown() override;

  std::filesystem::path dir;

 private:
  std::string prefix_;
};

// Reads a file whole (test side, no error handling).
std::string slurp(const std::filesystem::path& path);

}  // namespace test_support
