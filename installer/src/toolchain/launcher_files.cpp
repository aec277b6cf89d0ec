/*
 * Writes the files that start the game after a build: a description for the launcher, a .cmd
 * script for the game and, when the manifest names a repository, an update script. The description
 * lists all the variants built, while the game script runs the one that primary_build picks for
 * this processor. Manifest texts are expanded with a build's own placeholders and then pass
 * through the launch_values checks before they are joined into a line. An error in one value
 * therefore keeps the file it belongs to from being written.
 */
#include "toolchain/launcher_files.h"

#include <tuple>

#include "platform/platform.h"
#include "toolchain/launch_values.h"
#include "util/cpu_features.h"
#include "util/files.h"
#include "util/path_rules.h"
#include "util/text.h"
#include "util/write_guard.h"

namespace installer {

namespace fs = std::filesystem;

// %~dp0 is the folder of the script itself, and /d lets cd change the drive too, so the relative
// path to the installer works wherever the script is started from.
const std::string_view kUpdateScript =
    "@echo off\r\n"
    "rem Created by tovin2-installer: downloads what changed on GitHub and rebuilds what that needs.\r\n"
    "cd /d \"%~dp0\"\r\n"
    "\"installer\\tovin2-installer.exe\" update\r\n"
    "echo.\r\n"
    "pause\r\n";

namespace {

constexpr std::string_view kLaunchFile = "launch.txt";

constexpr std::string_view kLaunchHeader =
    "# Written by tovin2-installer; read by the launcher (Tovin II.exe). Paths are relative to this checkout.\n";

// setlocal keeps the variables set further down from staying behind in a command prompt that
// called the script.
constexpr std::string_view kScriptHead =
    "@echo off\r\n"
    "rem Created by tovin2-installer. Re-run the installer to regenerate.\r\n"
    "setlocal\r\n";

// This has to follow the game's command directly, because errorlevel holds the result of the last
// command. "errorlevel 1" is true for 1 and above, and pause keeps the window open for reading.
constexpr std::string_view kScriptTail =
    "if errorlevel 1 (\r\n"
    "  echo The game exited with an error. Its logs are in the logs folder next to it.\r\n"
    "  pause\r\n"
    ")\r\n";

// The AVX2 build has the plain keys exe and cwd, the compatible one exe_compat and cwd_compat, so
// both fit in one description.
std::string_view key_suffix(BuildVariant variant) { return variant == BuildVariant::Avx2 ? "" : "_compat"; }

std::string script_name(const InstallerContext& context) { return context.manifest.launch.name + ".cmd"; }

// An expanded [launch] text; an absent one is empty.
Result<std::string> expanded(const PlaceholderContext& values, const std::optional<std::string>& text) {
  if (!text) return std::string();
  return expand_placeholders(values, *text);
}

// A "key=value" line of launch.txt.
Result<std::string> line(std::string_view key, std::string_view value, std::string_view what) {
  // Only the value is checked, as the callers build the keys from fixed texts.
  auto safe = line_value(value, kLaunchFile, what);
  if (!safe) return safe;
  return std::string(key) + "=" + *safe + "\n";
}

// Both conditions are needed: a switch such as -windowed is not absolute, and a relative text
// stays plain even when a file of that name happens to exist.
bool names_something(const std::string& text) {
  return is_absolute_text(text, kNativePathStyle) && platform::file_type(text_path(text)).has_value();
}

Result<> write_below(const fs::path& root, std::string_view rel, std::string_view text) {
  // Parts of rel come from the manifest (the game's title and the launch name), so the target goes
  // through target_below, and its error stops the write.
  auto target = target_below(root, rel);
  if (!target) return std::unexpected(std::move(target.error()));
  return write_file_atomic(*target, text);
}

}  // namespace

std::string launch_path_text(const fs::path& root, const fs::path& path) {
  // Both sides are made full first, so that a relative root or path can still be compared with the
  // other.
  const fs::path full_root = full_path(root);
  const fs::path full = full_path(path);
  if (auto rel = relative_path(full_root, full)) return *rel;
  // Outside the checkout an absolute path is written as it was given; a
  // relative one as its full path, since the launcher would resolve it
  // against the checkout rather than against this process's folder.
  const std::string own = path_text(path);
  return is_absolute_text(own, kNativePathStyle) ? own : path_text(full);
}

// The AVX2 build wins when the processor can run it, then the compatible one. If avx2 is false and
// only the AVX2 build exists, the last line returns that one. The list must not be empty, and the
// result refers into it, so the list has to outlive it.
const BuiltGame& primary_build(const std::vector<BuiltGame>& built, bool avx2) {
  if (avx2) {
    for (const BuiltGame& game : built) {
      if (game.variant == BuildVariant::Avx2) return game;
    }
  }
  for (const BuiltGame& game : built) {
    if (game.variant == BuildVariant::Compat) return game;
  }
  return built.front();
}

// Arguments, output files and variables are written once, from the first build's placeholders; the
// executable and its folder are written for each build from its own. The list must not be empty,
// because front() is read before anything else.
Result<std::string> launch_description_text(const InstallerContext& context, const std::vector<BuiltGame>& built) {
  const LaunchSpec& launch = context.manifest.launch;
  const PlaceholderContext& first = built.front().placeholders;
  std::string text(kLaunchHeader);
  // Appends a finished line or passes its error on, which lets the callers below check and append
  // in one step.
  const auto add = [&](Result<std::string> entry) -> Result<> {
    if (!entry) return std::unexpected(std::move(entry.error()));
    text += *entry;
    return {};
  };

  auto args = expand_arguments(launch.args, first);
  if (!args) return std::unexpected(std::move(args.error()));
  for (size_t i = 0; i < args->size(); ++i) {
    const std::string& arg = (*args)[i];
    const std::string what = "[launch] args item " + std::to_string(i + 1);
    // An existing absolute path is written under "arg" in the form launch_path_text gives it,
    // relative when it lies in the checkout. Other arguments go under "argv" unchanged.
    const bool is_path = names_something(arg);
    if (auto added = add(line(is_path ? "arg" : "argv", is_path ? launch_path_text(context.root, text_path(arg)) : arg,
                              what));
        !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  for (const auto& [key, value] : {std::pair{"stdout", &launch.stdout_file}, std::pair{"stderr", &launch.stderr_file}}) {
    auto file = expanded(first, *value);
    if (!file) return std::unexpected(std::move(file.error()));
    // An output file that is absent, or empty once expanded, gets no line at all.
    if (file->empty()) continue;
    if (auto added = add(line(key, *file, "[launch] " + std::string(key))); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  for (const auto& [name, value] : launch.env) {
    // The name is checked before it is joined to the value; afterwards an "=" inside it could not
    // be told from the separator.
    auto safe_name = variable_name(name, kLaunchFile);
    if (!safe_name) return std::unexpected(std::move(safe_name.error()));
    auto expanded_value = expand_placeholders(first, value);
    if (!expanded_value) return std::unexpected(std::move(expanded_value.error()));
    if (auto added = add(line("env", *safe_name + "=" + *expanded_value, "[launch] env " + name)); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  for (const BuiltGame& game : built) {
    // A cwd text that uses the flavor placeholder gives a different folder for each build, so it
    // cannot be expanded once for all of them.
    auto cwd = expand_placeholders(game.placeholders, launch.cwd);
    if (!cwd) return std::unexpected(std::move(cwd.error()));
    const std::string suffix(key_suffix(game.variant));
    if (auto added = add(line("exe" + suffix, launch_path_text(context.root, game.exe), "the built executable's path"));
        !added) {
      return std::unexpected(std::move(added.error()));
    }
    if (auto added = add(line("cwd" + suffix, launch_path_text(context.root, text_path(*cwd)), "[launch] cwd"));
        !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  return text;
}

// Covers a single build and makes no choice between processors when it runs. Unlike the
// description, it writes the paths as they were expanded, without making them relative to the
// checkout.
Result<std::string> game_script_text(const InstallerContext& context, const BuiltGame& primary) {
  const LaunchSpec& launch = context.manifest.launch;
  const PlaceholderContext& values = primary.placeholders;
  const std::string file = script_name(context);

  auto cwd = expand_placeholders(values, launch.cwd);
  if (!cwd) return std::unexpected(std::move(cwd.error()));
  auto stdout_file = expanded(values, launch.stdout_file);
  if (!stdout_file) return stdout_file;
  auto stderr_file = expanded(values, launch.stderr_file);
  if (!stderr_file) return stderr_file;
  auto args = expand_arguments(launch.args, values);
  if (!args) return std::unexpected(std::move(args.error()));

  std::string text(kScriptHead);
  auto quoted_cwd = cmd_quoted(*cwd, file, "[launch] cwd");
  if (!quoted_cwd) return quoted_cwd;
  // The folder changes before the game's command, so relative output files named there are created
  // in the game's working folder.
  text += "cd /d \"" + *quoted_cwd + "\"\r\n";

  for (const auto& [name, value] : launch.env) {
    auto checked_name = variable_name(name, file);
    if (!checked_name) return checked_name;
    // The name needs both checks: variable_name refuses an empty one or an "=", and cmd_quoted
    // refuses a double quote and doubles the percent signs.
    auto quoted_name = cmd_quoted(*checked_name, file, "[launch] env name \"" + name + "\"");
    if (!quoted_name) return quoted_name;
    auto expanded_value = expand_placeholders(values, value);
    if (!expanded_value) return expanded_value;
    auto quoted_value = cmd_quoted(*expanded_value, file, "[launch] env " + name);
    if (!quoted_value) return quoted_value;
    // The quotes enclose the whole assignment, so a value such as a&b is stored complete instead
    // of ending the command at the "&".
    text += "set \"" + *quoted_name + "=" + *quoted_value + "\"\r\n";
  }

  auto exe = cmd_quoted(path_text(primary.exe), file, "the built executable's path");
  if (!exe) return exe;
  text += "\"" + *exe + "\"";
  for (size_t i = 0; i < args->size(); ++i) {
    // Arguments take the stricter form because the game parses them again, which is where a
    // backslash before the closing quote would matter.
    auto arg = cmd_argument((*args)[i], file, "[launch] args item " + std::to_string(i + 1));
    if (!arg) return arg;
    text += " \"" + *arg + "\"";
  }
  // The space before "2>" keeps the 2 apart from the preceding text, so that cmd reads it as the
  // error stream's number.
  for (const auto& [redirection, key, target] :
       {std::tuple{" > ", "stdout", &*stdout_file}, std::tuple{" 2> ", "stderr", &*stderr_file}}) {
    if (target->empty()) continue;
    auto quoted = cmd_quoted(*target, file, "[launch] " + std::string(key));
    if (!quoted) return quoted;
    text += std::string(redirection) + "\"" + *quoted + "\"";
  }
  text += "\r\n";
  text += kScriptTail;
  return text;
}

Result<fs::path> write_launcher_files(const InstallerContext& context, const std::vector<BuiltGame>& built) {
  return write_launcher_files(context, built, cpu_has_avx2());
}

Result<fs::path> write_launcher_files(const InstallerContext& context, const std::vector<BuiltGame>& built,
                                      bool avx2) {
  // The update script comes first and does not depend on a build, so it is written even when the
  // list turns out to be empty.
  if (context.manifest.update.repo) {
    if (auto written = write_below(context.root, "Update " + context.manifest.game.title + ".cmd", kUpdateScript);
        !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  // Guards the front() calls in primary_build and launch_description_text.
  if (built.empty()) return std::unexpected(std::string("nothing was built"));
  const BuiltGame& primary = primary_build(built, avx2);

  auto description = launch_description_text(context, built);
  if (!description) return std::unexpected(std::move(description.error()));
  if (auto written = write_below(context.root, "installer/" + std::string(kLaunchFile), *description); !written) {
    return std::unexpected(std::move(written.error()));
  }

  auto script = game_script_text(context, primary);
  if (!script) return std::unexpected(std::move(script.error()));
  const std::string name = script_name(context);
  if (auto written = write_below(context.root, name, *script); !written) return std::unexpected(std::move(written.error()));
  // The caller gets the path of the game script, not that of the description or the update script.
  return join_rel(context.root, name);
}

}  // namespace installer
