/*
 * Keeps exports in a map keyed by lower-cased module name and ordinal. LoadTable reads a file and
 * passes its text to AddTable, which parses each line with ParseRow and then stores the rows
 * through Add. Lookups fold the module name with the same function as Add, and the two must stay
 * in step or entries can no longer be found.
 */
#include "zav/runtime/export_resolver.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace zav::runtime {
namespace {

// Folds only A to Z, so the keys do not depend on the locale.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// The fields of a tab-separated line.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Adjacent tabs give an empty field, and a line without tabs gives one field. The views point
  // into `line`, which must outlive them.
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::optional<Export> ParseRow(std::string_view module, std::string_view line) {
  const std::vector<std::string_view> fields = SplitTabs(line);
  if (fields.size() != 3 || fields[1].empty()) return std::nullopt;
  unsigned ordinal = 0;
  const auto [end, error] =
      std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), ordinal);
  // Requiring `end` to reach the end of the field rejects trailing text such as "12x". The range
  // check keeps the later cast from wrapping 65536 to 0.
  if (error != std::errc() || end != fields[0].data() + fields[0].size() || ordinal > 0xFFFF) {
    return std::nullopt;
  }
  if (fields[2] != "function" && fields[2] != "variable") return std::nullopt;
  return Export{std::string(module), static_cast<uint16_t>(ordinal), std::string(fields[1]),
                fields[2] == "variable"};
}

}  // namespace

const Export* ExportResolver::GetExportByOrdinal(std::string_view module, uint16_t ordinal) const {
  auto it = exports_.find({lower(module), ordinal});
  return it == exports_.end() ? nullptr : &it->second;
}

void ExportResolver::Add(Export entry) {
  // The key is built before `entry` is moved from, since it reads the module name. A later entry
  // replaces an earlier one with the same key.
  auto key = std::make_pair(lower(entry.module), entry.ordinal);
  exports_.insert_or_assign(std::move(key), std::move(entry));
}

Expected<size_t> ExportResolver::AddTable(std::string_view module, std::string_view text) {
  // Rows are gathered here first, so a malformed line leaves the resolver unchanged.
  std::vector<Export> rows;
  size_t line_number = 0;
  for (size_t start = 0; start < text.size();) {
    // The minimum turns npos into the end of the text, so a last line without a newline is still
    // read.
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::optional<Export> row = ParseRow(module, line);
    if (!row) return MakeError(zav::error_code::kOperationFailed, "{} export table, line {}: malformed row", module, line_number);
    rows.push_back(std::move(*row));
  }
  for (Export& row : rows) Add(std::move(row));
  // Counts the parsed rows, including any that replaced an entry with the same key.
  return rows.size();
}

Expected<size_t> ExportResolver::LoadTable(std::string_view module,
                                           const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return MakeError(zav::error_code::kOperationFailed, "Cannot read export table {}", file.string());
  std::ostringstream text;
  text << stream.rdbuf();
  return AddTable(module, text.str());
}

}  // namespace zav::runtime
