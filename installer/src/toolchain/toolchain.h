#pragma once

#include <filesystem>
#include <optional>

#include "util/child_process.h"

namespace installer {

// The build tools found: the Visual Studio installation, the environment
// its developer command prompt sets up (in the prompt's order and case,
// the installation's LLVM folder in front of PATH) and the four programs.
struct Toolchain {
  std::optional<std::filesystem::path> vs_dir;
  EnvList env;
  std::filesystem::path cc;
  std::filesystem::path cxx;
  std::filesystem::path cmake;
  std::filesystem::path ninja;
};

}  // namespace installer
