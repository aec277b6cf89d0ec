#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/error_context.h"

// The install state, root/.installer/state: which pipeline steps have
// finished, for which game executable, and whether the patch set was
// applied to their output.
namespace installer {

struct InstallState {
  std::vector<std::string> done;    // step ids, in the order they finished
  std::optional<std::string> xex;   // SHA-256 of the default.xex the steps worked from
  bool applied = false;
};

// Never fails: a missing, unreadable or non-UTF-8 file is the empty state.
InstallState read_install_state(const std::filesystem::path& path);

// "xex <hash>", one "done <id>" per id, then "applied", each ended by LF,
// written atomically.
Result<> write_install_state(const std::filesystem::path& path, const InstallState& state);

}  // namespace installer
