#pragma once

// Runs the outside tools of the output tests (clang++, cmake) through the
// shell, capturing what they print.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace zav::codegen::testing_support {

struct ToolRun {
  int status = -1;  // the exit status; -1 when the tool did not start or exit
  std::string output;  // standard output and error together
};

inline std::string ShellQuote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline ToolRun RunTool(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) command += ShellQuote(arg) + " ";
  command += "2>&1";
  ToolRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    run.output.append(buffer.data(), count);
  }
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// The flags of generated code as the build passes them ("|" separated).
inline std::vector<std::string> SplitFlags(const std::string& text) {
  std::vector<std::string> flags;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('|', start), text.size());
    if (end > start) flags.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return flags;
}

}  // namespace zav::codegen::testing_support
