#pragma once

#include <functional>

#include "zav/error.h"

namespace corvane::cli {

// The global flags as the subcommands see them; all false until the command
// line has been parsed.
struct CliContext {
  bool verbose = false;        // -v,--verbose
  bool force = false;          // -f,--force, read by init
  bool codegen_force = false;  // the same -f,--force, the recompiler's force
};

// The work of the selected subcommand, stored while parsing and run by main
// afterwards on the main thread.
using PendingAction = std::function<zav::Expected<>()>;

}  // namespace corvane::cli
