#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

namespace fs = std::filesystem;

using EnvList = std::vector<std::pair<std::string, std::string>>;

// One argument: ordinary ones are quoted by the Windows command-line rules
// when the process is created; verbatim ones are placed unchanged.
struct ProcessArg {
  std::string text;
  bool verbatim = false;
};

// How the child's standard streams are connected: to nothing (the null
// device, or the output files when given), or left as they are.
enum class StreamSetup { null_or_files, inherit };

// How the child appears on the desktop.
enum class ConsoleSetup { no_window, new_console };

// A child process to start. The program is a full path and is never
// searched for.
struct ProcessSpec {
  fs::path program;
  std::vector<ProcessArg> args;
  fs::path cwd;
  EnvList env;  // set over the launcher's own environment, in order
  ConsoleSetup console = ConsoleSetup::no_window;
  StreamSetup streams = StreamSetup::null_or_files;
  // With null_or_files: files for the output streams, created or truncated;
  // one that cannot be opened becomes the null device.
  std::optional<fs::path> stdout_file;
  std::optional<fs::path> stderr_file;
};

// The argument quoted for a CreateProcessW command line, so that the
// child's argument parser gets the text back unchanged.
std::string quote_windows_arg(std::string_view arg);

// The command line the child receives: the program in double quotes, then
// each argument after a blank.
std::string windows_command_line(const std::string& program, const std::vector<ProcessArg>& args);

// The environment entries ("NAME=VALUE") of the inherited environment with
// the settings applied: a setting replaces an entry of the same name, a
// later setting an earlier one; names compare without regard to ASCII case
// when `ignore_case` (as Windows compares them). An entry's name may itself
// begin with "=".
std::vector<std::string> merge_environment(const std::vector<std::string>& inherited, const EnvList& settings,
                                           bool ignore_case);

}  // namespace launcher
