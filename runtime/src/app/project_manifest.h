#pragma once

#include <filesystem>
#include <string>

#include "zav/error.h"

namespace zav::app {

// What the application takes from the project's manifest.
struct ProjectDefaults {
  std::filesystem::path game_root;  // [project].game_root, below the manifest's folder
  std::string executable;           // [entrypoint].file_path below the game root, '/' separated
};

// Reads the manifest. Without [project].game_root the executable's folder is
// the game root. Fails when the file cannot be read or parsed, has no
// [entrypoint].file_path, or that file is not below the game root.
Expected<ProjectDefaults> ReadProjectDefaults(const std::filesystem::path& manifest);

// The guest path of a file below the game root: "game:\" and the path with
// '\' separators.
std::string GameGuestPath(const std::string& relative);

}  // namespace zav::app
