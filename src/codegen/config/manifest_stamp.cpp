// Recording the toolkit version in the project manifest's [project] table.

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "codegen/log_categories.h"
#include "codegen/config/manifest.h"

namespace zav::codegen {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey = "sdk_version";

// The file's lines without their line ends. The file is read in binary and
// a carriage return before a line feed is dropped here, so CRLF files read
// the same on every platform.
std::optional<std::vector<std::string>> ReadLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

size_t SkipBlanks(std::string_view line, size_t pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos;
}

enum class HeaderKind { kNone, kTable, kProject, kArrayOfTables };

// "[name]" opens a table (kProject when the name is exactly project);
// "[[name]]" opens an element of an array of tables, which also ends the
// table before it.
HeaderKind ClassifyHeader(std::string_view line) {
  const size_t open = SkipBlanks(line, 0);
  if (open >= line.size() || line[open] != '[') return HeaderKind::kNone;
  if (open + 1 < line.size() && line[open + 1] == '[') {
    return line.find("]]", open + 2) != std::string_view::npos ? HeaderKind::kArrayOfTables : HeaderKind::kNone;
  }
  const size_t close = line.find(']', open + 1);
  if (close == std::string_view::npos) return HeaderKind::kNone;
  return line.substr(open + 1, close - open - 1) == "project" ? HeaderKind::kProject : HeaderKind::kTable;
}

// The position just after the '=' of an sdk_version key line, or none.
std::optional<size_t> SdkVersionValueStart(std::string_view line) {
  const size_t key = SkipBlanks(line, 0);
  if (line.substr(key, kKey.size()) != kKey) return std::nullopt;
  const size_t equals = SkipBlanks(line, key + kKey.size());
  if (equals >= line.size() || line[equals] != '=') return std::nullopt;
  return equals + 1;
}

// Whether the key line already holds exactly this version as a quoted string.
bool HoldsVersion(std::string_view line, size_t value_start, std::string_view version) {
  const size_t open = SkipBlanks(line, value_start);
  if (open >= line.size() || (line[open] != '"' && line[open] != '\'')) return false;
  const size_t close = line.find(line[open], open + 1);
  return close != std::string_view::npos && line.substr(open + 1, close - open - 1) == version;
}

bool WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  fs::path temporary = path;
  temporary += ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) {
    CORE_LOG_ERROR("Failed to open manifest tmp for writing: {}", temporary.string());
    return false;
  }
  for (const std::string& line : lines) out << line << '\n';
  out.close();
  std::error_code ec;
  if (out.fail()) {
    CORE_LOG_ERROR("Failed while writing manifest tmp: {}", temporary.string());
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    CORE_LOG_ERROR("Failed to rename manifest tmp into place: {}", ec.message());
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

bool ManifestConfig::WriteSdkVersionStamp(const fs::path& manifest, std::string_view version) {
  std::optional<std::vector<std::string>> lines = ReadLines(manifest);
  if (!lines) {
    CORE_LOG_ERROR("Failed to open manifest for stamping: {}", manifest.string());
    return false;
  }
  bool in_project = false;
  std::optional<size_t> project_header;
  std::optional<size_t> key_line;
  std::optional<size_t> key_value;
  for (size_t i = 0; i < lines->size(); ++i) {
    const std::string& line = (*lines)[i];
    const HeaderKind header = ClassifyHeader(line);
    if (header != HeaderKind::kNone) {
      in_project = header == HeaderKind::kProject;
      if (in_project) {
        project_header = i;
        key_line.reset();
      }
    } else if (in_project && !key_line) {
      if (const std::optional<size_t> value = SdkVersionValueStart(line)) {
        key_line = i;
        key_value = value;
      }
    }
  }

  // An unchanged manifest keeps its time stamp, so the build that just ran
  // is not made out of date by the stamp.
  if (key_line && HoldsVersion((*lines)[*key_line], *key_value, version)) return true;

  std::string stamp = fmt::format("{} = \"{}\"", kKey, version);
  if (key_line) {
    (*lines)[*key_line] = std::move(stamp);
  } else if (project_header) {
    lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(*project_header + 1), std::move(stamp));
  } else {
    if (!lines->empty() && !lines->back().empty()) lines->emplace_back();
    lines->emplace_back("[project]");
    lines->push_back(std::move(stamp));
  }
  return WriteLines(manifest, *lines);
}

}  // namespace zav::codegen
