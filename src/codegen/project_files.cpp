/*
 * Builds the JSON data for the two project-level templates and the text of the build stamp,
 * escaping the module fields for the language of the file they land in.
 */
#include "codegen/project_files.h"

#include <algorithm>

#include "codegen/recompile_targets.h"
#include "codegen/text_escape.h"

namespace zav::codegen {
namespace {

using Json = nlohmann::json;

// Both builders take the library name from here, so the registry's shared_lib_name and the CMake
// lib_name agree before escaping: project "app" and target "net" give "app_net".
std::string LibraryName(std::string_view project, const BinaryTarget& target) {
  return std::string(project) + "_" + target.name;
}

}  // namespace

Json BuildModuleRegistryData(std::string_view project, const std::vector<const BinaryTarget*>& dll_targets) {
  Json modules = Json::array();
  for (const BinaryTarget* target : dll_targets) {
    std::string guest_path = target->guest_path;
    // Replacing the separators before escaping leaves no backslash to double: "game:\bin\a.dll"
    // becomes "game:/bin/a.dll".
    std::replace(guest_path.begin(), guest_path.end(), '\\', '/');
    modules.push_back({
        {"pe_name", EscapeCppString(PathFileName(target->guest_path))},
        {"guest_path", EscapeCppString(guest_path)},
        {"shared_lib_name", EscapeCppString(LibraryName(project, *target))},
    });
  }
  return {{"project", project}, {"dll_modules", std::move(modules)}};
}

Json BuildDllTargetData(std::string_view project, const std::vector<const BinaryTarget*>& dll_targets) {
  Json modules = Json::array();
  for (const BinaryTarget* target : dll_targets) {
    modules.push_back({
        {"target_name", EscapeCmakeString(target->name)},
        {"lib_name", EscapeCmakeString(LibraryName(project, *target))},
        {"output_dir", EscapeCmakeString(target->config.out_directory_path)},
    });
  }
  return {{"project", project}, {"dll_modules", std::move(modules)}};
}

// One line per fingerprint in the given order, the last one ended by a line feed too; an empty
// list gives an empty text.
std::string BuildStampText(const std::vector<std::string>& fingerprints) {
  std::string text;
  for (const std::string& fingerprint : fingerprints) text += fingerprint + "\n";
  return text;
}

}  // namespace zav::codegen
