#pragma once

// The subcommands run as child processes of the built `corvane`, each test
// in a scratch folder of its own.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "process.h"

namespace corvane::testing {

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           (std::string("corvane-") + info->test_suite_name() + "-" + info->name() + "-" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  const std::filesystem::path& dir() const { return dir_; }

  // `corvane` with the arguments, started in `cwd` (the scratch folder when
  // empty), after the shell words of `env` (such as "NO_COLOR=1").
  ProcessResult Run(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                    const std::string& env = "") const {
    const std::filesystem::path folder = cwd.empty() ? dir_ : cwd;
    return RunShell(CommandLine("cd", {folder.string()}) + " && " + env + " " +
                    CommandLine(CORVANE_EXE, args));
  }

  // Writes the text below the scratch folder, creating folders as needed.
  std::filesystem::path Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace corvane::testing
