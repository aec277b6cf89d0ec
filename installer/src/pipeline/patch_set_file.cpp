#include "pipeline/patch_set.h"

#include "platform/platform.h"
#include "util/files.h"
#include "util/path_rules.h"
#include "util/text.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader =
    "# Written by `tovin2-installer make-patches`. Do not edit by hand.\n"
    "# file <hash the pipeline produces> <hash after the port's patches> <path>\n";

std::string_view trim_end(std::string_view text) {
  const std::string_view kept = trim_unicode(text);
  if (kept.empty()) return text.substr(0, 0);
  return text.substr(0, static_cast<size_t>(kept.data() - text.data()) + kept.size());
}

std::optional<std::string> hash_field(std::string_view field) {
  if (field == "-") return std::nullopt;
  return std::string(field);
}

// "file <base> <final> <path>": the path takes the rest, spaces included.
Result<PatchEntry> read_entry(std::string_view fields, const std::string& where) {
  const size_t first = fields.find(' ');
  const size_t second = first == std::string_view::npos ? first : fields.find(' ', first + 1);
  if (second == std::string_view::npos) return std::unexpected(where + ": expected `file <base> <final> <path>`");
  PatchEntry entry{std::string(fields.substr(second + 1)), hash_field(fields.substr(0, first)),
                   hash_field(fields.substr(first + 1, second - first - 1))};
  if (const auto reason = unsafe_relative_path_reason(entry.path)) {
    return std::unexpected(where + ": refusing the path '" + entry.path + "': " + *reason);
  }
  return entry;
}

}  // namespace

Result<std::optional<PatchSet>> read_patch_set(const fs::path& path) {
  if (!platform::file_type(path)) return std::nullopt;
  auto text = reading_error.wrap(read_text_file(path), path);
  if (!text) return std::unexpected(std::move(text.error()));
  PatchSet set;
  std::string_view rest = *text;
  for (uint64_t number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = trim_end(line);
    if (line.empty() || line.starts_with('#')) continue;
    const std::string where = path_text(path) + " line " + std::to_string(number);
    if (line.starts_with("xex ")) {
      set.xex = ascii_lower(trim_unicode(line.substr(4)));
    } else if (line.size() > 5 && line.starts_with("file ")) {
      auto entry = read_entry(line.substr(5), where);
      if (!entry) return std::unexpected(std::move(entry.error()));
      set.entries.push_back(std::move(*entry));
    } else {
      return std::unexpected(where + ": unknown entry");
    }
  }
  return set;
}

Result<> write_patch_set(const fs::path& path, const PatchSet& set) {
  std::string text(kHeader);
  if (set.xex) text += "xex " + *set.xex + "\n";
  for (const PatchEntry& entry : set.entries) {
    text += "file " + entry.base.value_or("-") + " " + entry.final.value_or("-") + " " + entry.path + "\n";
  }
  return write_file_atomic(path, text);
}

fs::path patch_file_path(const fs::path& installer, std::string_view entry_path) {
  return join_rel(join_rel(installer, "patches"), std::string(entry_path) + ".patch");
}

}  // namespace installer
