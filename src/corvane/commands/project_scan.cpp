/*
 * Keeps a project in step with what codegen writes, on two independent paths. One renders the
 * CMake glue from a template and replaces the file on disk only when its text differs. The other
 * walks a source tree, matches the lines of its C and C++ files against an include pattern and
 * reports the headers whose names are in a set of removed ones. The scan changes no file; it
 * returns its findings sorted.
 */
#include "corvane/commands/project_scan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "codegen/log_categories.h"
#include "codegen/output/template_registry.h"
#include "codegen/output/text_escape.h"
#include "corvane/commands/escaped_text.h"
#include "corvane/commands/template_utils.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The static compiles the pattern once, on the first call. Group 1 is the path between the
// delimiters, and the leading anchor keeps an include behind a line comment from matching.
const std::regex& IncludePattern() {
  static const std::regex pattern(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])", std::regex::ECMAScript);
  return pattern;
}

bool IsScannedExtension(const std::string& lower_extension) {
  static const std::unordered_set<std::string> extensions = {".cpp", ".cc",  ".cxx", ".c",  ".h",
                                                             ".hh",  ".hpp", ".hxx", ".inl"};
  return extensions.contains(lower_extension);
}

// Cuts at either kind of slash, so "gen/a.h" and "gen\a.h" both give "a.h".
std::string BaseName(const std::string& include) {
  const std::size_t slash = include.find_last_of("/\\");
  return slash == std::string::npos ? include : include.substr(slash + 1);
}

// `lookup` must hold lower-cased names, since only the include's side is lowered here. A file that
// cannot be opened adds nothing.
void ScanFile(const fs::path& file, const std::unordered_set<std::string>& lookup,
              std::vector<StaleInclude>& findings) {
  std::ifstream in(file);
  if (!in) return;
  std::string line;
  std::uint64_t number = 0;
  std::smatch match;
  while (std::getline(in, line)) {
    // Counts before the filters below, so that the number is the line's place in the file.
    ++number;
    if (!std::regex_search(line, match, IncludePattern())) continue;
    const std::string include = match[1].str();
    if (!lookup.contains(AsciiLower(BaseName(include)))) continue;
    findings.push_back({file, number, "stale include: " + include,
                        "header no longer emitted by codegen; update or remove the include"});
  }
}

}  // namespace

std::string RenderGeneratedGlue(std::string_view project_name, std::string_view sdk_version,
                                std::string_view entrypoint_out_dir) {
  zav::codegen::TemplateRegistry registry;
  const nlohmann::json data = {
      {"names", ProjectNamesJson(DeriveProjectNames(std::string(project_name)))},
      {"sdk_version", std::string(sdk_version)},
      {"entrypoint_out_dir", std::string(entrypoint_out_dir)},
  };
  // Every text lands inside a quoted CMake argument.
  const nlohmann::json escaped = EscapeDataStrings(data, zav::codegen::EscapeCmakeString);
  return registry.renderFromJsonText("init/corvane_cmake", escaped.dump());
}

bool RefreshGeneratedGlue(const fs::path& project_dir, std::string_view project_name,
                          std::string_view sdk_version, std::string_view entrypoint_out_dir) {
  const fs::path target = project_dir / "generated" / "corvane.cmake";
  const std::string text = RenderGeneratedGlue(project_name, sdk_version, entrypoint_out_dir);
  std::error_code error;
  // A target that cannot be opened reads as empty, so it differs from any non-empty text and is
  // written again.
  if (fs::exists(target, error) && ReadFileToString(target) == text) return false;
  // The atomic write needs the folder to exist. The error is not checked here because a missing
  // folder makes that write fail, which is logged.
  fs::create_directories(target.parent_path(), error);
  if (write_file_atomic(target, text)) return true;
  CORE_LOG_ERROR("Failed to regenerate {}", target.string());
  return false;
}

std::string ReadFileToString(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<StaleInclude> FindStaleIncludes(const fs::path& source_dir,
                                            const std::unordered_set<std::string>& removed_names) {
  std::vector<StaleInclude> findings;
  if (!fs::is_directory(source_dir)) return findings;
  std::unordered_set<std::string> lookup;
  for (const std::string& name : removed_names) lookup.insert(AsciiLower(name));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source_dir)) {
    if (!entry.is_regular_file()) continue;
    if (!IsScannedExtension(AsciiLower(entry.path().extension().string()))) continue;
    ScanFile(entry.path(), lookup, findings);
  }
  // Directory iteration has no specified order; sorting makes the result independent of it.
  std::sort(findings.begin(), findings.end(), [](const StaleInclude& a, const StaleInclude& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  return findings;
}

}  // namespace corvane::cli
