#pragma once

// Helpers of the configuration and manifest tests: captured log lines and a
// scratch folder with small text files.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "codegen/log_categories.h"

namespace zav::codegen::testing_support {

// Captures every log line of every category as "level|message", at trace.
class LogCapture {
 public:
  // The pattern of each captured line (spdlog's flags; "%!" is the function).
  explicit LogCapture(const std::string& pattern = "%l|%v") {
    zav::codegen::CodegenLogCategory();
    zav::CoreLogCategory();
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink_->set_pattern(pattern);
    zav::ReplaceConsoleSink(sink_);
    zav::InitLogging(zav::BuildLogConfig(nullptr, "trace", {}));
  }
  ~LogCapture() {
    zav::ReplaceConsoleSink(nullptr);
    zav::InitLogging(zav::BuildLogConfig(nullptr, "info", {}));
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return out_.str(); }
  void clear() { out_.str(""); }
  bool contains(const std::string& line) const { return text().find(line + "\n") != std::string::npos; }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// A fresh folder below the test temporary folder, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(::testing::TempDir()) /
            (name + "-" + info->test_suite_name() + "-" + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    root_ = std::filesystem::canonical(root_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return root_; }

  // Writes the bytes as given (binary) and returns the file's path.
  std::filesystem::path write(const std::filesystem::path& relative, const std::string& text) const {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path root_;
};

}  // namespace zav::codegen::testing_support
