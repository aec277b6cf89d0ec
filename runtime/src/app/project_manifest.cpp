/*
 * Reads a project's TOML manifest into a game root and an executable path relative to it, and
 * turns such relative paths into guest paths. Paths from the manifest are resolved against its own
 * folder and normalised as text.
 */
#include "app/project_manifest.h"

#include <algorithm>

#include <toml++/toml.h>

namespace zav::app {

Expected<ProjectDefaults> ReadProjectDefaults(const std::filesystem::path& manifest) {
  toml::table root;
  try {
    root = toml::parse_file(manifest.string());
  } catch (const toml::parse_error& e) {
    return MakeError(zav::error_code::kOperationFailed, "Cannot read the manifest {}: {}", manifest.string(), e.description());
  }
  // toml++ gives an empty optional for a missing table, a missing key or a value of another type,
  // so these cases share the error below.
  const std::optional<std::string> file_path = root["entrypoint"]["file_path"].value<std::string>();
  if (!file_path || file_path->empty()) {
    return MakeError(zav::error_code::kInvalidInput, "The manifest {} names no [entrypoint].file_path", manifest.string());
  }
  const std::filesystem::path folder = manifest.parent_path();
  const std::filesystem::path executable = (folder / *file_path).lexically_normal();
  const std::optional<std::string> game_root = root["project"]["game_root"].value<std::string>();
  ProjectDefaults defaults;
  defaults.game_root =
      game_root && !game_root->empty() ? (folder / *game_root).lexically_normal() : executable.parent_path();
  // For file_path "game/bin/a.xex", a game_root of "game" leaves "bin/a.xex"; without a game_root
  // the result is "a.xex".
  const std::filesystem::path relative = executable.lexically_relative(defaults.game_root);
  // The result is empty when no relative path exists, and starts with ".." when the executable
  // lies outside the root.
  if (relative.empty() || *relative.begin() == "..") {
    return MakeError(zav::error_code::kInvalidInput, "The manifest {}: the entry point {} is not below the game root {}", manifest.string(),
                     executable.string(), defaults.game_root.string());
  }
  defaults.executable = relative.generic_string();
  return defaults;
}

std::string GameGuestPath(const std::string& relative) {
  std::string path = "game:\\" + relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace zav::app
