#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kernel_builds.h"
#include "tools.h"
#include "zav/error.h"

// The recompiled build of the kernels: a project made by `corvane init`,
// recompiled by `corvane codegen` with a set of configuration switches and
// built with its CMake preset against the SDK package of this build, with
// the benchmark's host program in place of the generated application.
namespace bench {

struct SwitchSet {
  std::string name;                   // as the report shows it
  std::vector<std::string> switches;  // configuration keys set to true
};

// Builds the project in `dir` (made afresh) and returns its program.
zav::Expected<std::filesystem::path> BuildRecompiled(const Tools& tools, const GuestBuild& guest, const SwitchSet& set,
                                                     const std::filesystem::path& dir);

}  // namespace bench
