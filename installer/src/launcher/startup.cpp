/*
 * Works out from the command line and the launcher's own location which game to show or start.
 * prepare_startup parses the arguments first and then takes one of two ways: settings-only mode
 * builds a launch from the arguments alone, while normal mode reads the launch file and lets
 * choose_build pick the build. Failures come back as message texts.
 */
#include "launcher/startup.h"

#include <algorithm>

#include "launcher/platform/platform.h"

namespace launcher {

namespace {

// The argument after the first occurrence of `name`; nothing when the name
// is missing or last.
std::optional<std::string> value_after(const std::vector<std::string>& args, std::string_view name) {
  const auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  // The next argument is taken as the value whatever it looks like, even if it starts with "--".
  return trim_trailing_separators(*(it + 1));
}

bool has_argument(const std::vector<std::string>& args, std::string_view name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

Result<Startup> settings_only_startup(const LauncherArgs& parsed, const Result<fs::path>& own_executable,
                                      const std::function<Result<fs::path>()>& current_directory) {
  Startup startup;
  GameLaunch& launch = startup.launch;
  launch.settings_only = true;
  // current_directory is called only without --cwd, so its failure cannot matter when a folder was
  // given.
  if (parsed.cwd) {
    launch.cwd = text_path(*parsed.cwd);
  } else {
    auto here = current_directory();
    if (!here) return std::unexpected(here.error());
    launch.cwd = std::move(*here);
  }
  if (parsed.exe) launch.exe = text_path(*parsed.exe);
  // An unknown own path is no error in this mode: the root becomes the working folder, which
  // therefore has to be set by now.
  const std::optional<fs::path> folder = own_executable ? parent_folder(*own_executable) : std::nullopt;
  launch.root = folder.value_or(launch.cwd);
  return startup;
}

}  // namespace

std::string trim_trailing_separators(std::string_view text) {
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
  return std::string(text);
}

LauncherArgs parse_launcher_args(const std::vector<std::string>& args) {
  LauncherArgs parsed;
  parsed.settings_only = has_argument(args, "--settings-only");
  parsed.play = has_argument(args, "--play") || has_argument(args, "-play");
  parsed.cwd = value_after(args, "--cwd");
  parsed.exe = value_after(args, "--exe");
  return parsed;
}

Result<Startup> prepare_startup(const std::vector<std::string>& args, const Result<fs::path>& own_executable,
                                const std::function<Result<fs::path>()>& current_directory, bool fast_processor) {
  const LauncherArgs parsed = parse_launcher_args(args);
  // This return comes before the checks below, so settings-only mode works without a launch file.
  // --play is dropped here, and play_now stays false.
  if (parsed.settings_only) return settings_only_startup(parsed, own_executable, current_directory);

  if (!own_executable) return std::unexpected(own_executable.error());
  const std::optional<fs::path> root = parent_folder(*own_executable);
  if (!root) return std::unexpected(std::string("no folder"));
  const auto text = platform::read_file(*root / "installer" / "launch.txt");
  // A file that is missing, unreadable or not UTF-8 gives the same message.
  if (!text || !is_valid_utf8(*text)) return std::unexpected(std::string(kNotBuiltMessage));
  auto launch = choose_build(*root, read_launch_config(*root, *text), fast_processor);
  if (!launch) return std::unexpected(launch.error());
  return Startup{std::move(*launch), parsed.play};
}

}  // namespace launcher
