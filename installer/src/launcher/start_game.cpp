/*
 * Turns a launch into a ProcessSpec and hands it to the platform layer. start_game depends on
 * game_process for every check made before the start, and passes its message on unchanged; only a
 * failed start gets text of its own.
 */
#include "launcher/start_game.h"

#include "launcher/platform/platform.h"

namespace launcher {

Result<ProcessSpec> game_process(const GameLaunch& launch) {
  if (!launch.exe) return std::unexpected(std::string(kNoExecutableMessage));
  if (!platform::is_file(*launch.exe)) {
    return std::unexpected(path_text(*launch.exe) + " is missing.\n\nRun Tovin II Setup again to rebuild the game.");
  }
  ProcessSpec spec;
  spec.program = *launch.exe;
  // Only the text is given, so `verbatim` stays false and the argument will be quoted.
  for (const std::string& arg : launch.args) spec.args.push_back({arg});
  spec.cwd = launch.cwd;
  spec.env = launch.env;
  spec.console = ConsoleSetup::no_window;
  spec.streams = StreamSetup::null_or_files;
  if (launch.stdout_file) spec.stdout_file = resolve_launch_path(launch.cwd, *launch.stdout_file);
  if (launch.stderr_file) spec.stderr_file = resolve_launch_path(launch.cwd, *launch.stderr_file);
  return spec;
}

Result<> start_game(const GameLaunch& launch) {
  auto spec = game_process(launch);
  if (!spec) return std::unexpected(spec.error());
  // The spec stays in this function, since the error text still needs its program path.
  if (auto started = platform::start_process(*spec); !started) {
    return std::unexpected("Could not start " + path_text(spec->program) + ": " + started.error());
  }
  return {};
}

}  // namespace launcher
