#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "main/options.h"
#include "toolchain/build_variants.h"
#include "util/error_context.h"

// What starts and updates the built game without the installer's console:
// installer/launch.txt (read by the launcher), the game script
// "<[launch] name>.cmd" and the update script "Update <[game] title>.cmd".
namespace installer {

// The update script, the same for every port.
extern const std::string_view kUpdateScript;

// A path for launch.txt: "/"-separated below the checkout root when its
// full path lies inside it (the root itself is ""), else its own text when
// absolute and its full path when relative.
std::string launch_path_text(const std::filesystem::path& root, const std::filesystem::path& path);

// The record the game script starts: the first AVX2 build when this
// processor runs it, else the first compatible build, else the first.
const BuiltGame& primary_build(const std::vector<BuiltGame>& built, bool avx2);

// The texts of launch.txt and of the game script.
Result<std::string> launch_description_text(const InstallerContext& context, const std::vector<BuiltGame>& built);
Result<std::string> game_script_text(const InstallerContext& context, const BuiltGame& primary);

// Writes the update script (when the manifest names an update repository),
// launch.txt and the game script, each atomically; the value is the game
// script's path.
Result<std::filesystem::path> write_launcher_files(const InstallerContext& context,
                                                   const std::vector<BuiltGame>& built);
Result<std::filesystem::path> write_launcher_files(const InstallerContext& context,
                                                   const std::vector<BuiltGame>& built, bool avx2);

}  // namespace installer
