/*
 * Runs child processes to their end and writes their command lines. run_checked reports a failure
 * with the command in the message, while command_output reduces every failure to an empty result.
 * There are two forms of the line: command_line_text is for reading only, and windows_command_line
 * follows the quoting rules that a child's parser undoes.
 */
#include "util/child_process.h"

#include "platform/platform.h"

namespace installer {

std::string command_line_text(const ProcessCommand& command) {
  std::string out = path_text(command.program);
  for (const ProcessArg& arg : command.args) {
    out += ' ';
    out += arg.text.find(' ') == std::string::npos ? arg.text : "\"" + arg.text + "\"";
  }
  return out;
}

Result<> run_checked(const ProcessCommand& command) {
  const std::string display = command_line_text(command);
  const auto code = platform::run_process(command, {});
  if (!code) return std::unexpected(start_error(code.error(), display));
  if (*code != 0) {
    // The signed form is how Windows failure codes are often shown: 0xC0000005 prints as
    // -1073741819.
    return std::unexpected("command failed (" + std::to_string(static_cast<int32_t>(*code)) + "): " + display);
  }
  return {};
}

std::optional<std::string> command_output(const ProcessCommand& command) {
  // The caller's command stays as it was, and flags it already holds are kept beside the added
  // one.
  ProcessCommand quiet = command;
  quiet.creation_flags |= kCreateNoWindow;
  quiet.stdin_mode = StdioMode::null_device;
  quiet.stdout_mode = StdioMode::pipe;
  quiet.stderr_mode = StdioMode::null_device;
  std::string collected;
  platform::StreamSinks sinks;
  sinks.on_stdout = [&collected](std::string_view bytes) { collected += bytes; };
  const auto code = platform::run_process(quiet, sinks);
  if (!code || *code != 0) return std::nullopt;
  return utf8_lossy(collected);
}

std::string quote_windows_arg(std::string_view arg) {
  // An empty argument needs its quotes, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only where a quote follows them.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    out += c;
    backslashes = 0;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windows_command_line(const ProcessCommand& command) {
  const std::string program = path_text(command.program);
  // The program needs no doubling, because Windows parsers take backslashes in the first item
  // literally.
  std::string out =
      program.find_first_of(" \t") == std::string::npos ? program : "\"" + program + "\"";
  for (const ProcessArg& arg : command.args) {
    out += ' ';
    out += arg.verbatim ? arg.text : quote_windows_arg(arg.text);
  }
  return out;
}

}  // namespace installer
