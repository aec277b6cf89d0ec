/*
 * Prepares the shell command that runs a developer script and prints the variables it leaves,
 * turns such output into name and value pairs, and reads or extends the PATH among them. Starting
 * the command and capturing its output is left to the caller.
 */
#include "toolchain/developer_env.h"

#include "platform/platform.h"
#include "util/text.h"

namespace installer {

Result<ProcessCommand> developer_prompt_command(const std::filesystem::path& script, PathStyle style) {
  const std::string path = path_text(script);
  if (path.find_first_of("\"%") != std::string::npos) {
    return std::unexpected("refusing to run " + path +
                           ": its path holds \" or %, which cmd would read as part of the command");
  }
  ProcessCommand command;
  command.program = platform::command_interpreter();
  if (style == PathStyle::windows) {
    // With /s, cmd strips the outermost quotes and runs the rest, so the inner pair still protects
    // spaces in the path. The && prints the variables only when the script succeeded.
    command.args.emplace_back(fill("/s /c \"\"{}\" -arch=x64 -host_arch=x64 >nul 2>&1 && set\"", {path}), true);
  } else {
    // The path arrives as $0 instead of being pasted into the command text, so the shell does not
    // interpret its characters.
    command.args = {"-c", ". \"$0\" >/dev/null 2>&1 && env", ProcessArg(path), "-arch=x64", "-host_arch=x64"};
  }
  return command;
}

EnvList parse_set_output(std::string_view output) {
  EnvList out;
  while (!output.empty()) {
    const size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const size_t equals = line.find('=');
    // "PATH=a=b" gives PATH and "a=b"; a line that starts with "=" has no name and is skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    out.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  }
  return out;
}

std::optional<std::string> path_value(const EnvList& env) {
  for (const auto& [name, value] : env) {
    if (ascii_iequals(name, "path")) return value;
  }
  return std::nullopt;
}

void prepend_to_path(EnvList& env, const std::filesystem::path& folder) {
  const std::string prefix = path_text(folder) + platform::path_list_separator(kNativePathStyle);
  for (auto& [name, value] : env) {
    if (ascii_iequals(name, "path")) value = prefix + value;
  }
}

}  // namespace installer
