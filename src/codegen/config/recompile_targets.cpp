/*
 * Turns a loaded manifest into the list of executables to recompile. The configurations are first
 * moved into targets with the entry point at the front; a selection then yields pointers into that
 * list, and the folder check runs over the selected pointers. The target list must therefore
 * outlive the selection and must not be resized while it is in use.
 */
#include "codegen/config/recompile_targets.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <span>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "codegen/config/manifest.h"
#include "zav/error_codes.h"

namespace zav::codegen {

std::string PathFileName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string BinaryNameFromPath(std::string_view path) {
  // The directories are cut off first because std::filesystem treats a backslash as a separator
  // only on Windows. The stem drops just the last extension.
  std::string name = std::filesystem::path(PathFileName(path)).stem().string();
  std::replace(name.begin(), name.end(), '.', '_');
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

std::vector<BinaryTarget> TakeBinaryTargets(ManifestConfig& manifest) {
  std::vector<BinaryTarget> targets;
  targets.reserve(1 + manifest.modules.size());
  auto take = [&](ManifestModule& module) {
    // The name has to be derived before the next statement moves the configuration, and its
    // file_path with it, away.
    std::string name = BinaryNameFromPath(module.config.file_path);
    targets.push_back({std::move(name), module.guest_path, std::move(module.config)});
  };
  take(manifest.entrypoint);
  for (ManifestModule& module : manifest.modules) take(module);
  return targets;
}

Expected<std::vector<BinaryTarget*>> SelectTargets(std::vector<BinaryTarget>& targets,
                                                   const std::vector<std::string>& requested) {
  // Skips the entry point, so the list must hold at least one target; TakeBinaryTargets always
  // supplies one.
  const auto dlls = std::span(targets).subspan(1);
  auto is_dll_name = [&](const std::string& name) {
    return std::any_of(dlls.begin(), dlls.end(), [&](const BinaryTarget& dll) { return dll.name == name; });
  };
  // All unknown names are gathered before failing, so one message reports them together.
  std::vector<std::string> unknown;
  std::copy_if(requested.begin(), requested.end(), std::back_inserter(unknown),
               [&](const std::string& name) { return !is_dll_name(name); });
  if (!unknown.empty()) {
    std::vector<std::string> known;
    for (const BinaryTarget& dll : dlls) known.push_back(dll.name);
    return MakeError(error_code::kInvalidInput, "Unknown --target value(s): {}. Known DLL targets: {}", fmt::join(unknown, ", "),
                     known.empty() ? std::string("(none)") : fmt::format("{}", fmt::join(known, ", ")));
  }
  // The entry point is always selected, whatever was requested.
  std::vector<BinaryTarget*> selected{&targets.front()};
  // Walking the targets rather than the request keeps manifest order and selects a DLL once even
  // if its name is requested twice.
  for (BinaryTarget& dll : dlls) {
    if (requested.empty() || std::find(requested.begin(), requested.end(), dll.name) != requested.end()) {
      selected.push_back(&dll);
    }
  }
  return selected;
}

Expected<void> CheckDistinctOutputFolders(const std::vector<BinaryTarget*>& selected) {
  std::unordered_map<std::string, const std::string*> first_user;
  for (const BinaryTarget* target : selected) {
    const std::string& folder = target->config.out_directory_path;
    if (folder.empty()) continue;
    // The emplace leaves an existing entry alone, so on a clash the iterator still leads to the
    // name of the first user.
    const auto [it, added] = first_user.emplace(folder, &target->name);
    if (!added) {
      return MakeError(error_code::kInconsistentProject, "out_directory_path '{}' is shared by '{}' and '{}'; each binary needs its own output directory",
                       folder, *it->second, target->name);
    }
  }
  return {};
}

}  // namespace zav::codegen
