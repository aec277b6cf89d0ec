/*
 * Turns the run's DLL modules into the data for the C++ registry and CMake target templates, and
 * joins fingerprints into the build stamp text. Both data builders take library names from one
 * helper, so the registry asks for the name that the CMake data carries.
 */
#include "codegen/output/project_files.h"

#include <algorithm>

#include "codegen/config/recompile_targets.h"
#include "codegen/output/text_escape.h"

namespace zav::codegen {
namespace {

using Json = nlohmann::json;

// Project "game" with module "net" gives "game_net".
std::string LibraryName(std::string_view project, const DllProjectEntry& dll) {
  return std::string(project) + "_" + dll.name;
}

}  // namespace

Json BuildModuleRegistryData(std::string_view project, const std::vector<DllProjectEntry>& dlls) {
  Json modules = Json::array();
  for (const DllProjectEntry& dll : dlls) {
    std::string guest_path = dll.guest_path;
    // Must precede the escaping, which would otherwise add backslashes that this turns into
    // slashes.
    std::replace(guest_path.begin(), guest_path.end(), '\\', '/');
    modules.push_back({
        {"pe_name", EscapeCppString(PathFileName(dll.guest_path))},
        {"guest_path", EscapeCppString(guest_path)},
        {"shared_lib_name", EscapeCppString(LibraryName(project, dll))},
    });
  }
  return {{"project", project}, {"dll_modules", std::move(modules)}};
}

Json BuildDllTargetData(std::string_view project, const std::vector<DllProjectEntry>& dlls) {
  Json modules = Json::array();
  for (const DllProjectEntry& dll : dlls) {
    modules.push_back({
        {"target_name", EscapeCmakeString(dll.name)},
        {"lib_name", EscapeCmakeString(LibraryName(project, dll))},
        {"output_dir", EscapeCmakeString(dll.out_directory_path)},
    });
  }
  return {{"project", project}, {"dll_modules", std::move(modules)}};
}

std::string BuildStampText(const std::vector<std::string>& fingerprints) {
  std::string text;
  // An empty list gives an empty text.
  for (const std::string& fingerprint : fingerprints) text += fingerprint + "\n";
  return text;
}

}  // namespace zav::codegen
