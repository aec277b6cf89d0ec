#include "launcher_test_support.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include "launcher/platform/platform.h"
#include "launcher/text.h"

namespace launcher::test {

fs::path TempDirTest::write(std::string_view rel, std::string_view bytes) const {
  const fs::path path = dir / text_path(rel);
  fs::create_directories(path.parent_path());
  // Binary mode keeps the line ends exactly as given, and the unnamed stream closes at the end of
  // the statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

fs::path stand_in_program() {
#ifdef _WIN32
  const char* name = "launcher_stand_in.exe";
#else
  const char* name = "launcher_stand_in";
#endif
  return platform::current_executable()->parent_path() / name;
}

void install_stand_in(const fs::path& target) {
  fs::create_directories(target.parent_path());
  fs::copy_file(stand_in_program(), target, fs::copy_options::overwrite_existing);
}

std::vector<std::string> log_lines(const fs::path& path) {
  const std::string text = slurp(path);
  std::vector<std::string> lines;
  // The lines are copied into strings because text ends with this function.
  for (const std::string_view line : split_lines(text)) lines.emplace_back(line);
  return lines;
}

bool same_folder(const std::string& line, std::string_view prefix, const fs::path& folder) {
  if (!line.starts_with(prefix)) return false;
  std::error_code ec;
  // With an error code a missing folder gives false instead of an exception.
  return fs::equivalent(text_path(line.substr(prefix.size())), folder, ec);
}

void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
  // On Windows an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ec;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path, ec)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace launcher::test
