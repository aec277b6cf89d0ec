/*
 * Finds out in the background whether an update exists and builds the process that installs one. A
 * check goes from update_check_process through run_update_check, which waits for the installer, to
 * parse_update_check_output, which turns the printed text into a result or a reason for failure.
 * The counts of a found update are kept behind a mutex, because one thread stores them and the
 * window's thread reads them later for the question to the player. update_process then describes
 * how the update itself is started.
 */
#include "launcher/update_check.h"

#include <charconv>
#include <mutex>
#include <optional>

#include "launcher/platform/platform.h"
#include "launcher/text.h"
#include "util/format_size.h"

namespace launcher {

namespace {

constexpr std::string_view kCheckPrefix = "UPDATE-CHECK ";
constexpr std::string_view kUpdateScript = "Update Tovin II.cmd";

// Guards `pending`, which is touched only through store_pending_update and pending_update.
std::mutex pending_mutex;
std::pair<uint64_t, uint64_t> pending{0, 0};

fs::path installer_program(const fs::path& root) { return root / "installer" / "tovin2-installer.exe"; }

// A decimal count; 0 for anything that is not one (an empty token, a lone
// sign, another character, a value beyond 64 bits).
uint64_t count_or_zero(std::string_view token) {
  // from_chars takes no plus sign, so one is removed first: "+12" gives 12, while "++12" still
  // fails and gives 0.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The whole token has to be used up. "12a" parses as 12 but stops before the end, so it counts
  // as 0.
  return error == std::errc() && end == token.data() + token.size() ? value : 0;
}

std::optional<UpdateCheckResult> find_check_line(const std::vector<std::string_view>& lines) {
  for (const std::string_view line : lines) {
    if (!line.starts_with(kCheckPrefix)) continue;
    const auto tokens = split_whitespace(line);
    // The line "UPDATE-CHECK available abc 5 2048" splits into five tokens, the prefix being the
    // first, and gives 5 files and 2048 bytes. A shorter line ends the search at once, even if a
    // complete one follows; tokens after the fifth are ignored.
    if (tokens.size() < 5) return std::nullopt;
    return UpdateCheckResult{tokens[1] == "available", std::string(tokens[2]), count_or_zero(tokens[3]),
                             count_or_zero(tokens[4])};
  }
  return std::nullopt;
}

}  // namespace

bool update_check_enabled(const GameLaunch& launch) {
  if (launch.settings_only) return false;
  // The value is trimmed first, so " 1 " turns the check off as well; another value, such as
  // "true", leaves it on.
  if (const auto off = platform::env_var("TOVIN2_NO_UPDATE_CHECK"); off && trim_unicode(*off) == "1") return false;
  if (!platform::is_file(installer_program(launch.root))) return false;
  return platform::is_file(launch.root / ".installer" / "state");
}

ProcessSpec update_check_process(const fs::path& root) {
  ProcessSpec spec;
  spec.program = installer_program(root);
  spec.args = {{"update"}, {"--check"}, {"--root"}, {path_text(root)}};
  spec.cwd = root;
  spec.console = ConsoleSetup::no_window;
  return spec;
}

// The order of the tests decides what the player learns: a complete check line wins over errors
// printed beside it, and "unknown argument" anywhere in the text wins over an "ERROR:" line. Of
// several "ERROR:" lines the first is used.
Result<UpdateCheckResult> parse_update_check_output(std::string_view text) {
  const auto lines = split_lines(text);
  if (auto result = find_check_line(lines)) return *result;
  if (text.find("unknown argument") != std::string_view::npos) return std::unexpected(std::string(kTooOldMessage));
  for (const std::string_view line : lines) {
    const std::string_view trimmed = trim_unicode(line);
    // The 6 is the length of "ERROR:", so "  ERROR: no network " gives "no network".
    if (trimmed.starts_with("ERROR:")) return std::unexpected(std::string(trim_unicode(trimmed.substr(6))));
  }
  return std::unexpected(std::string("could not check for updates"));
}

Result<UpdateCheckResult> run_update_check(const fs::path& root) {
  const ProcessSpec spec = update_check_process(root);
  auto output = platform::run_captured(spec);
  if (!output) return std::unexpected("could not start " + path_text(spec.program) + ": " + output.error());
  // The lossy conversion lets the parser work on valid UTF-8 whatever bytes the process printed.
  return parse_update_check_output(utf8_lossy(output->out) + utf8_lossy(output->err));
}

std::string update_prompt_text(uint64_t files, uint64_t bytes) {
  return "A new version of Tovin II Arvast is on GitHub (" + std::to_string(files) + " changed file(s), " +
         installer::format_size(bytes) +
         ").\n\nUpdate now? The launcher closes and the update runs in a console window: it downloads only what "
         "changed and rebuilds what that needs (a few minutes, longer if the game code has to be regenerated). "
         "Start Tovin II again when it says it is done.";
}

void store_pending_update(uint64_t files, uint64_t bytes) {
  // Both numbers change under one lock, so a reader can't get the file count of one update with
  // the byte count of another.
  const std::lock_guard lock(pending_mutex);
  pending = std::pair{files, bytes};
}

std::pair<uint64_t, uint64_t> pending_update() {
  const std::lock_guard lock(pending_mutex);
  return pending;
}

ProcessSpec update_process(const fs::path& root, const fs::path& system_folder) {
  ProcessSpec spec;
  spec.cwd = root;
  spec.console = ConsoleSetup::new_console;
  spec.streams = StreamSetup::inherit;
  const fs::path script = root / kUpdateScript;
  const std::string script_text = path_text(script);
  // The command processor expands %NAME% even inside quotes, so a script
  // path holding a percent sign is not handed to it.
  if (platform::is_file(script) && script_text.find('%') == std::string::npos) {
    spec.program = system_folder / "cmd.exe";
    // cmd.exe drops the outer pair of quotes and runs the quoted script
    // path that remains, so no character of the path is taken as syntax.
    spec.args = {{"/c"}, {"\"\"" + script_text + "\"\"", true}};
  } else {
    // Without a usable script the installer runs directly. No --root is passed here, unlike in the
    // check; the working directory set above is the root.
    spec.program = installer_program(root);
    spec.args = {{"update"}};
  }
  return spec;
}

}  // namespace launcher
