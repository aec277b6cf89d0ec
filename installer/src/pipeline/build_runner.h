#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/platform.h"
#include "util/child_process.h"
#include "util/error_context.h"

// Runs a long build command with its whole output in a log file, one
// self-overwriting progress line and every error line on the console.
namespace installer {

// The log file, shared by the caller and the two readers; every write is
// one unit under the lock.
struct BuildLog {
  std::mutex lock;
  platform::OutputFile file;
};

// What the error lines of both streams add up to: how many, and whether
// one of them holds "LNK1104" (the linker could not open its output).
struct ErrorLines {
  std::mutex lock;
  uint64_t count = 0;
  bool lnk1104 = false;
};

// Runs the command with its standard output and error on pipes, each read
// by a thread of its own, and waits for it. A non-zero exit code gives
// "build failed ({} error line(s)); full log: {}" (with a hint for
// LNK1104).
Result<> run_logged(ProcessCommand command, const std::filesystem::path& log);

// The body of one reader: logs and judges every line of the pipe until it
// ends or a read fails.
void scan_build_output(platform::InputFile pipe, std::shared_ptr<BuildLog> log, std::shared_ptr<ErrorLines> errors);

}  // namespace installer
