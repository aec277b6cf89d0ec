#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "zav/error.h"

namespace gt {

struct ProcessResult {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  bool timed_out = false;
  std::string out;
  std::string err;

  bool ok() const { return exit_code == 0 && signal == 0 && !timed_out; }
  // "exit code 3", "signal 11" or "timed out".
  std::string Describe() const;
};

// Runs argv[0] (a path) with the arguments, capturing both output streams,
// and kills it when it outlives the timeout. Fails only when it cannot start.
zav::Expected<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds timeout);

// Runs a tool that must succeed; its failure carries the tool's output.
zav::Expected<void> RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace gt
