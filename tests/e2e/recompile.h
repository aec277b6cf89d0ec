#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zav/error.h"

namespace e2e {

struct Recompiled {
  std::filesystem::path output;  // the generated project's folder
  // Statements of the generated code that stop a run where they are reached
  // (ZAV_UNIMPLEMENTED, ZAV_FATAL), one line each with the function's name.
  std::vector<std::string> stops;
};

// Recompiles <dir>/game/default.xex as the project "e2e" through the
// project recompiler, as `corvane codegen` does, into <dir>/out, with the
// configuration switches named in `switches` set to true.
zav::Expected<Recompiled> Recompile(const std::filesystem::path& dir, const std::vector<std::string>& switches);

// The generated sources that a program built from the project compiles:
// the initialiser (function mappings, image description) and the
// recompiled functions.
std::vector<std::filesystem::path> GeneratedSources(const std::filesystem::path& output);

}  // namespace e2e
