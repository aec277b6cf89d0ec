#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zav/error.h"

// Child processes of the speed benchmark: the build tools, and the programs
// it times as whole processes.
namespace bench {

struct ProcessResult {
  int exit_code = -1;      // when it exited
  int signal = 0;          // when a signal ended it
  std::string output;      // standard output and error, interleaved
  double cpu_seconds = 0;  // user and system time of the process

  bool ok() const { return exit_code == 0 && signal == 0; }
  // "exit code 3" or "signal 11".
  std::string Describe() const;
};

// Runs argv[0] (a path, or a name looked up on PATH) with the arguments in
// the folder `cwd` (the current one when empty), standard input from
// /dev/null. Fails only when it cannot start.
zav::Expected<ProcessResult> RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});

// Runs a tool that must succeed; its failure carries the tool's output.
zav::Expected<void> RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});

}  // namespace bench
