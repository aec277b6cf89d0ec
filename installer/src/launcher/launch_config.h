#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/process_spec.h"
#include "launcher/result.h"
#include "launcher/text.h"

namespace launcher {

namespace fs = std::filesystem;

// What installer\launch.txt says, its paths resolved against the checkout.
struct LaunchConfig {
  std::optional<fs::path> exe;
  std::optional<fs::path> cwd;
  std::optional<fs::path> exe_compat;
  std::optional<fs::path> cwd_compat;
  std::vector<std::string> args;  // arg and argv lines, in file order
  EnvList env;
  std::optional<std::string> stdout_file;  // as written, resolved when the game starts
  std::optional<std::string> stderr_file;
};

// The game the launcher would start.
struct GameLaunch {
  fs::path root;                 // the checkout root
  std::optional<fs::path> exe;   // the build for this processor (settings-only: --exe)
  fs::path cwd;                  // the game's working folder
  std::vector<std::string> args;
  EnvList env;
  std::optional<std::string> stdout_file;
  std::optional<std::string> stderr_file;
  bool settings_only = false;
};

inline constexpr std::string_view kNotBuiltMessage =
    "The game has not been built yet.\n\nRun Tovin II Setup again to finish the installation.";
inline constexpr std::string_view kOnlyFastBuildMessage =
    "This PC's processor has no AVX2, and only the AVX2 version of the game was built.\n\n"
    "Run Tovin II Setup again on this PC: it builds the version for processors without AVX2.";
inline constexpr std::string_view kNoExecutableMessage = "launch.txt names no game executable";

// The folder that holds the path, trailing separators ignored; nothing for
// an empty path and for a root. A bare file name gives the empty path (the
// current folder).
std::optional<fs::path> parent_folder(const fs::path& path);

// True for a drive letter with a root (C:\, C:/) and for UNC and verbatim
// paths (two leading separators).
bool is_absolute_windows_path(std::string_view value);

// An absolute value unchanged; otherwise the base with each non-empty
// "/"-separated piece of the value appended as one component.
fs::path resolve_launch_path(const fs::path& base, std::string_view value);

// Reads the launch description; lines it does not know are skipped.
LaunchConfig read_launch_config(const fs::path& root, std::string_view text);

// The fast build when the processor has the features and it exists, else
// the compatible one; the working folder defaults to the root.
Result<GameLaunch> choose_build(const fs::path& root, const LaunchConfig& config, bool fast_processor);

}  // namespace launcher
