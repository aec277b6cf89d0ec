#pragma once

// Builds a generated output folder the way a generated project's build
// does: CMake includes its sources.cmake and compiles every listed source
// with clang++ under the flags of generated code against the runtime
// headers; the objects are then linked with a check program of the test and
// the runtime library, and the program is run.

#include <filesystem>
#include <string>

namespace zav::codegen::testing_support {

struct GeneratedBuild {
  bool ok = false;
  std::string log;  // what the tools printed, for the failure message
};

// Empty when the tools the build needs were found; else what is missing.
std::string MissingBuildTools();

// Compiles the sources of `output_folder` together with `check_main` (a
// C++ source that includes headers of that folder) in `work_dir`, links them
// and runs the program, which succeeds with exit status 0.
GeneratedBuild BuildAndRunGenerated(const std::filesystem::path& output_folder, const std::string& check_main,
                                    const std::filesystem::path& work_dir);

}  // namespace zav::codegen::testing_support
