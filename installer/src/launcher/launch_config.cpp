/*
 * Turns the text of a launch description into the one build to start. read_launch_config splits
 * the text into key=value lines and resolves the path values through resolve_launch_path;
 * choose_build then picks one executable with its own working folder and copies over the
 * arguments, environment and output files that both builds share. No function here checks that a
 * path exists, so a wrong one only shows up when it is used.
 */
#include "launcher/launch_config.h"

namespace launcher {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Appends one component as text, whatever it holds (operator/ would let a
// piece such as "C:" or one starting with a backslash replace the path).
fs::path append_component(const fs::path& path, std::string_view piece) {
  if (path.empty()) return text_path(piece);
  auto native = path.native();
  const auto last = native.back();
  // A separator goes in only where one is missing: "/opt/game" plus "bin" gives "/opt/game/bin",
  // while "/" plus "bin" gives "/bin", not "//bin".
  if (last != fs::path::value_type('/') && last != fs::path::preferred_separator) {
    native += fs::path::preferred_separator;
  }
  return fs::path(native + text_path(piece).native());
}

}  // namespace

std::optional<fs::path> parent_folder(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  // A folder written with trailing separators is that folder.
  fs::path folder = path;
  while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  // For "/a/b/" the loop above leaves "/a/b", so the result is "/a". A root is its own
  // parent_path, which the comparison below turns into nothing.
  fs::path parent = folder.parent_path();
  if (parent == folder) return std::nullopt;
  return parent;
}

bool is_absolute_windows_path(std::string_view value) {
  // The third character matters: "C:game" depends on the drive's current folder, so it does not
  // count as absolute.
  if (value.size() >= 3 && is_ascii_letter(value[0]) && value[1] == ':' && is_separator(value[2])) return true;
  return value.size() >= 2 && is_separator(value[0]) && is_separator(value[1]);
}

fs::path resolve_launch_path(const fs::path& base, std::string_view value) {
  if (is_absolute_windows_path(value)) return text_path(value);
  fs::path out = base;
  size_t start = 0;
  // Only "/" splits the value. "bin//game.exe" gives "bin", an empty piece that is skipped, then
  // "game.exe"; an empty value runs the loop once and leaves the base as it is.
  while (start <= value.size()) {
    size_t slash = value.find('/', start);
    if (slash == std::string_view::npos) slash = value.size();
    if (slash > start) out = append_component(out, value.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

LaunchConfig read_launch_config(const fs::path& root, std::string_view text) {
  LaunchConfig config;
  for (std::string_view line : split_lines(text)) {
    line = trim_end_unicode(line);
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" ends the key. "env=A=B=C" has the value "A=B=C", which the env branch
    // splits again into the name "A" and the value "B=C".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "exe") {
      // A repeated path key replaces the earlier one, whereas arg, argv and env lines accumulate.
      config.exe = resolve_launch_path(root, value);
    } else if (key == "cwd") {
      config.cwd = resolve_launch_path(root, value);
    } else if (key == "exe_compat") {
      config.exe_compat = resolve_launch_path(root, value);
    } else if (key == "cwd_compat") {
      config.cwd_compat = resolve_launch_path(root, value);
    } else if (key == "arg") {
      // An arg line is a path and is resolved against the root; an argv line is passed on as
      // written.
      config.args.push_back(path_text(resolve_launch_path(root, value)));
    } else if (key == "argv") {
      config.args.emplace_back(value);
    } else if (key == "env") {
      const size_t split = value.find('=');
      if (split != std::string_view::npos) {
        config.env.emplace_back(std::string(value.substr(0, split)), std::string(value.substr(split + 1)));
      }
    } else if (key == "stdout") {
      config.stdout_file = std::string(value);
    } else if (key == "stderr") {
      config.stderr_file = std::string(value);
    }
  }
  return config;
}

Result<GameLaunch> choose_build(const fs::path& root, const LaunchConfig& config, bool fast_processor) {
  GameLaunch launch;
  launch.root = root;
  std::optional<fs::path> cwd;
  // The working folder comes from the same pair as the executable. A compatible build without
  // cwd_compat therefore runs in the root, even when cwd is set for the fast build.
  if (fast_processor && config.exe) {
    launch.exe = config.exe;
    cwd = config.cwd;
  } else if (config.exe_compat) {
    launch.exe = config.exe_compat;
    cwd = config.cwd_compat;
  } else if (config.exe) {
    return std::unexpected(std::string(kOnlyFastBuildMessage));
  } else {
    return std::unexpected(std::string(kNoExecutableMessage));
  }
  launch.cwd = cwd.value_or(root);
  launch.args = config.args;
  launch.env = config.env;
  launch.stdout_file = config.stdout_file;
  launch.stderr_file = config.stderr_file;
  return launch;
}

}  // namespace launcher
