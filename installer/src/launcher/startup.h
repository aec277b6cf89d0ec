#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launch_config.h"
#include "launcher/result.h"

// What the launcher decides before any window exists: the mode, the
// folders and the game.
namespace launcher {

struct LauncherArgs {
  bool settings_only = false;
  bool play = false;
  std::optional<std::string> cwd;  // the value after the first --cwd, trimmed
  std::optional<std::string> exe;  // the value after the first --exe, trimmed
};

// Every argument, the program's own name included, compared exactly.
LauncherArgs parse_launcher_args(const std::vector<std::string>& args);

// The text without its trailing backslashes and forward slashes.
std::string trim_trailing_separators(std::string_view text);

struct Startup {
  GameLaunch launch;
  bool play_now = false;  // --play or -play, never in settings-only mode
};

// The launch for the command line: in settings-only mode from --cwd and
// --exe, otherwise from installer\launch.txt below the executable's folder.
// An error is the text of the launcher's error box.
Result<Startup> prepare_startup(const std::vector<std::string>& args, const Result<fs::path>& own_executable,
                                const std::function<Result<fs::path>()>& current_directory, bool fast_processor);

}  // namespace launcher
