#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error_context.h"

namespace installer {

// Ordered (name, value) settings, as the manifest's env tables give them.
using EnvList = std::vector<std::pair<std::string, std::string>>;

// How a child's standard stream is connected.
enum class StdioMode { inherit, null_device, pipe };

// One argument: ordinary ones are quoted by the Windows command-line rules
// when the process is created; verbatim ones are placed unchanged.
struct ProcessArg {
  ProcessArg(std::string text_in, bool verbatim_in = false)
      : text(std::move(text_in)), verbatim(verbatim_in) {}
  ProcessArg(const char* text_in) : text(text_in) {}
  std::string text;
  bool verbatim = false;
};

inline constexpr uint32_t kCreateNoWindow = 0x08000000;

// A child process to run.
struct ProcessCommand {
  std::filesystem::path program;
  std::vector<ProcessArg> args;
  std::optional<std::filesystem::path> cwd;
  EnvList env;  // applied over the inherited environment
  uint32_t creation_flags = 0;
  StdioMode stdin_mode = StdioMode::inherit;
  StdioMode stdout_mode = StdioMode::inherit;
  StdioMode stderr_mode = StdioMode::inherit;
};

// The command as one line for display: the program, then each argument
// after a space, inside double quotes when it holds a space.
std::string command_line_text(const ProcessCommand& command);

// Starts the command with its streams, waits, and succeeds on exit code 0:
// "could not start: {}: {}" or "command failed ({}): {}".
Result<> run_checked(const ProcessCommand& command);

// The command's standard output when it starts and exits with code 0,
// run without a window and with its other streams on the null device.
std::optional<std::string> command_output(const ProcessCommand& command);

// The argument quoted for a CreateProcessW command line, so that the
// child's argument parser gets the text back unchanged.
std::string quote_windows_arg(std::string_view arg);

// The whole command line that CreateProcessW receives.
std::string windows_command_line(const ProcessCommand& command);

// The environment block entries ("NAME=VALUE") of the inherited
// environment with the settings applied: a setting replaces an entry of the
// same name, a later setting an earlier one. Windows compares names without
// regard to ASCII case. An entry's name may itself begin with "=".
template <typename S>
std::vector<S> merge_environment(const std::vector<S>& inherited,
                                 const std::vector<std::pair<S, S>>& settings, bool ignore_case) {
  using C = typename S::value_type;
  const auto lower = [](C c) { return (c >= C('A') && c <= C('Z')) ? C(c - C('A') + C('a')) : c; };
  const auto same_name = [&](const S& a, const S& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (ignore_case ? lower(a[i]) != lower(b[i]) : a[i] != b[i]) return false;
    }
    return true;
  };
  const auto name_of = [](const S& entry) {
    const size_t equals = entry.find(C('='), 1);
    return entry.substr(0, equals);
  };
  std::vector<std::pair<S, S>> applied;
  for (const auto& setting : settings) {
    bool replaced = false;
    for (auto& earlier : applied) {
      if (same_name(earlier.first, setting.first)) {
        earlier.second = setting.second;
        replaced = true;
      }
    }
    if (!replaced) applied.push_back(setting);
  }
  std::vector<S> out;
  for (const S& entry : inherited) {
    bool overridden = false;
    for (const auto& setting : applied) overridden = overridden || same_name(name_of(entry), setting.first);
    if (!overridden) out.push_back(entry);
  }
  for (const auto& [name, value] : applied) out.push_back(name + S(1, C('=')) + value);
  return out;
}

}  // namespace installer
