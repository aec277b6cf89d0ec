/*
 * Runs interpreter candidates one after another with a one-line version probe and returns the
 * first that is new enough. candidate_argvs builds the list, probe_version starts one entry and
 * parse_python_version reads its answer. A candidate that cannot run or gives no readable version
 * is passed over, while one that is too old is remembered for the error message.
 */
#include "toolchain/python_discovery.h"

#include <algorithm>
#include <limits>

#include "platform/platform.h"
#include "toolchain/program_search.h"
#include "util/child_process.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVersionProbe = "import sys;print('%d.%d'%sys.version_info[:2])";

struct NamedCandidate {
  std::string_view program;
  std::string_view argument;  // empty: none
};

// The order is the preference, since find_python stops at the first good answer: with 3.12 and
// 3.13 both installed and a minimum of 3.10, 3.12 is chosen.
constexpr NamedCandidate kNamedCandidates[] = {
    {"py", "-3.12"}, {"py", "-3.13"}, {"py", "-3.11"}, {"py", "-3.10"},
    {"py", "-3"},    {"python3", ""}, {"python", ""},
};

std::vector<std::vector<std::string>> candidate_argvs(const std::optional<fs::path>& python,
                                                      const fs::path& checkout) {
  if (python) return {{path_text(*python)}};
  std::vector<std::vector<std::string>> out;
  std::string_view resolved_name;
  std::optional<fs::path> resolved;
  for (const NamedCandidate& candidate : kNamedCandidates) {
    // The search is repeated only when the name differs from the previous entry's, so the five py
    // entries share one lookup, found or not. This saving needs entries of one program to stand
    // together in kNamedCandidates.
    if (candidate.program != resolved_name) {
      resolved_name = candidate.program;
      resolved = find_program_outside(candidate.program, checkout);
    }
    if (!resolved) continue;
    std::vector<std::string> argv = {path_text(*resolved)};
    if (!candidate.argument.empty()) argv.emplace_back(candidate.argument);
    out.push_back(std::move(argv));
  }
  for (const fs::path& path : python_candidates()) out.push_back({path_text(path)});
  return out;
}

std::optional<std::pair<uint32_t, uint32_t>> probe_version(const std::vector<std::string>& argv) {
  ProcessCommand command;
  command.program = text_path(argv.front());
  // The fixed arguments go before -c, because Python hands whatever follows the -c text to that
  // program as its own arguments.
  for (size_t i = 1; i < argv.size(); ++i) command.args.emplace_back(argv[i]);
  command.args.emplace_back("-c");
  command.args.emplace_back(std::string(kVersionProbe));
  const auto output = command_output(command);
  if (!output) return std::nullopt;
  return parse_python_version(*output);
}

std::string version_text(uint32_t major, uint32_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

// The python3<n> folder's minor version n.
std::optional<uint32_t> folder_minor(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (!lower.starts_with("python3")) return std::nullopt;
  std::string_view rest = std::string_view(lower).substr(7);
  // The prefix "python3" is 7 characters, so "python313-arm64" leaves "13-arm64" and then "13". A
  // plain "python3" leaves nothing and is refused. Without a separator the whole rest is kept.
  rest = rest.substr(0, rest.find_first_of("-._"));
  if (rest.empty()) return std::nullopt;
  return parse_u32(rest);
}

}  // namespace

std::optional<uint32_t> parse_u32(std::string_view text) {
  const auto value = parse_unsigned(text);
  // The range is checked before the cast, so 4294967296 is refused instead of wrapping to 0.
  if (!value || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<std::pair<uint32_t, uint32_t>> parse_python_version(std::string_view output) {
  const std::string_view text = trim_unicode(output);
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(dot + 1);
  const auto major = parse_u32(text.substr(0, dot));
  // For "3.12.4" the major part is "3" and rest is "12.4", which is cut to "12". With no second
  // dot, find gives npos and substr keeps all of rest.
  const auto minor = parse_u32(rest.substr(0, rest.find('.')));
  if (!major || !minor) return std::nullopt;
  return std::pair(*major, *minor);
}

std::vector<fs::path> python_candidates() {
  std::vector<fs::path> roots;
  if (const auto local = platform::env_var("LOCALAPPDATA")) {
    roots.push_back(platform::join_windows(text_path(*local), "Programs\\Python"));
  }
  // On 64-bit Windows several of these can name the same folder. Its interpreters are then listed
  // more than once, which costs only a repeated probe.
  for (const std::string_view name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
    if (const auto value = platform::env_var(name)) roots.push_back(text_path(*value));
  }

  std::vector<std::pair<uint32_t, fs::path>> found;
  for (const fs::path& root : roots) {
    auto reader = platform::open_directory(root);
    if (!reader) continue;
    while (true) {
      const auto entry = reader->next();
      // A read error ends this folder's listing just as its end does; what was found so far is
      // kept and the next root follows.
      if (!entry || !*entry) break;
      const auto minor = folder_minor(path_text((*entry)->name));
      if (!minor) continue;
      fs::path exe = platform::join_windows(root / (*entry)->name, "python.exe");
      // Both the entry itself and what it leads to must be a plain file, so a link named
      // python.exe is not taken.
      if (platform::entry_kind(exe) != platform::EntryKind::file ||
          platform::file_type(exe) != platform::FileType::regular) {
        continue;
      }
      found.emplace_back(*minor, std::move(exe));
    }
  }
  // Minors compare as numbers, so 13 comes before 9. The stable sort keeps the order of roots
  // among equal versions, which puts a per-user install ahead of a machine-wide one.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> out;
  for (auto& [minor, path] : found) out.push_back(std::move(path));
  return out;
}

Result<FoundPython> find_python(const std::optional<fs::path>& python, uint32_t min_major, uint32_t min_minor,
                                const fs::path& checkout) {
  std::optional<std::pair<uint32_t, uint32_t>> too_old;
  for (std::vector<std::string>& argv : candidate_argvs(python, checkout)) {
    const auto version = probe_version(argv);
    if (!version) continue;
    // Pairs compare major first, then minor: 3.9 is below a minimum of 3.10, and 4.0 is above it.
    if (*version < std::pair(min_major, min_minor)) {
      // Each old version replaces the one before, so the message names the last one seen.
      too_old = version;
      continue;
    }
    return FoundPython{std::move(argv), version->first, version->second};
  }
  const std::string minimum = version_text(min_major, min_minor);
  const std::string advice = std::string(" Install it from ") + std::string(kPythonDownloadPage) +
                             " (tick \"Add python.exe to PATH\"), or pass --python <path>.";
  // For a path given by the user, a failed probe and a too old version share this message, and the
  // advice to pass --python is left out.
  if (python) return std::unexpected(path_text(*python) + " is not a working Python " + minimum + "+");
  if (too_old) {
    return std::unexpected("found Python " + version_text(too_old->first, too_old->second) + ", but " + minimum +
                           " or newer is needed." + advice);
  }
  return std::unexpected("Python " + minimum + "+ was not found." + advice);
}

}  // namespace installer
