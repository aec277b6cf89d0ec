/*
 * Builds the two texts a child process is started with, its command line and its environment.
 * windows_command_line passes each ordinary argument through quote_windows_arg and puts verbatim
 * ones in as they are. merge_environment first reduces the settings to one per name and then lays
 * them over the inherited entries.
 */
#include "launcher/process_spec.h"

#include "launcher/text.h"

namespace launcher {

namespace {

bool same_name(std::string_view a, std::string_view b, bool ignore_case) {
  return ignore_case ? ascii_iequals(a, b) : a == b;
}

// The search starts at index 1, so "=C:=C:\dir" has the name "=C:". An entry with no later "=" is
// its own name.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=', 1)); }

}  // namespace

std::string quote_windows_arg(std::string_view arg) {
  // An empty argument must still be quoted, as "", or the child would not see it.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only in front of a quote: there they are doubled,
    // and the quote itself escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so backslashes at the end are doubled too; otherwise the last would
  // escape it.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windows_command_line(const std::string& program, const std::vector<ProcessArg>& args) {
  std::string line = "\"" + program + "\"";
  for (const ProcessArg& arg : args) {
    line += ' ';
    line += arg.verbatim ? arg.text : quote_windows_arg(arg.text);
  }
  return line;
}

std::vector<std::string> merge_environment(const std::vector<std::string>& inherited, const EnvList& settings,
                                           bool ignore_case) {
  // A repeated name keeps its first place and spelling but takes the last value.
  EnvList applied;
  for (const auto& setting : settings) {
    bool replaced = false;
    for (auto& earlier : applied) {
      if (same_name(earlier.first, setting.first, ignore_case)) {
        earlier.second = setting.second;
        replaced = true;
      }
    }
    if (!replaced) applied.push_back(setting);
  }
  std::vector<std::string> out;
  for (const std::string& entry : inherited) {
    bool overridden = false;
    for (const auto& setting : applied) {
      overridden = overridden || same_name(name_of(entry), setting.first, ignore_case);
    }
    if (!overridden) out.push_back(entry);
  }
  for (const auto& [name, value] : applied) out.push_back(name + "=" + value);
  return out;
}

}  // namespace launcher
