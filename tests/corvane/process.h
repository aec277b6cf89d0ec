#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

struct ProcessResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// The program and its arguments as a shell command line.
std::string CommandLine(std::string_view program, const std::vector<std::string>& args);

// Runs the shell command line with standard input from /dev/null and
// standard output and error captured separately (neither is a terminal).
ProcessResult RunShell(const std::string& command);

// Runs the shell command line on a pseudo-terminal through script(1); the
// terminal's output (both streams, "\r\n" turned back into "\n") is `out`.
ProcessResult RunInTerminal(const std::string& command);

}  // namespace corvane::testing
