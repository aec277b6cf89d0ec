#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zav::codegen {

// A DLL module of the run as the project files name it.
struct DllProjectEntry {
  std::string name;                // the target's name
  std::string guest_path;          // as the manifest gives it
  std::string out_directory_path;  // as configured
};

// The data of "codegen/module_registry_cpp": per DLL module its file name,
// its guest path with "/" separators and its shared library's name, each
// escaped for a C++ string literal.
nlohmann::json BuildModuleRegistryData(std::string_view project, const std::vector<DllProjectEntry>& dlls);

// The data of "codegen/dll_targets_cmake": per DLL module its name, its
// library's name and its configured output folder, each escaped for a
// quoted CMake argument.
nlohmann::json BuildDllTargetData(std::string_view project, const std::vector<DllProjectEntry>& dlls);

// "codegen.build.stamp": every fingerprint followed by a line feed.
std::string BuildStampText(const std::vector<std::string>& fingerprints);

}  // namespace zav::codegen
